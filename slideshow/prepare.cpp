// Picture preparation: the next photo loaded (or the orange stand-in),
// perhaps turned or mirrored once every photo has been shown, as 24 bits,
// fitted to its monitor on a faint noise background (or on a blurred copy
// of itself, or cropped to fill it, as the options say), perhaps with a
// caption of when and where it was taken.
#include "input/picture.h"
#include "platform/window.h"
#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/fit.h"
#include "raster/huemirror.h"
#include "raster/output.h"
#include "slideshow/photosaver.h"
#include "slideshow/round.h"

namespace lumivale {

namespace {

void FillFallback(QRaster& raster, int32_t width, int32_t height) {
  RasterAlloc(raster, width, height, 24);
  RasterFillRect(raster, 0, INT32_MAX, FallbackColour); // every pixel
}

} // namespace

std::string QPhotoSaver::PickAndLoad(const QStringList& list, QPicker& picker, QRaster& raster) {
  return PickAndLoad(list, picker, raster, ScreenWidth(), ScreenHeight());
}

std::string QPhotoSaver::PickAndLoad(const QStringList& list, QPicker& picker, QRaster& raster,
                                     int32_t width, int32_t height) {
  const int32_t index = NextPhotoIndex(picker);
  bool ok =
      index != PickNone && size_t(index) < list.size() && LoadPicture(list[size_t(index)], raster);
  if (!ok) {
    FillFallback(raster, width, height);
    return std::string();
  }
  return list[size_t(index)];
}

std::string QPhotoSaver::CaptionOf(const std::string& file) {
  return DateCaption && !file.empty() ? DateCaptionText(file, PhotoFolder) : std::string();
}

void QPhotoSaver::FinishFittedPicture(QRaster& raster, const std::string& caption) {
  if (!caption.empty()) StampDateCaption(raster, caption);
}

void QPhotoSaver::FinishLoadedPicture(QRaster& raster, int64_t shownBefore) {
  // Turning and mirroring start only once every photo has been shown; the
  // order of the draws is fixed: hue test, angle, mirror test.
  if (int64_t(PhotoList.size()) <= shownBefore) {
    if (HueRotationEnabled && SaverRandom(10) == 0) {
      int32_t angle = int32_t(SaverRandom(360));
      RasterRotateHue(raster, raster, angle - 180);
    }
    if (MirrorEnabled && SaverRandom(2) == 0) RasterMirror(raster, raster);
  }
  // A picture with transparency keeps its alpha until the fit lays it over
  // the noise background.
  if (raster.BitsPerPixel != 24 && !RasterHasTransparency(raster))
    RasterConvert(raster, raster, 24);
}

void QPhotoSaver::PrepareNextPicture() {
  PrepareNextPicture(NextPicture, ScreenWidth(), ScreenHeight(), SlideCount);
}

void QPhotoSaver::PrepareNextPicture(QRaster& raster, int32_t width, int32_t height,
                                     int64_t shownBefore) {
  const std::string file = PickAndLoad(PhotoList, *PhotoPicker, raster, width, height);
  FinishLoadedPicture(raster, shownBefore);
  FitToScreen(raster, width, height, Fit);
  FinishFittedPicture(raster, CaptionOf(file));
}

void QPhotoSaver::PrepareNextPictures() {
  const std::vector<QShowScreen> screens = ShowScreens();
  if (MonitorMode == mmSame && screens.size() > 1) {
    // One photo, read once and fitted to every monitor from that one copy.
    const std::string file = PickAndLoad(PhotoList, *PhotoPicker, NextPicture);
    const bool loaded = !file.empty();
    FinishLoadedPicture(NextPicture, SlideCount);
    std::vector<QFitTarget> others;
    for (size_t i = 1; i < screens.size(); ++i) {
      if (loaded)
        others.push_back({screens[i].Next, screens[i].Width, screens[i].Height});
      else
        FillFallback(*screens[i].Next, screens[i].Width, screens[i].Height);
    }
    FitToScreens(NextPicture, screens[0].Width, screens[0].Height, others, Fit);
    // The caption reads the photo's file once for all monitors.
    const std::string caption = CaptionOf(file);
    for (size_t i = 0; i < screens.size(); ++i) FinishFittedPicture(*screens[i].Next, caption);
    return;
  }
  // A photo of its own for each monitor, one after the other, so that no
  // two decoded photos are held at once.
  const int64_t perSlide = int64_t(screens.size());
  for (size_t i = 0; i < screens.size(); ++i)
    PrepareNextPicture(*screens[i].Next, screens[i].Width, screens[i].Height,
                       SlideCount * perSlide + int64_t(i));
}

} // namespace lumivale
