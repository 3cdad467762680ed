#!/usr/bin/env bash
# The drawing speed of the Windows backend under Wine beside the Linux X11
# backend's, in one run, at 1920 x 1080 on virtual displays:
#
#   bash tools/windows-bench.sh
#
# Builds bench_x11 (build/) and bench_win32.exe (build-win/, as
# tools/windows.sh configures it) if needed, runs each five times and
# prints their figures, then for each backend the real and CPU times of a
# whole transition through the raster library at 1366 x 768 beside 1368 x
# 768 (medians of the runs), the CPU time of a whole 1920 x 1080
# transition and of its drawing (the transition less the same transition
# composed but not drawn), per frame, its share of the eight seconds a
# transition lasts, and the Windows-to-Linux ratios. Exits 1 when a frame's
# drawing takes Wine more than three times the Linux backend's CPU.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD

bash tools/setup.sh windows >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target bench_x11
deps=$(bash tools/windows-deps.sh)
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64-x86_64.cmake" -DLUMIVALE_WIN_DEPS="$deps" \
  >/dev/null
cmake --build build-win --target bench_win32

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
RUNS=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
build/bench/bench_x11 --benchmark_filter='BM_FullFrame/shm:1/4k:0|BM_DissolveTransition|BM_WidthTransition|BM_DissolveCompose' \
  "${RUNS[@]}" --benchmark_out="$OUT/linux.csv" --benchmark_out_format=csv
bash tools/wine-run.sh --xvfb=1920x1080x24 -- build-win/bench/bench_win32.exe "${RUNS[@]}" \
  --benchmark_out="Z:${OUT//\//\\}\\windows.csv" \
  --benchmark_out_format=csv

# The median CPU time (real time with a third argument 3) of benchmark $2,
# in milliseconds, from CSV report $1.
median_cpu() {
  tr -d '\r' <"$1" | awk -F, -v name="\"$2" -v column="${3:-4}" \
    'index($1, name) == 1 && $1 ~ /_median"$/ { print $column }'
}

# The whole transition through the raster library at 1366 x 768 beside
# 1368 x 768, whose rows need no padding, for each backend.
for backend in linux windows; do
  for width in 1366 1368; do
    for column in 3 4; do
      printf -v "t_${backend}_${width}_${column}" %s \
        "$(median_cpu "$OUT/$backend.csv" "BM_WidthTransition/width:$width/" $column)"
    done
  done
done
awk -v lr6="$t_linux_1366_3" -v lr8="$t_linux_1368_3" -v lc6="$t_linux_1366_4" \
  -v lc8="$t_linux_1368_4" -v wr6="$t_windows_1366_3" -v wr8="$t_windows_1368_3" \
  -v wc6="$t_windows_1366_4" -v wc8="$t_windows_1368_4" 'BEGIN {
  line = "  %-13s %-4s %7.1f ms at 1366, %7.1f ms at 1368, ratio %.3f\n"
  printf "transition through the raster library, 1366 x 768 beside 1368 x 768 (target: within 10 %%):\n"
  printf line, "Linux X11", "real", lr6, lr8, lr6 / lr8
  printf line, "", "CPU", lc6, lc8, lc6 / lc8
  printf line, "Windows/Wine", "real", wr6, wr8, wr6 / wr8
  printf line, "", "CPU", wc6, wc8, wc6 / wc8
}'
bash tools/transition-ratio.sh "Linux X11" "$OUT/linux.csv" "Windows/Wine" "$OUT/windows.csv" 3
