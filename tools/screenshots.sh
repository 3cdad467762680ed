#!/usr/bin/env bash
# Makes the README's pictures anew, on virtual displays:
#
#   bash tools/screenshots.sh           the Linux program (build/):
#     docs/show.jpg       the show half-way through a dissolve between two
#                         sample photos, taken by the run command (show.sh)
#     docs/settings.png   the settings dialog (lumivale /c)
#   bash tools/screenshots.sh windows   Lumivale.scr and its installer under
#                                       Wine (build-win/, made by
#                                       tools/windows.sh, samples included):
#     docs/windows-show.jpg, docs/windows-settings.png   the same two
#     docs/windows-installer.png   the installer's page of what to install
#   bash tools/screenshots.sh wayland   the Linux program on headless sway,
#                                       taken with grim:
#     docs/wayland-show.jpg   the show half-way through a dissolve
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
BUILD_WIN=${BUILD_WIN:-build-win}
MODE=${1:-linux}

if [ "$MODE" = windows ]; then
  [ -x "$BUILD_WIN/Lumivale.scr" ] && [ -d "$BUILD_WIN/samples/photos" ] || {
    echo "screenshots: no $BUILD_WIN/Lumivale.scr (bash tools/windows.sh builds it)" >&2
    exit 1
  }
  exec bash tools/wine-run.sh --session --xvfb=1280x720x24 -- bash "$0" windows-inside
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumivale-screenshots-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# How many pixels two shots differ in, beyond a little noise.
differ() {
  compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1 || true
}

# keep_dissolve OUT SHOT... : writes to OUT the shot that lies in the
# dissolve between the first two pauses of the shots (in the order taken),
# as far from the picture before it as from the picture after it.
keep_dissolve() {
  local out=$1
  shift
  local shots=("$@")
  # Still: shot i shows what shot i - 1 showed (a few hundred pixels aside).
  local still=(0) i
  for ((i = 1; i < ${#shots[@]}; i++)); do
    still+=("$([ "$(differ "${shots[i - 1]}" "${shots[i]}")" -lt 1000 ] && echo 1 || echo 0)")
  done
  # The pauses: runs of still shots that last 3.5 seconds or more, as
  # first:last. A busy machine takes shots later than asked, so a run is
  # measured by the times the shots were written.
  taken() { stat -c '%.3Y' "$1"; }
  local pauses=() first=0 span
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
  local before=${shots[${pauses[0]#*:}]} after=${shots[${pauses[1]%:*}]}
  local best="" best_gap=-1 a b gap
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
  convert "$best" -resize 960x -strip -quality 85 "$out"
  echo "$out: $(basename "$best") of the dissolve $(basename "$before") .. $(basename "$after")"
}

if [ "$MODE" = windows-inside ]; then
  # Inside the Wine session, on its virtual display. The data folder holds
  # copies of the samples and is named in the registry as the installer
  # would name it; the pause is the default's, 6 seconds.
  data=$scratch/data
  mkdir -p "$data"
  cp -r "$BUILD_WIN/samples/photos" "$BUILD_WIN/samples/transitions" "$data/"
  printf '[Main]\r\nImageDelay=6\r\n' >"$data/config.ini"
  wine reg add 'HKLM\Software\Lumivale' /v BaseFolder /t REG_SZ \
    /d "$(winepath -w "$data" | tr -d '\r')" /f >/dev/null 2>&1
  # Wine takes a few seconds to show the window: the shots start when the
  # screen first changes, with the first dissolve from the empty desktop.
  mkdir -p "$scratch/shots"
  import -window root "$scratch/empty.png"
  wine "$BUILD_WIN/Lumivale.scr" /s </dev/null >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 60); do
    import -window root "$scratch/now.png" 2>/dev/null || true
    [ "$(differ "$scratch/empty.png" "$scratch/now.png")" -gt 1000 ] 2>/dev/null && break
    sleep 0.5
  done
  start=$(date +%s.%N)
  for at in $(seq 0.5 0.5 34); do
    sleep "$(echo "s = $start + $at - $(date +%s.%N); if (s > 0) s else 0" | bc -l)"
    import -window root "$scratch/shots/$(printf '%05.1f' "$at").png" 2>/dev/null || true
  done
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  keep_dissolve docs/windows-show.jpg "$scratch/shots"/*.png

  wine "$BUILD_WIN/Lumivale.scr" /c </dev/null >/dev/null 2>&1 &
  pids+=($!)
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Lumivale$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || {
    echo "screenshots: the settings dialog did not appear" >&2
    exit 1
  }
  sleep 2
  import -window "$window" -strip docs/windows-settings.png
  echo "docs/windows-settings.png: the settings dialog"
  kill "${pids[-1]}" 2>/dev/null || true

  # The installer, run as a user runs it, on its page of what to install:
  # Enter on the welcome page and on the page of whom it is for (shown to
  # an installer run as an administrator, as every program is under Wine).
  setup=$(ls "$BUILD_WIN"/Lumivale-Setup-*.exe | head -1)
  wine "$setup" </dev/null >/dev/null 2>&1 &
  pids+=($!)
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Lumivale Setup$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || {
    echo "screenshots: the installer did not appear" >&2
    exit 1
  }
  for _ in 1 2; do
    sleep 1
    xdotool windowfocus "$window" key Return
  done
  sleep 2
  import -window "$window" -strip docs/windows-installer.png
  echo "docs/windows-installer.png: the installer"
  ls -l docs/windows-show.jpg docs/windows-settings.png docs/windows-installer.png
  exit 0
fi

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

if [ "$MODE" = wayland ]; then
  # A headless sway of its own at 1920 x 1080 (run as nobody when this runs
  # as root, which sway refuses); the program connects through the
  # socket's full path.
  [ -x "$BUILD/app/lumivale" ] || cmake --build "$BUILD" --target lumivale samples >/dev/null
  run=$scratch/sway
  chmod 711 "$scratch"
  mkdir -m 700 "$run"
  printf 'output HEADLESS-1 resolution 1920x1080\nxwayland disable\n' >"$run/config"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$run"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$run" XDG_RUNTIME_DIR="$run" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$run/config" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$run/wayland-1" ] && break; sleep 0.1; done
  export WAYLAND_DISPLAY=$run/wayland-1
  mkdir -p "$scratch/shots"
  env -u DISPLAY "$PWD/$BUILD/app/lumivale" /s &
  pids+=($!)
  start=$(date +%s.%N)
  for at in $(seq 0.5 0.5 32); do
    sleep "$(echo "s = $start + $at - $(date +%s.%N); if (s > 0) s else 0" | bc -l)"
    grim "$scratch/shots/$(printf '%05.1f' "$at").png" 2>/dev/null || true
  done
  keep_dissolve docs/wayland-show.jpg "$scratch/shots"/*.png
  ls -l docs/wayland-show.jpg
  exit 0
fi

env -u DISPLAY SHOW_SHOTS="$(seq -s ' ' 0.5 0.5 32)" BUILD="$BUILD" bash tools/show.sh >/dev/null
keep_dissolve docs/show.jpg "$PWD/$BUILD/show-shots"/*.png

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
