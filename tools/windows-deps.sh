#!/usr/bin/env bash
# Builds libjpeg-turbo, libpng and zlib for 64-bit Windows as static
# libraries, from Debian's own source packages, with the cross toolchain of
# cmake/mingw-w64-x86_64.cmake; Google Benchmark too, for the benchmarks
# of the Windows build. Prints the prefix that holds them (include/,
# lib/, lib/pkgconfig/) as the only line on standard output; everything else
# goes to standard error, so callers write
#
#   deps=$(bash tools/windows-deps.sh)
#
# The versions are those of the Linux build's development packages, so a
# photo decodes to the same pixels on both. Where the archive no longer
# serves one of them, the nearest version it serves is built, with a
# warning; tools/windows-decode-check.sh then tells whether the pixels
# still agree. The result is cached outside the checkout, in
# $LUMIVALE_WIN_DEPS_CACHE (default ~/.cache/lumivale/win-deps), under a
# folder named after the three linked versions and this build recipe; a
# run that finds it does nothing else (and needs no network).
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
TOOLCHAIN=$REPO/cmake/mingw-w64-x86_64.cmake

log() { echo "windows-deps: $*" >&2; }

bash tools/setup.sh windows >&2

# The source versions of the libraries the Linux build links.
linked_version() { dpkg-query -W -f='${source:Version}' "$1"; }
JPEG_VERSION=$(linked_version libjpeg62-turbo-dev)
PNG_VERSION=$(linked_version libpng-dev)
ZLIB_VERSION=$(linked_version zlib1g-dev)
BENCH_VERSION=$(linked_version libbenchmark-dev)

# The folder name: the versions without their epochs, and a digest of the
# recipe (this script and the toolchain file), so that changed build flags
# never reuse libraries built with the old ones.
recipe=$(cat "$REPO/tools/windows-deps.sh" "$TOOLCHAIN" | sha256sum | cut -c1-8)
KEY="${JPEG_VERSION#*:}-${PNG_VERSION#*:}-${ZLIB_VERSION#*:}-${BENCH_VERSION#*:}-r$recipe"
CACHE=${LUMIVALE_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivale/win-deps}
PREFIX=$CACHE/$KEY

if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE"
# Two checkouts building at once: the second waits and then finds the
# first one's result.
exec 9>"$CACHE/.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT_WAIT=(-o DPkg::Lock::Timeout=900)

# Writes deb-src entries for the Debian release this machine runs, copied
# from its own binary entries, into files of their own: the existing source
# lists stay as they are.
add_source_entries() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local sources=(/etc/apt/sources.list.d/*.sources)
  local lists=() list
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && lists+=("$list")
  done
  local deb822="" oneline=""
  if [ -e "${sources[0]}" ]; then
    # deb822 stanzas: keep those of type deb whose suites all belong to
    # this release, and turn them into deb-src.
    deb822=$(awk -v codename="$codename" '
      function flush(   i, n, keep, s) {
        if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no" && suites != "") {
          keep = 1
          n = split(suites, s, /[ \t]+/)
          for (i = 1; i <= n; i++)
            if (s[i] != "" && s[i] != codename && index(s[i], codename "-") != 1) keep = 0
          if (keep) printf "Types: deb-src\n%s\n\n", body
        }
        types = ""; suites = ""; enabled = ""; body = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = tolower($0); sub(/:.*/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (key == "types") { types = value; next }
        if (key == "suites") suites = value
        if (key == "enabled") enabled = tolower(value)
        body = body (body == "" ? "" : "\n") $0
      }
      END { flush() }' "${sources[@]}")
  fi
  # One-line entries: "deb [options] uri suite components...".
  [ ${#lists[@]} -gt 0 ] && oneline=$(awk -v codename="$codename" '
    $1 != "deb" { next }
    {
      rest = $0; sub(/^[ \t]*deb[ \t]+/, "", rest)
      options = ""
      if (rest ~ /^\[/) { options = rest; sub(/\].*/, "] ", options); sub(/^\[[^]]*\][ \t]*/, "", rest) }
      split(rest, f, /[ \t]+/)
      if (f[2] == codename || index(f[2], codename "-") == 1) print "deb-src " options rest
    }' "${lists[@]}")
  if [ -z "$deb822" ] && [ -z "$oneline" ]; then
    log "no apt entry for Debian $codename to derive a deb-src entry from"
    exit 1
  fi
  if [ -n "$deb822" ]; then
    log "adding /etc/apt/sources.list.d/lumivale-deb-src.sources"
    printf '%s\n' "$deb822" | $SUDO tee /etc/apt/sources.list.d/lumivale-deb-src.sources >/dev/null
  fi
  if [ -n "$oneline" ]; then
    log "adding /etc/apt/sources.list.d/lumivale-deb-src.list"
    printf '%s\n' "$oneline" | $SUDO tee /etc/apt/sources.list.d/lumivale-deb-src.list >/dev/null
  fi
}

# apt needs deb-src entries and their lists to find the source packages.
if ! apt-get indextargets --format '$(SITE)' 'Created-By: Sources' | grep -q .; then
  add_source_entries
  $SUDO apt-get "${APT_WAIT[@]}" update -qq >&2
elif [ -z "$(apt-cache showsrc --only-source zlib 2>/dev/null)" ]; then
  $SUDO apt-get "${APT_WAIT[@]}" update -qq >&2
fi

# Unpacks one source package into the work folder: the version the Linux
# build links if the archive still serves it, else the nearest one that it
# serves (newer ones first), with a warning: a machine whose packages
# predate a security update, or a mirror without that update's sources.
# Prints the version.
fetch_source() {
  local source=$1 linked=$2 versions="" ordered="" v w placed list
  # The archive's versions from the newest down (dpkg's ordering).
  for v in $(apt-cache showsrc --only-source "$source" | sed -n 's/^Version: //p' | sort -u); do
    placed="" list=""
    for w in $versions; do
      if [ -z "$placed" ] && dpkg --compare-versions "$v" gt "$w"; then
        list+=" $v"
        placed=1
      fi
      list+=" $w"
    done
    [ -n "$placed" ] || list+=" $v"
    versions=$list
  done
  # The linked version first, then the newer ones from the oldest up, then
  # the older ones from the newest down.
  local newer="" older=""
  for v in $versions; do
    if [ "$v" = "$linked" ]; then
      ordered=$v
    elif dpkg --compare-versions "$v" gt "$linked"; then
      newer="$v $newer"
    else
      older+=" $v"
    fi
  done
  ordered+=" $newer $older"
  for v in $ordered; do
    if apt-get source -qq "${APT_SOURCE[@]}" "$source=$v" >&2; then
      [ "$v" = "$linked" ] ||
        log "warning: built $source $v; the Linux build links $linked"
      echo "$v"
      return
    fi
    rm -rf "${WORK:?}/$source"[-_]*
  done
  log "no source of $source could be fetched"
  exit 1
}

# The libraries install straight into the cache folder (their .pc and
# CMake files record the prefix); only the marker at the end makes it a
# finished one.
rm -rf "$PREFIX"
mkdir -p "$PREFIX"
WORK=$(mktemp -d "$CACHE/.build-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# apt's download user cannot reach a root's home folder; apt then falls
# back to downloading as root anyway, with a warning this option spares.
APT_SOURCE=()
if [ "$(id -u)" -eq 0 ]; then APT_SOURCE=(-o APT::Sandbox::User=root); fi
# Everything below works inside the work folder: a relative path in some
# library's build never lands in the checkout.
cd "$WORK"
JPEG_BUILT=$(fetch_source libjpeg-turbo "$JPEG_VERSION")
PNG_BUILT=$(fetch_source libpng1.6 "$PNG_VERSION")
ZLIB_BUILT=$(fetch_source zlib "$ZLIB_VERSION")
BENCH_BUILT=$(fetch_source benchmark "$BENCH_VERSION")

source_dir() {
  local dirs=("$WORK/$1"-*/)
  [ -d "${dirs[0]}" ] || { log "no unpacked source for $1"; exit 1; }
  echo "${dirs[0]%/}"
}

JOBS=${JOBS:-2}
CMAKE_COMMON=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DLUMIVALE_WIN_DEPS="$PREFIX"
              -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
              -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib")

# zlib first: libpng links it. Its configure script knows mingw from CHOST
# and builds the static library and zlib.pc only.
log "building zlib $ZLIB_BUILT"
src=$(source_dir zlib)
(cd "$src" &&
  CHOST=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2" \
    ./configure --static --prefix="$PREFIX" >&2 &&
  make -j"$JOBS" libz.a >&2 &&
  make install >&2)

# libpng with the library's default configuration, as Debian builds it;
# the SSE2 row filters it enables on x86-64 are exact, like the C ones.
log "building libpng $PNG_BUILT"
src=$(source_dir libpng1.6)
cmake -S "$src" -B "$WORK/build-png" "${CMAKE_COMMON[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF >&2
cmake --build "$WORK/build-png" -j"$JOBS" >&2
cmake --install "$WORK/build-png" >&2

# libjpeg-turbo with the libjpeg 6.2 API of Debian's libjpeg62-turbo and its
# SIMD code (nasm), as the Linux library runs it: the integer IDCT, colour
# conversion and upsampling of the SIMD paths give the same bytes as the C
# ones, so the decoded pixels match the Linux build's either way.
log "building libjpeg-turbo $JPEG_BUILT"
src=$(source_dir libjpeg-turbo)
cmake -S "$src" -B "$WORK/build-jpeg" "${CMAKE_COMMON[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >&2
cmake --build "$WORK/build-jpeg" -j"$JOBS" >&2
cmake --install "$WORK/build-jpeg" >&2

# Google Benchmark as the Linux build's package has it, static. Without
# git the source cannot tell its own version (Debian passes it the same
# way); the feature probes cannot run target programs, so their answers
# for this toolchain are given.
log "building benchmark $BENCH_BUILT"
src=$(source_dir benchmark)
BENCH_UPSTREAM=${BENCH_BUILT#*:}
cmake -S "$src" -B "$WORK/build-bench" "${CMAKE_COMMON[@]}" -DGIT_VERSION="${BENCH_UPSTREAM%-*}" \
  -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
  -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_INSTALL_DOCS=OFF \
  -DHAVE_STD_REGEX=1 -DHAVE_STEADY_CLOCK=1 -DHAVE_GNU_POSIX_REGEX=0 -DHAVE_POSIX_REGEX=0 >&2
cmake --build "$WORK/build-bench" -j"$JOBS" >&2
cmake --install "$WORK/build-bench" >&2

rm -rf "$PREFIX/bin" "$PREFIX/share"
cat >"$PREFIX/VERSIONS" <<EOF
libjpeg-turbo $JPEG_BUILT
libpng1.6 $PNG_BUILT
zlib $ZLIB_BUILT
benchmark $BENCH_BUILT
EOF
touch "$PREFIX/.complete"
log "built into $PREFIX"
echo "$PREFIX"
