#!/usr/bin/env bash
# Checks that the Windows build decodes pictures to the same pixels as the
# Linux build: builds tools/decode-check for Linux (Debian's libjpeg62-turbo
# and libpng) and for Windows (the static libraries of windows-deps.sh),
# checks that the Windows program imports system DLLs only, draws a set of
# JPEG and PNG files of every kind the decoders handle differently, and
# compares what the two programs print for them under Linux and under Wine,
# each with and without libjpeg-turbo's SIMD code.
#
#   bash tools/windows-decode-check.sh     (exit 0: identical pixels)
#
# Builds into $BUILD (default build-decode-check/).
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
BUILD=${BUILD:-build-decode-check}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)

deps=$(bash tools/windows-deps.sh)
echo "decode-check: Windows libraries in $deps"

cmake -S tools/decode-check -B "$BUILD/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD/linux"
cmake -S tools/decode-check -B "$BUILD/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64-x86_64.cmake" -DLUMIVALE_WIN_DEPS="$deps" >/dev/null
cmake --build "$BUILD/windows"
bash tools/windows-imports.sh "$BUILD/windows/decode_check.exe"

# The pictures: the project's sample photos (baseline 4:2:0 JPEGs and RGB
# PNGs), then one noisy odd-sized scene (partial blocks at the right and
# bottom edges) in every JPEG coding and PNG layout the decoders treat
# apart, then files each decoder must refuse with its own message.
pictures=$BUILD/pictures
rm -rf "$pictures"
mkdir -p "$pictures"
"$BUILD/linux/make_samples" "$BUILD/samples" >/dev/null
cp "$BUILD"/samples/photos/* "$BUILD"/samples/transitions/* "$pictures"/
convert -seed 7 -size 637x411 plasma:fractal -blur 0x1 -attenuate 0.4 +noise Gaussian \
  "$BUILD/scene.ppm"
scene=$BUILD/scene.ppm
cjpeg -quality 92 -sample 1x1 "$scene" >"$pictures/sampled-444.jpg"
cjpeg -quality 80 -sample 2x1 "$scene" >"$pictures/sampled-422.jpg"
cjpeg -quality 80 -sample 1x2 "$scene" >"$pictures/sampled-440.jpg"
cjpeg -quality 75 -progressive "$scene" >"$pictures/progressive.jpg"
cjpeg -quality 75 -arithmetic "$scene" >"$pictures/arithmetic.jpg"
cjpeg -quality 75 -restart 1 "$scene" >"$pictures/restart-markers.jpg"
cjpeg -quality 85 -grayscale "$scene" >"$pictures/grey.jpg"
convert "$scene" -colorspace CMYK -quality 85 "$pictures/cmyk.jpg"
convert "$scene" -alpha set -channel A -evaluate set 60% +channel -depth 16 \
  "PNG64:$pictures/rgba-16bit.png"
convert "$scene" -colors 200 "PNG8:$pictures/palette.png"
convert "$scene" -colorspace Gray -threshold 50% -type bilevel "$pictures/grey-1bit.png"
convert "$scene" -colorspace Gray -alpha set -channel A -evaluate set 50% +channel \
  -define png:color-type=4 "$pictures/grey-alpha.png"
convert "$scene" -interlace PNG "$pictures/interlaced.png"
head -c 2000 "$pictures/interlaced.png" >"$pictures/bad-truncated.png"
cp "$pictures/palette.png" "$pictures/bad-header-crc.png"
printf '\xff' | dd of="$pictures/bad-header-crc.png" bs=1 seek=20 conv=notrunc status=none
printf 'no picture at all\n' >"$pictures/bad-not-a-jpeg.jpg"
bad_files=3

files=("$pictures"/*)
run() {
  local name=$1 status=0
  shift
  "$@" "${files[@]}" | tr -d '\r' >"$BUILD/$name.txt" || status=$?
  # Every good file decodes; only the bad ones are refused.
  if [ "$status" -ne 1 ] || [ "$(grep -c ' error: ' "$BUILD/$name.txt")" -ne "$bad_files" ] ||
    [ "$(wc -l <"$BUILD/$name.txt")" -ne "${#files[@]}" ]; then
    echo "decode-check: $name: exit $status, unexpected output:" >&2
    cat "$BUILD/$name.txt" >&2
    exit 1
  fi
}
run linux "$BUILD/linux/decode_check"
run linux-no-simd env JSIMD_FORCENONE=1 "$BUILD/linux/decode_check"
run windows bash tools/wine-run.sh "$BUILD/windows/decode_check.exe"
run windows-no-simd env JSIMD_FORCENONE=1 bash tools/wine-run.sh "$BUILD/windows/decode_check.exe"

status=0
for name in linux-no-simd windows windows-no-simd; do
  if ! diff -u "$BUILD/linux.txt" "$BUILD/$name.txt" >&2; then
    echo "decode-check: $name differs from linux" >&2
    status=1
  fi
done
if [ "$status" -eq 0 ]; then
  cat "$BUILD/linux.txt"
  echo "decode-check: ${#files[@]} files, the same pixels on Linux and Windows, with and without SIMD"
fi
exit "$status"
