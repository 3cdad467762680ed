// Picture preparation: the next photo loaded (or the orange stand-in),
// perhaps turned or mirrored once every photo has been shown, as 24 bits,
// fitted to the screen on a faint noise background (or on a blurred copy of
// itself, or cropped to fill it, as the options say), perhaps with a caption
// of when and where it was taken.
#include "input/picture.h"
#include "platform/window.h"
#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/fit.h"
#include "raster/huemirror.h"
#include "raster/output.h"
#include "slideshow/photosaver.h"

namespace lumivale {

std::string QPhotoSaver::PickAndLoad(const QStringList& list, QPicker& picker, QRaster& raster) {
  int32_t index = picker.Next();
  bool ok =
      index != PickNone && size_t(index) < list.size() && LoadPicture(list[size_t(index)], raster);
  if (!ok) {
    RasterAlloc(raster, ScreenWidth(), ScreenHeight(), 24);
    RasterFillRect(raster, 0, INT32_MAX, FallbackColour); // every pixel
    return std::string();
  }
  return list[size_t(index)];
}

void QPhotoSaver::PrepareNextPicture() {
  const std::string file = PickAndLoad(PhotoList, *PhotoPicker, NextPicture);
  // Turning and mirroring start only once every photo has been shown; the
  // order of the draws is fixed: hue test, angle, mirror test.
  if (int64_t(PhotoList.size()) <= SlideCount) {
    if (HueRotationEnabled && SaverRandom(10) == 0) {
      int32_t angle = int32_t(SaverRandom(360));
      RasterRotateHue(NextPicture, NextPicture, angle - 180);
    }
    if (MirrorEnabled && SaverRandom(2) == 0) RasterMirror(NextPicture, NextPicture);
  }
  // A picture with transparency keeps its alpha until the fit lays it over
  // the noise background.
  if (NextPicture.BitsPerPixel != 24 && !RasterHasTransparency(NextPicture))
    RasterConvert(NextPicture, NextPicture, 24);
  FitToScreen(NextPicture, ScreenWidth(), ScreenHeight(), Fit);
  if (DateCaption && !file.empty())
    StampDateCaption(NextPicture, DateCaptionText(file, PhotoFolder));
}

} // namespace lumivale
