#include "raster/blur.h"

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"

namespace lumivale {

namespace {

constexpr int32_t MaxRadius = 32767;

bool BlurDepth(const QRaster& raster) {
  return raster.BitsPerPixel == 8 || raster.BitsPerPixel == 24 || raster.BitsPerPixel == 32;
}

// A block of tracked memory released on every way out of the operation.
struct QWorkBlock {
  uint8_t* Bytes = nullptr;
  explicit QWorkBlock(int64_t size) { MemAlloc(Bytes, int32_t(std::max<int64_t>(size, 1))); }
  ~QWorkBlock() { MemFree(Bytes); }
  QWorkBlock(const QWorkBlock&) = delete;
  QWorkBlock& operator=(const QWorkBlock&) = delete;
};

// One mean of 2 Radius + 1 values along a line of Count values Stride bytes
// apart, from Source into Dest (which may not overlap): a running sum that
// gains the value entering the window and loses the one leaving it, the
// line's ends standing for the values beyond them.
void BlurLine(const uint8_t* source, uint8_t* dest, int64_t count, int64_t stride, int32_t radius) {
  const uint32_t window = uint32_t(2 * radius + 1);
  auto at = [&](int64_t i) {
    return uint32_t(source[std::clamp<int64_t>(i, 0, count - 1) * stride]);
  };
  uint32_t sum = 0;
  for (int64_t i = -radius; i <= radius; ++i) sum += at(i);
  for (int64_t i = 0; i < count; ++i) {
    dest[i * stride] = uint8_t((sum + window / 2) / window);
    sum += at(i + radius + 1);
    sum -= at(i - radius);
  }
}

} // namespace

void RasterBoxBlur(QRaster& raster, int32_t radius, int32_t passes) {
  MonRun([&] {
    if (!BlurDepth(raster)) MonSetError(ieFormatNotSupported);
    if (radius < 1 || passes < 1 || raster.Width <= 0 || raster.Height <= 0) return;
    radius = std::min(radius, MaxRadius);
    const int64_t bpp = raster.BytesPerPixel;
    const int64_t rowBytes = int64_t(raster.Width) * bpp;
    const int64_t bytes = rowBytes * raster.Height;
    // Each pass blurs the rows from the picture into a second block and the
    // columns from there back, so that no mean sees a value it has already
    // changed.
    QWorkBlock rows(bytes);
    for (int32_t pass = 0; pass < passes; ++pass) {
      for (int64_t y = 0; y < raster.Height; ++y)
        for (int64_t c = 0; c < bpp; ++c)
          BlurLine(raster.Pixels + y * rowBytes + c, rows.Bytes + y * rowBytes + c, raster.Width,
                   bpp, radius);
      for (int64_t x = 0; x < rowBytes; ++x)
        BlurLine(rows.Bytes + x, raster.Pixels + x, raster.Height, rowBytes, radius);
    }
  });
}

void RasterDarken(QRaster& raster, int32_t level) {
  MonRun([&] {
    if (!BlurDepth(raster)) MonSetError(ieFormatNotSupported);
    level = ClampInt(256, 0, level);
    uint8_t scaled[256];
    for (uint32_t v = 0; v < 256; ++v) scaled[v] = uint8_t((v * uint32_t(level) + 128) >> 8);
    const int64_t pixels = int64_t(raster.Width) * raster.Height;
    const int32_t colours = raster.BitsPerPixel == 32 ? 3 : raster.BytesPerPixel;
    uint8_t* p = raster.Pixels;
    for (int64_t i = 0; i < pixels; ++i, p += raster.BytesPerPixel)
      for (int32_t c = 0; c < colours; ++c) p[c] = scaled[p[c]];
  });
}

} // namespace lumivale
