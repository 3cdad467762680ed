#!/usr/bin/env bash
# The CPU time of a whole 1920 x 1080 transition and of its drawing (the
# transition less the same transition composed but not drawn) for two
# desktop backends, from their benchmark programs' CSV reports (the median
# rows of BM_DissolveTransition and BM_DissolveCompose): per frame, as a
# share of the eight seconds a transition lasts, and the second backend's
# ratio to the first. Exits 1 when the second's drawing takes more than
# LIMIT times the first's. tools/windows-bench.sh and tools/wayland-bench.sh
# end with it:
#
#   bash tools/transition-ratio.sh "Linux X11" x11.csv "Windows/Wine" windows.csv 3
set -euo pipefail
[ $# -eq 5 ] || {
  echo "usage: $0 LABEL CSV LABEL CSV LIMIT" >&2
  exit 2
}

# The median CPU time of benchmark $2, in milliseconds, from CSV report $1
# (a Windows program's report has CR LF line ends).
median_cpu() {
  tr -d '\r' <"$1" | awk -F, -v name="\"$2" 'index($1, name) == 1 && $1 ~ /_median"$/ { print $4 }'
}
awk -v an="$1" -v at="$(median_cpu "$2" BM_DissolveTransition)" \
  -v ac="$(median_cpu "$2" BM_DissolveCompose)" \
  -v bn="$3" -v bt="$(median_cpu "$4" BM_DissolveTransition)" \
  -v bc="$(median_cpu "$4" BM_DissolveCompose)" -v limit="$5" 'BEGIN {
  line = "  %-13s %7.1f ms  (%.3f ms a frame, %.1f%% of 8 s)\n"
  printf "transition CPU, 1920 x 1080, 255 frames:\n"
  printf line, an, at, at / 255, at / 80
  printf line, bn, bt, bt / 255, bt / 80
  printf "  ratio         %7.2f\n", bt / at
  ad = at - ac; bd = bt - bc
  printf "of it drawing (less composing: %s %.1f ms, %s %.1f ms):\n", an, ac, bn, bc
  printf line, an, ad, ad / 255, ad / 80
  printf line, bn, bd, bd / 255, bd / 80
  printf "  ratio         %7.2f (target: at most %s)\n", bd / ad, limit
  exit (bd > limit * ad) ? 1 : 0
}'
