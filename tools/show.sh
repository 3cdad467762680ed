#!/usr/bin/env bash
# Installs what is missing, builds Lumivale and runs the show on the bundled
# sample photos. With a display the show runs there until a key or a mouse
# movement ends it; without one it runs on a virtual display for a while and
# leaves a contact sheet of screenshots in build/show-contact-sheet.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD"
PROGRAM="$PWD/$BUILD/app/lumivale"
if [ ! -x "$PROGRAM" ]; then
  echo "The libraries are built, but the lumivale program itself does not exist yet."
  exit 0
fi

# Point the base-folder setting at the sample data, unless one is set.
SYSTEM_INI=${LUMIVALE_SYSTEM_SETTINGS:-/etc/lumivale/system.ini}
if ! grep -qi '^[[:space:]]*BaseFolder[[:space:]]*=' "$SYSTEM_INI" 2>/dev/null; then
  SYSTEM_INI="$PWD/$BUILD/lumivale-system.ini"
  printf '[Software\\Lumivale]\nBaseFolder=%s\n' "$PWD/$BUILD/samples" > "$SYSTEM_INI"
  echo "Base folder: $PWD/$BUILD/samples (setting in $SYSTEM_INI)"
fi
export LUMIVALE_SYSTEM_SETTINGS="$SYSTEM_INI"

if [ -n "${DISPLAY:-}" ]; then
  exec "$PROGRAM" /s
fi

# No display: a virtual one, a show of about half a minute, and screenshots.
display=99
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

shots="$PWD/$BUILD/show-shots"
rm -rf "$shots" && mkdir -p "$shots"
"$PROGRAM" /s &
show=$!
start=$(date +%s.%N)
# SHOW_SHOTS may name other moments, in seconds (tools/screenshots.sh).
for at in ${SHOW_SHOTS:-1 3 5 7 9 13 17 21 25}; do
  now=$(date +%s.%N)
  sleep "$(echo "$start + $at - $now" | bc -l | sed 's/^-.*/0/')"
  import -window root "$shots/$(printf '%05.1f' "$at")s.png" 2>/dev/null || true
done
kill -TERM "$show" 2>/dev/null || true
wait "$show" || true
/usr/bin/montage "$shots"/*.png -tile 3x -geometry 426x240+4+4 \
  "$PWD/$BUILD/show-contact-sheet.png"
echo "The show ran on a virtual display; screenshots in $shots, and"
echo "  $PWD/$BUILD/show-contact-sheet.png"
