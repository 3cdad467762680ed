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
#
# Another apt-get at work holds the package manager's locks: the set-up
# waits for them, at most LUMIVALE_APT_WAIT seconds (default 900) in all.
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
  # a second face with scripts Liberation lacks (Georgian, Armenian), which
  # the text tests draw through the fallback to other installed faces; the
  # locale sources localedef builds the date tests' locales from (and, for
  # the Windows tests, ja_JP.UTF-8 for a Japanese system's code page)
  fonts-dejavu-core locales
  # the desktop backends and their dialogs: X11 with FLTK, and Wayland
  # (wayland-scanner comes with libwayland-dev, the protocols' XML with
  # wayland-protocols; xkbcommon reads the keyboard's keymap)
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev libxinerama-dev
  libfltk1.3-dev
  libwayland-dev wayland-protocols libxkbcommon-dev
  # a virtual display, synthetic input and screenshots for the desktop tests;
  # xrandr splits a virtual display into monitors
  xvfb xdotool imagemagick x11-utils x11-xserver-utils bc
  # the same on Wayland: headless sway, its screenshots (grim), keys
  # (wtype), and the idle tool of the README's recipe
  sway grim wtype swayidle
  # the sanitizer build, the fuzzers (libFuzzer ships in the runtime package)
  # and the memory checker
  clang libclang-rt-14-dev valgrind
  # the Debian package (dpkg-shlibdeps; CPack tells the programs among the
  # installed files with file) and the installation's tests: the
  # xscreensaver description (xmllint) and the manual page (man -l)
  dpkg-dev file libxml2-utils man-db groff-base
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
  # makensis builds the installer (its 64-bit Unicode stubs and plug-ins)
  nsis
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
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: sudo is not installed; as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi

# apt-get waits for dpkg's own lock (DPkg::Lock::Timeout) but fails at once
# when another apt-get holds the lock of the package lists or of the
# download folder. A run that failed on a lock is tried again every few
# seconds until the time is up. Its messages are read in English.
APT_WAIT=${LUMIVALE_APT_WAIT:-900}
# Milliseconds of the wall clock: SECONDS counts whole seconds from a start
# inside one, so a wait measured with it could end up to a second early.
now_ms() { local t=${EPOCHREALTIME//[!0-9]/}; echo $((t / 1000)); }
deadline=$(($(now_ms) + APT_WAIT * 1000))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
apt_get() {
  local rc said="" left
  while :; do
    rc=0
    left=$(((deadline - $(now_ms)) / 1000))
    $SUDO env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get \
      -o DPkg::Lock::Timeout=$((left > 0 ? left : 0)) "$@" 2>"$errors" || rc=$?
    if [ $rc -eq 0 ] || ! grep -q -e '^E: Could not get lock' -e '^E: Unable to lock' "$errors"; then
      cat "$errors" >&2
      return $rc
    fi
    if [ "$(now_ms)" -ge $deadline ]; then
      cat "$errors" >&2
      echo "setup: another package manager held its lock for $APT_WAIT s; run this again when it is done" >&2
      return $rc
    fi
    if [ -z "$said" ]; then
      echo "setup: waiting for another package manager to finish, at most $APT_WAIT s ($(grep -m1 -e '^E: ' "$errors" | cut -c4-))" >&2
      said=1
    fi
    sleep 2
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
