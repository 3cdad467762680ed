#!/usr/bin/env bash
# The drawing speed of the Wayland backend on headless sway beside the X11
# backend's on Xvfb, in one run, at 1920 x 1080, and the whole show's CPU on
# both:
#
#   bash tools/wayland-bench.sh
#
# Builds bench_x11 and bench_wayland (build/), runs each five times and
# prints their figures, then for each backend the CPU time of a whole
# transition (median of the runs) and of its drawing (the transition less
# the same transition composed but not drawn), per frame, its share of the
# eight seconds a transition lasts, and the Wayland-to-X11 ratio; after
# that bench_wayland's report of the whole show (LUMIVALE_SHOW_SECONDS,
# default 30, on each). Exits 1 when a frame's drawing takes the Wayland
# backend more than 1.5 times the X11 backend's CPU.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target bench_x11 bench_wayland

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
RUNS=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
build/bench/bench_x11 \
  --benchmark_filter='BM_FullFrame/shm:1/4k:0|BM_DissolveFrame/shm:1/4k:0|BM_DissolveTransition|BM_DissolveCompose' \
  "${RUNS[@]}" --benchmark_out="$OUT/x11.csv" --benchmark_out_format=csv
build/bench/bench_wayland "${RUNS[@]}" --benchmark_out="$OUT/wayland.csv" \
  --benchmark_out_format=csv

echo
bash tools/transition-ratio.sh "X11 (Xvfb)" "$OUT/x11.csv" "Wayland" "$OUT/wayland.csv" 1.5
