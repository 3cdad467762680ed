#include "raster/fit.h"

#include "foundation/primitives.h"
#include "foundation/random.h"
#include "raster/composite.h"
#include "raster/output.h"
#include "raster/resample.h"

namespace lumivale {

namespace {

// Target := Source fitted to Width x Height (Target may be Source itself).
// A picture with transparent pixels comes premultiplied (Transparent), so
// that the resampling never mixes in the colour of what cannot be seen, and
// is laid over the same noise that borders every picture of its screen: it
// becomes a 24-bit picture like any other.
void FitFrom(QRaster& source, QRaster& target, int32_t width, int32_t height, bool transparent) {
  const bool inPlace = &source == &target;
  if (transparent) {
    int32_t x = 0, y = 0, w = width, h = height;
    if (source.Width != width || source.Height != height)
      FitRect(source.Width, source.Height, width, height, true, x, y, w, h);
    // The picture at its fitted size: the source itself when it has that
    // size or may be scaled in place, else a scaled copy of it.
    QScratchRaster scaled;
    QRaster* picture = &source;
    if (source.Width != w || source.Height != h) {
      if (inPlace) {
        RasterResize(source, source, w, h);
      } else {
        RasterResize(source, scaled.raster, w, h);
        picture = &scaled.raster;
      }
    }
    // The screen is made beside the picture and then takes the target's
    // place, so the picture is never copied whole.
    QScratchRaster screen;
    RasterAlloc(screen.raster, width, height, 24);
    RasterFillNoise(screen.raster, 0, 16);
    RasterBlendPremultiplied(*picture, screen.raster, x, y);
    RasterSwap(target, screen.raster);
    return;
  }
  if (source.Width == width && source.Height == height) {
    if (!inPlace) RasterCopy(source, target);
    return;
  }
  if (source.Width != 0 && source.Height != 0) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    FitRect(source.Width, source.Height, width, height, true, x, y, w, h);
    if (w == width && h == height) {
      RasterResize(source, target, w, h);
      return;
    }
    // The picture is scaled straight into the piece that goes on the noise,
    // and the target's block, all of which the noise overwrites, is given
    // up rather than resized: no pixel is copied twice, and should the new
    // block fail the target is left empty.
    QScratchRaster fitted;
    RasterResize(source, fitted.raster, w, h);
    RasterFree(target);
    RasterAlloc(target, width, height, fitted.raster.BitsPerPixel);
    RasterFillNoise(target, 0, 16);
    RasterPaste(fitted.raster, target, x, y);
    return;
  }
  RasterAlloc(target, width, height, 24);
  RasterFillNoise(target, 0, 16);
}

} // namespace

void FitToScreen(QRaster& raster, int32_t width, int32_t height) {
  const bool transparent = RasterHasTransparency(raster);
  if (transparent) RasterPremultiply(raster);
  FitFrom(raster, raster, width, height, transparent);
}

void FitToScreens(QRaster& raster, int32_t width, int32_t height,
                  const std::vector<QFitTarget>& others) {
  const bool transparent = RasterHasTransparency(raster);
  if (transparent) RasterPremultiply(raster);
  for (const QFitTarget& other : others)
    FitFrom(raster, *other.Raster, other.Width, other.Height, transparent);
  FitFrom(raster, raster, width, height, transparent);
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
