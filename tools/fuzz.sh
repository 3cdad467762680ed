#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for a bounded
# time on seeds drawn by make_seeds plus the corpus earlier runs kept.
# Fails when any harness reports a finding; the input that made it is in
# build-fuzz/artifacts/<harness>/ and belongs, under a name saying what it
# shows, in tests/data/regress/<harness>/ together with the fix.
#
#   tools/fuzz.sh [seconds per harness, default 25] [harness ...]
# JOBS harnesses (default 2) run at the same time, each a single process.
# Harnesses: png jpeg picture webp heif tiff gif exif ini cmdline iniint
# escapes round.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-25}
shift || true
HARNESSES=("$@")
if [ ${#HARNESSES[@]} -eq 0 ]; then
  HARNESSES=(png jpeg picture webp heif tiff gif exif ini cmdline iniint escapes round)
fi
bash tools/setup.sh >/dev/null
BUILD=${BUILD:-build-fuzz}
JOBS=${JOBS:-2}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMIVALE_FUZZ=ON -DLUMIVALE_TESTS=OFF -DLUMIVALE_BENCH=OFF >/dev/null
targets=(make_seeds)
for h in "${HARNESSES[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"

rm -rf "$BUILD/seeds"
"$BUILD/fuzz/make_seeds" "$BUILD/seeds"

# Runs harness $1 and leaves its exit code in $BUILD/fuzz-$1.rc.
run_harness() {
  local h=$1 corpus="$BUILD/corpus/$1" artifacts="$BUILD/artifacts/$1"
  mkdir -p "$corpus" "$artifacts"
  local seeds=("$BUILD/seeds/$h")
  [ -d "tests/data/regress/$h" ] && seeds+=("tests/data/regress/$h")
  # A single input may take at most 10 s; pictures are kept below 64 KB so
  # that runs stay quick.
  set +e
  "$BUILD/fuzz/fuzz_$h" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "${seeds[@]}" >"$BUILD/fuzz-$h.log" 2>&1
  echo $? >"$BUILD/fuzz-$h.rc"
}

# JOBS harnesses at a time, each a single process.
for h in "${HARNESSES[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  echo "fuzz: $h for ${SECONDS_EACH}s"
  rm -f "$BUILD/fuzz-$h.rc"
  run_harness "$h" &
done
wait

failed=()
summary=()
for h in "${HARNESSES[@]}"; do
  log="$BUILD/fuzz-$h.log"
  rc=$(cat "$BUILD/fuzz-$h.rc" 2>/dev/null || echo "?")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  summary+=("$(printf '%-8s %10s runs in %4s s  corpus %5s files  exit %s' "$h" "${runs:-?}" \
    "${secs:-?}" "$(ls "$BUILD/corpus/$h" | wc -l)" "$rc")")
  if [ "$rc" != 0 ]; then
    failed+=("$h")
    echo "fuzz: $h FAILED (exit $rc); log: $log"
    grep -E "ERROR|check failed|SUMMARY|Test unit written" "$log" | head -20 || true
  fi
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: no findings"
