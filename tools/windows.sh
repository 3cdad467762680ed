#!/usr/bin/env bash
# Builds Lumivale for 64-bit Windows, build-win/Lumivale.scr and its
# installer build-win/Lumivale-Setup-<version>.exe, and tests them under
# Wine:
#
#   bash tools/windows.sh
#
# Installs what is missing (tools/setup.sh windows), builds the decoders for
# Windows from Debian's sources once (tools/windows-deps.sh keeps them in a
# cache outside the checkout), configures build-win/ with the mingw-w64
# toolchain and builds (the sample photos and the icon are drawn by the
# generator built for Windows, run under Wine; makensis makes the
# installer). Then it runs the test programs of the layers and of the
# Windows backend in one Wine session on a virtual display, and the whole
# program and its installer end to end, each case in a Wine session and on
# a virtual display of its own. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
BUILD=${BUILD:-build-win}

bash tools/setup.sh windows
deps=$(bash tools/windows-deps.sh)
echo "windows: decoders for Windows in $deps"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64-x86_64.cmake" -DLUMIVALE_WIN_DEPS="$deps" \
  >/dev/null
cmake --build "$BUILD" -j2
echo "windows: built $BUILD/Lumivale.scr"

bash tools/wine-run.sh --session --xvfb=1024x768x24 -- \
  ctest --test-dir "$BUILD" --label-exclude e2e --output-on-failure -j2
ctest --test-dir "$BUILD" --label-regex e2e --output-on-failure
