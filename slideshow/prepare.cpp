// Picture preparation: the next photo loaded (or the orange stand-in),
// perhaps turned or mirrored once every photo has been shown, as 24 bits,
// fitted to the screen on a faint noise background.
#include "foundation/primitives.h"
#include "input/picture.h"
#include "platform/window.h"
#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/huemirror.h"
#include "raster/output.h"
#include "raster/resample.h"
#include "slideshow/photosaver.h"
#include "slideshow/scratch.h"

namespace lumivale {

void QPhotoSaver::PickAndLoad(const QStringList& list, QPicker& picker, QRaster& raster) {
  int32_t index = picker.Next();
  bool ok =
      index != PickNone && size_t(index) < list.size() && LoadPicture(list[size_t(index)], raster);
  if (!ok) {
    RasterAlloc(raster, ScreenWidth(), ScreenHeight(), 24);
    RasterFillRect(raster, 0, INT32_MAX, FallbackColour); // every pixel
  }
}

void QPhotoSaver::PrepareNextPicture() {
  PickAndLoad(PhotoList, *PhotoPicker, NextPicture);
  // Turning and mirroring start only once every photo has been shown; the
  // order of the draws is fixed: hue test, angle, mirror test.
  if (int64_t(PhotoList.size()) <= SlideCount) {
    if (HueRotationEnabled && SaverRandom(10) == 0) {
      int32_t angle = int32_t(SaverRandom(360));
      RasterRotateHue(NextPicture, NextPicture, angle - 180);
    }
    if (MirrorEnabled && SaverRandom(2) == 0) RasterMirror(NextPicture, NextPicture);
  }
  if (NextPicture.BitsPerPixel != 24) RasterConvert(NextPicture, NextPicture, 24);
  FitToScreen(NextPicture, ScreenWidth(), ScreenHeight());
}

void FitToScreen(QRaster& raster, int32_t width, int32_t height) {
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
