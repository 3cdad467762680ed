#!/usr/bin/env bash
# Makes the README's pictures anew, on virtual displays:
#
#   docs/show.jpg       the show half-way through a dissolve between two
#                       sample photos, taken by the run command (show.sh)
#   docs/settings.png   the settings dialog (lumivale /c)
#
# The show is taken every half second (or as often as the machine
# manages). The pauses between dissolves are the runs of at least 3.5
# seconds in which nothing changes; the shot kept
# lies in the dissolve between the first two pauses (the first dissolve
# starts from the empty virtual desktop), as far from the picture before
# it as from the picture after it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumivale-screenshots-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# A data folder of the samples of its own, so that their config.ini stays
# as it is; the pause is the default's, 6 seconds.
data=$scratch/data
mkdir -p "$data"
ln -s "$PWD/$BUILD/samples/photos" "$data/photos"
ln -s "$PWD/$BUILD/samples/transitions" "$data/transitions"
printf '[Main]\nImageDelay=6\n' >"$data/config.ini"
printf '[Software\\Lumivale]\nBaseFolder=%s\n' "$data" >"$scratch/system.ini"
export LUMIVALE_SYSTEM_SETTINGS=$scratch/system.ini
export XDG_RUNTIME_DIR=$scratch

env -u DISPLAY SHOW_SHOTS="$(seq -s ' ' 0.5 0.5 32)" BUILD="$BUILD" bash tools/show.sh >/dev/null
shots=("$PWD/$BUILD/show-shots"/*.png)

# How many pixels two shots differ in, beyond a little noise.
differ() {
  compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1 || true
}
# Still: shot i shows what shot i - 1 showed (a few hundred pixels aside).
still=(0)
for ((i = 1; i < ${#shots[@]}; i++)); do
  still+=("$([ "$(differ "${shots[i - 1]}" "${shots[i]}")" -lt 1000 ] && echo 1 || echo 0)")
done
# The pauses: runs of still shots that last 3.5 seconds or more, as
# first:last. A busy machine takes shots later than asked, so a run is
# measured by the times the shots were written.
taken() { stat -c '%.3Y' "$1"; }
pauses=()
first=0
for ((i = 1; i <= ${#shots[@]}; i++)); do
  if [ "$i" -lt "${#shots[@]}" ] && [ "${still[i]}" = 1 ]; then
    [ "$first" = 0 ] && first=$i
  elif [ "$first" != 0 ]; then
    span=$(echo "$(taken "${shots[i - 1]}") - $(taken "${shots[first - 1]}") >= 3.5" | bc -l)
    [ "$span" = 1 ] && pauses+=("$((first - 1)):$((i - 1))")
    first=0
  fi
done
if [ "${#pauses[@]}" -lt 2 ]; then
  echo "screenshots: fewer than two pauses among the shots (${pauses[*]:-none})" >&2
  exit 1
fi
before=${shots[${pauses[0]#*:}]}
after=${shots[${pauses[1]%:*}]}
best=""
best_gap=-1
for ((i = ${pauses[0]#*:} + 1; i < ${pauses[1]%:*}; i++)); do
  a=$(differ "$before" "${shots[i]}")
  b=$(differ "${shots[i]}" "$after")
  gap=$((a > b ? a - b : b - a))
  if [ "$best_gap" -lt 0 ] || [ "$gap" -lt "$best_gap" ]; then
    best=${shots[i]}
    best_gap=$gap
  fi
done
mkdir -p docs
convert "$best" -resize 960x -strip -quality 85 docs/show.jpg
echo "docs/show.jpg: $(basename "$best") of the dissolve $(basename "$before") .. $(basename "$after")"

# The settings dialog on a display of its own.
display=99
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$PWD/$BUILD/app/lumivale" /c &
pids+=($!)
window=""
for _ in $(seq 50); do
  # The dialog is drawn into the top-level window FLTK makes.
  window=$(xwininfo -root -tree | awk '/"Lumivale": \("FLTK" "FLTK"\)/ { print $1; exit }')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || {
  echo "screenshots: the settings dialog did not appear" >&2
  exit 1
}
sleep 1
import -window "$window" -strip docs/settings.png
echo "docs/settings.png: the settings dialog"
ls -l docs/show.jpg docs/settings.png
