#!/usr/bin/env bash
# Installs every Debian package Lumivale needs to build, test and run.
# This script is the one place that knows the package list; it installs
# only what is missing, so running it again is cheap.
#
#   bash tools/setup.sh           the Linux build, its tests and the show
#   bash tools/setup.sh windows   the same plus the Windows cross-build and
#                                 Wine to run it (about 1.5 GB more)
#   bash tools/setup.sh package   the same plus xscreensaver for the package
#                                 test
set -euo pipefail

PACKAGES=(
  # compiler side; ccache keeps compiled objects between builds and clones
  g++ cmake ninja-build pkg-config ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # picture input and text rendering
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev
  # the optional codec libraries, which the program loads by file name when
  # present (WebP, HEIF/HEIC/AVIF, TIFF, GIF); the -dev packages carry the
  # encoders that the tests and fuzz seeds use
  libwebp7 libheif1 libtiff6 libgif7
  libwebp-dev libheif-dev libtiff-dev libgif-dev
  libfreetype-dev libfontconfig-dev fonts-liberation
  # the desktop backend and its dialogs
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxinerama-dev
  libfltk1.3-dev
  # a virtual display, synthetic input and screenshots for the desktop tests;
  # xrandr splits a virtual display into monitors
  xvfb xdotool imagemagick x11-utils x11-xserver-utils bc
  # the sanitizer build, the fuzzers (libFuzzer ships in the runtime package)
  # and the memory checker
  clang libclang-rt-14-dev valgrind
  # the Debian package (dpkg-shlibdeps) and the installation's tests: the
  # xscreensaver description (xmllint) and the manual page (man -l)
  dpkg-dev libxml2-utils man-db groff-base
)

# The package test (tests/package/run.sh) runs the installed package under
# the xscreensaver daemon and its settings app, and reads the program's
# linked libraries with objdump.
PACKAGE_TEST_PACKAGES=(xscreensaver binutils)

# The Windows build, kept out of the default group because of its size.
WINDOWS_PACKAGES=(
  # the 64-bit cross compiler with the posix thread model (std::thread,
  # std::mutex); the win32-thread and 32-bit variants are not needed
  g++-mingw-w64-x86-64-posix
  # the decoder libraries are built from Debian's source packages:
  # dpkg-dev unpacks them, nasm assembles libjpeg-turbo's SIMD code
  dpkg-dev nasm
  # Wine runs the tests; wine64 is the emulator, wine holds the commands
  wine64 wine
)

case "${1:-}" in
  "") ;;
  windows) PACKAGES+=("${WINDOWS_PACKAGES[@]}") ;;
  package) PACKAGES+=("${PACKAGE_TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 [windows | package]" >&2
    exit 2
    ;;
esac

# One dpkg-query for the whole list: scripts call this before every build.
installed=" $( (dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true) |
  awk '/ install ok installed$/ { printf "%s ", $1 }')"
missing=()
for p in "${PACKAGES[@]}"; do
  if [[ "$installed" != *" $p "* ]]; then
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
# Other checkouts on the same machine may be installing at the same time:
# wait for their dpkg lock instead of failing.
APT_WAIT=(-o DPkg::Lock::Timeout=900)
$SUDO apt-get "${APT_WAIT[@]}" update -qq
$SUDO apt-get "${APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
