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
// 24-bit picture like any other. The screen is made beside the fitted
// picture and takes its place, so the picture is never copied.
void FitOverNoise(QRaster& raster, int32_t width, int32_t height) {
  int32_t x = 0, y = 0, w = width, h = height;
  if (raster.Width != width || raster.Height != height)
    FitRect(raster.Width, raster.Height, width, height, true, x, y, w, h);
  RasterPremultiply(raster);
  if (raster.Width != w || raster.Height != h) RasterResize(raster, raster, w, h);
  QScratchRaster screen;
  RasterAlloc(screen.raster, width, height, 24);
  RasterFillNoise(screen.raster, 0, 16);
  RasterBlendPremultiplied(raster, screen.raster, x, y);
  RasterSwap(raster, screen.raster);
}

} // namespace

void FitToScreen(QRaster& raster, int32_t width, int32_t height) {
  if (RasterHasTransparency(raster)) return FitOverNoise(raster, width, height);
  if (raster.Width == width && raster.Height == height) return;
  if (raster.Width != 0 && raster.Height != 0) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    FitRect(raster.Width, raster.Height, width, height, true, x, y, w, h);
    if (w == width && h == height) {
      RasterResize(raster, raster, w, h);
      return;
    }
    // The picture is scaled straight into the piece that goes on the noise,
    // and the raster's block, all of which the noise overwrites, is given
    // up rather than resized: no pixel is copied twice, and should the new
    // block fail the raster is left empty.
    QScratchRaster fitted;
    RasterResize(raster, fitted.raster, w, h);
    RasterFree(raster);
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
  const int64_t bytes = int64_t(raster.Width) * raster.Height * raster.BytesPerPixel;
  uint8_t* p = raster.Pixels;
  auto draw = [&](uint32_t s) {
    return uint8_t(base + int32_t((uint64_t(s) * uint32_t(range)) >> 32));
  };
  // The stream is drawn in Lanes interleaved strides: byte i + Lanes takes
  // the state Lanes steps after that of byte i, state * A + C, so that the
  // lanes need not wait for each other's multiplications. Every byte gets
  // the draw that single steps would give it.
  constexpr int Lanes = 16;
  uint32_t lane[Lanes];
  uint32_t state = SharedRandomState(), a = 1, c = 0;
  for (int k = 0; k < Lanes; ++k) {
    state = state * 134775813u + 1u;
    lane[k] = state;
    c = c * 134775813u + 1u;
    a *= 134775813u;
  }
  int64_t i = 0;
  for (; i + Lanes <= bytes; i += Lanes)
    for (int k = 0; k < Lanes; ++k) {
      p[i + k] = draw(lane[k]);
      lane[k] = lane[k] * a + c;
    }
  for (int k = 0; i < bytes; ++i, ++k) p[i] = draw(lane[k]);
}

} // namespace lumivale
