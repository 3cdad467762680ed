#!/usr/bin/env bash
# The drawing speed of the Windows backend under Wine beside the Linux X11
# backend's, in one run, at 1920 x 1080 on virtual displays:
#
#   bash tools/windows-bench.sh
#
# Builds bench_x11 (build/) and bench_win32.exe (build-win/, as
# tools/windows.sh configures it) if needed, runs each five times and
# prints their figures, then for each backend the CPU time of a whole
# transition (median of the runs) and of its drawing (the transition less
# the same transition composed but not drawn), per frame, its share of the
# eight seconds a transition lasts, and the Windows-to-Linux ratios. Exits 1
# when a frame's drawing takes Wine more than three times the Linux
# backend's CPU.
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
build/bench/bench_x11 --benchmark_filter='BM_FullFrame/shm:1/4k:0|BM_DissolveTransition|BM_DissolveCompose' \
  "${RUNS[@]}" --benchmark_out="$OUT/linux.csv" --benchmark_out_format=csv
bash tools/wine-run.sh --xvfb=1920x1080x24 -- build-win/bench/bench_win32.exe "${RUNS[@]}" \
  --benchmark_out="Z:${OUT//\//\\}\\windows.csv" \
  --benchmark_out_format=csv

bash tools/transition-ratio.sh "Linux X11" "$OUT/linux.csv" "Windows/Wine" "$OUT/windows.csv" 3
