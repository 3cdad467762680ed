#include "raster/fit.h"

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "foundation/random.h"
#include "raster/blur.h"
#include "raster/composite.h"
#include "raster/output.h"
#include "raster/resample.h"

namespace lumivale {

namespace {

// Target := Source fitted to Width x Height as Options say (Target may be
// Source itself).
// A picture with transparent pixels comes premultiplied (Transparent), so
// that the resampling never mixes in the colour of what cannot be seen, and
// is laid over the same noise that borders every picture of its screen: it
// becomes a 24-bit picture like any other.
void FitFrom(QRaster& source, QRaster& target, int32_t width, int32_t height, bool transparent,
             const QFitOptions& options) {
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
    if (options.FillScreen &&
        ShapesWithin(source.Width, source.Height, width, height, FillScreenTolerance)) {
      return RasterCropToFill(source, target, width, height);
    }
    int32_t x = 0, y = 0, w = 0, h = 0;
    FitRect(source.Width, source.Height, width, height, true, x, y, w, h);
    if (w == width && h == height) {
      RasterResize(source, target, w, h);
      return;
    }
    // The picture is scaled straight into the piece that goes on the
    // background, and the target's block, all of which the background
    // overwrites, is given up rather than resized: no pixel is copied
    // twice, and should the new block fail the target is left empty.
    QScratchRaster fitted;
    RasterResize(source, fitted.raster, w, h);
    RasterFree(target);
    if (options.Background == bgBlur && fitted.raster.BitsPerPixel == 24) {
      RasterFillBlurred(fitted.raster, target, width, height);
    } else {
      RasterAlloc(target, width, height, fitted.raster.BitsPerPixel);
      RasterFillNoise(target, 0, 16);
    }
    RasterPaste(fitted.raster, target, x, y);
    return;
  }
  RasterAlloc(target, width, height, 24);
  RasterFillNoise(target, 0, 16);
}

// The blurred fill is made at an eighth of the screen's size: the blur then
// spans few pixels, and the enlargement smooths it further.
constexpr int32_t BlurFillScale = 8;

} // namespace

void FitToScreen(QRaster& raster, int32_t width, int32_t height, const QFitOptions& options) {
  const bool transparent = RasterHasTransparency(raster);
  if (transparent) RasterPremultiply(raster);
  FitFrom(raster, raster, width, height, transparent, options);
}

void FitToScreens(QRaster& raster, int32_t width, int32_t height,
                  const std::vector<QFitTarget>& others, const QFitOptions& options) {
  const bool transparent = RasterHasTransparency(raster);
  if (transparent) RasterPremultiply(raster);
  for (const QFitTarget& other : others)
    FitFrom(raster, *other.Raster, other.Width, other.Height, transparent, options);
  FitFrom(raster, raster, width, height, transparent, options);
}

bool ShapesWithin(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                  int32_t targetHeight, int32_t percent) {
  if (sourceWidth < 1 || sourceHeight < 1 || targetWidth < 1 || targetHeight < 1) return false;
  // The ratios compared over a common denominator: sW / sH against tW / tH.
  const int64_t a = int64_t(sourceWidth) * targetHeight;
  const int64_t b = int64_t(targetWidth) * sourceHeight;
  return std::max(a, b) * 100 <= std::min(a, b) * (100 + int64_t(std::max(percent, 0)));
}

void CoverRect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
               int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  width = targetWidth;
  height = targetHeight;
  if (sourceWidth >= 1 && sourceHeight >= 1) {
    const int64_t sw = sourceWidth, sh = sourceHeight, tw = targetWidth, th = targetHeight;
    if (sw * th >= tw * sh) // relatively wider: the heights agree
      width = int32_t(std::max<int64_t>(tw, (2 * sw * th + sh) / (2 * sh)));
    else
      height = int32_t(std::max<int64_t>(th, (2 * sh * tw + sw) / (2 * sw)));
  }
  x = (width - targetWidth) / 2;
  y = (height - targetHeight) / 2;
}

void RasterCropToFill(QRaster& source, QRaster& target, int32_t width, int32_t height) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  CoverRect(source.Width, source.Height, width, height, x, y, w, h);
  if (w == width && h == height) return RasterResize(source, target, w, h);
  QScratchRaster scaled;
  RasterResize(source, scaled.raster, w, h);
  RasterFree(target);
  RasterCrop(scaled.raster, target, x, y, width, height);
}

void RasterFillBlurred(QRaster& picture, QRaster& background, int32_t width, int32_t height) {
  MonRun([&] {
    if (picture.BitsPerPixel != 24 || picture.Width < 1 || picture.Height < 1)
      MonSetError(ieFormatNotSupported);
    const int32_t sw = std::max(1, width / BlurFillScale);
    const int32_t sh = std::max(1, height / BlurFillScale);
    // The centred part of the picture that has the fill's shape, cut out
    // first: however long and thin the picture, nothing larger than it is
    // ever made.
    const int64_t pw = picture.Width, ph = picture.Height;
    int64_t cw = pw, ch = ph;
    if (pw * sh >= int64_t(sw) * ph)
      cw = std::clamp<int64_t>((2 * ph * sw + sh) / (2 * sh), 1, pw);
    else
      ch = std::clamp<int64_t>((2 * pw * sh + sw) / (2 * sw), 1, ph);
    QScratchRaster small;
    RasterCrop(picture, small.raster, int32_t((pw - cw) / 2), int32_t((ph - ch) / 2), int32_t(cw),
               int32_t(ch));
    RasterResize(small.raster, small.raster, sw, sh);
    // Three passes of a box a 24th of the fill's width wide: a soft blur
    // that keeps only the picture's broad colours.
    RasterBoxBlur(small.raster, std::max(1, std::max(sw, sh) / 48), 3);
    RasterDarken(small.raster, BlurFillLevel);
    RasterResize(small.raster, background, width, height);
  });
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
