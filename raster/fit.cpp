#include "raster/fit.h"

#include "foundation/primitives.h"
#include "foundation/random.h"
#include "raster/composite.h"
#include "raster/output.h"
#include "raster/resample.h"

namespace lumivale {

namespace {

// A picture with transparent pixels is fitted premultiplied (so that the
// resampling never mixes in the colour of what cannot be seen) and laid over
// the same noise that borders every picture of its screen: it becomes a
// 24-bit picture like any other.
void FitOverNoise(QRaster& raster, int32_t width, int32_t height) {
  int32_t x = 0, y = 0, w = width, h = height;
  if (raster.Width != width || raster.Height != height)
    FitRect(raster.Width, raster.Height, width, height, true, x, y, w, h);
  RasterPremultiply(raster);
  if (raster.Width != w || raster.Height != h) RasterResize(raster, raster, w, h);
  QScratchRaster picture;
  RasterCopy(raster, picture.raster);
  RasterAlloc(raster, width, height, 24);
  RasterFillNoise(raster, 0, 16);
  RasterBlendPremultiplied(picture.raster, raster, x, y);
}

} // namespace

void FitToScreen(QRaster& raster, int32_t width, int32_t height) {
  if (RasterHasTransparency(raster)) return FitOverNoise(raster, width, height);
  if (raster.Width == width && raster.Height == height) return;
  if (raster.Width != 0 && raster.Height != 0) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    FitRect(raster.Width, raster.Height, width, height, true, x, y, w, h);
    RasterResize(raster, raster, w, h);
    if (w == width && h == height) return;
    QScratchRaster fitted;
    RasterCopy(raster, fitted.raster);
    RasterAlloc(raster, width, height, fitted.raster.BitsPerPixel);
    RasterFillNoise(raster, 0, 16);
    RasterPaste(fitted.raster, raster, x, y);
    return;
  }
  RasterAlloc(raster, width, height, 24);
  RasterFillNoise(raster, 0, 16);
}

void RasterFillNoise(QRaster& raster, int32_t base, int32_t range) {
  base = ClampInt(255, 0, base);
  range = ClampInt(256 - base, 0, range);
  // The shared stream, run from its saved state and put back afterwards:
  // every fill of the same size makes the same noise.
  QSharedRandomScope keep;
  uint32_t state = SharedRandomState();
  int64_t bytes = int64_t(raster.Width) * raster.Height * raster.BytesPerPixel;
  uint8_t* p = raster.Pixels;
  for (int64_t i = 0; i < bytes; ++i) {
    state = state * 134775813u + 1u;
    p[i] = uint8_t(base + int32_t((uint64_t(state) * uint32_t(range)) >> 32));
  }
}

} // namespace lumivale
