#!/usr/bin/env bash
# Installs what is missing, builds Lumivale and runs the show on the bundled
# sample photos.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD"
if [ ! -x "$BUILD/app/lumivale" ]; then
  echo "The libraries are built, but the lumivale program itself does not exist yet:"
  echo "the screen-saver shell and the desktop backend are still being written."
  exit 0
fi
exec "$BUILD/app/lumivale" /s
