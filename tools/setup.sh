#!/usr/bin/env bash
# Installs every Debian package Lumivale needs to build, test and run.
# This script is the one place that knows the package list; it installs
# only what is missing, so running it again is cheap.
set -euo pipefail

PACKAGES=(
  # compiler side
  g++ cmake ninja-build pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # picture input and text rendering
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev
  libfreetype-dev libfontconfig-dev fonts-liberation
  # the desktop backend and its dialogs
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxinerama-dev
  libfltk1.3-dev
  # a virtual display, synthetic input and screenshots for the desktop tests
  xvfb xdotool imagemagick x11-utils bc
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
