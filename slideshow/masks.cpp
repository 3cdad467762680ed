// Transition masks: grey levels of either picture, random gradient stripes
// or a picture of the transition folder, sometimes inverted, and from the
// seventh transition on perhaps stamped with a caption.
#include <cmath>
#include <vector>

#include "foundation/primitives.h"
#include "foundation/random.h"
#include "input/picture.h"
#include "input/text.h"
#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/fit.h"
#include "raster/resample.h"
#include "slideshow/photosaver.h"

namespace lumivale {

TMaskKind QPhotoSaver::ChooseMaskKind() {
  uint32_t r = SaverRandom(100);
  if (r <= 60) return mkOldPicture;
  if (r <= 70) return mkNewPicture;
  if (r <= 87) return mkStripes;
  return TransitionFolder.empty() ? mkOldPicture : mkTransitionPicture;
}

void QPhotoSaver::BuildMask(QRaster& m) {
  BuildMask(m, CurrentPicture, NextPicture);
}

void QPhotoSaver::BuildMask(QRaster& m, QRaster& current, QRaster& next) {
  TMaskKind kind = SlideCount <= 0 ? mkStripes : ChooseMaskKind();
  for (bool done = false; !done;) {
    done = true;
    switch (kind) {
    case mkOldPicture:
      RasterConvert(current, m, 8, cmGrey);
      break;
    case mkNewPicture:
      RasterConvert(next, m, 8, cmGrey);
      break;
    case mkStripes:
      MakeStripeMask(m, next.Width, next.Height);
      break;
    case mkTransitionPicture:
      if (!TransitionList) {
        TransitionList = std::make_unique<QStringList>();
        BuildCatalogue(TransitionFolder, *TransitionList, TransitionPicker);
      }
      if (TransitionList->empty()) {
        // No transition pictures: this kind is never chosen again.
        TransitionFolder.clear();
        kind = mkNewPicture;
        done = false;
      } else {
        LoadTransitionMask(m, next);
      }
      break;
    }
  }
  if (SlideCount > 0 && SaverRandom(2) == 0) {
    int64_t bytes = int64_t(m.Width) * m.Height;
    for (int64_t i = 0; i < bytes; ++i) m.Pixels[i] = uint8_t(255 - m.Pixels[i]);
  }
  if (SlideCount > 5 && !Captions.empty() && SaverRandom(7) != 0) {
    uint32_t c = SaverRandom(uint32_t(Captions.size()));
    StampCaption(m, Captions[c], 48, "Arial");
  }
}

void MakeStripeMask(QRaster& m, int32_t width, int32_t height) {
  QSharedRandomScope keep;
  RasterAlloc(m, width, height, 8);
  // Each value is ScaleInt(x, 0, width - 1, left, right): the quotient
  // x / (width - 1) is the same for every stripe, so it is formed once, in the
  // same extended precision, and only the product and rounding remain.
  std::vector<long double> share(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x)
    share[size_t(x)] = width > 1 ? (long double)x / (long double)(width - 1) : 0.0L;
  for (int32_t row = 0; row < height; row += 2) {
    int32_t left = int32_t(SharedRandom(100));
    int32_t right = 255 - int32_t(SharedRandom(100));
    uint8_t* line = m.Pixels + int64_t(row) * width;
    if (width == 1) {
      line[0] = uint8_t(right);
    } else {
      long double span = (long double)(right - left);
      for (int32_t x = 0; x < width; ++x)
        line[x] = uint8_t(left + int32_t(std::llrintl(share[size_t(x)] * span)));
    }
    if (row + 1 < height) std::copy(line, line + width, line + width);
  }
}

void QPhotoSaver::LoadTransitionMask(QRaster& m, const QRaster& reference) {
  int32_t index = TransitionPicker->Next();
  // The picture's values as stored make the mask, whatever chunks the file
  // carries beside them (transparency, an orientation).
  bool loaded = index != PickNone && size_t(index) < TransitionList->size() &&
                LoadPicture((*TransitionList)[size_t(index)], m, lmAsStored);
  if (!loaded) {
    // No picture left, or one that cannot be read: a noise mask, and the
    // show goes on (a bad file in the folder must not end it).
    RasterAlloc(m, reference.Width, reference.Height, 8);
    RasterFillNoise(m, 0, 255);
    return;
  }
  // The pixel values of an 8-bit picture are its grey levels, whatever its
  // own palette says.
  if (m.BitsPerPixel == 8) GreyPalette(m.Palette);
  if (reference.Width > 0 && reference.Height > 0)
    RasterResize(m, m, reference.Width, reference.Height);
  if (m.BitsPerPixel != 8) RasterConvert(m, m, 8, cmGrey);
}

void StampCaption(QRaster& m, const std::string& text, int32_t height,
                  const std::string& fontName) {
  QSharedRandomScope keep;
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Name = fontName.substr(0, 64);
  spec.Height = height;
  spec.BackIndex = 255;
  int32_t ink = int32_t(SharedRandom(220)) + 2;
  spec.TextIndex = ink;
  QScratchRaster scratch;
  QRaster& caption = scratch.raster;
  RenderText(caption, text, spec);
  int64_t bytes = int64_t(caption.Width) * caption.Height;
  for (int64_t i = 0; i < bytes; ++i)
    if (caption.Pixels[i] == ink) caption.Pixels[i] = uint8_t(ink + int32_t(SharedRandom(30)));
  int32_t spaceX = m.Width * 70 / 100 - caption.Width;
  int32_t spaceY = m.Height * 70 / 100 - caption.Height;
  // A caption larger than the placement band has no defined place: it is
  // left out rather than pasted off-centre.
  if (bytes > 0 && spaceX >= 0 && spaceY >= 0) {
    int32_t x = int32_t(SharedRandom(uint32_t(spaceX))) + m.Width * 15 / 100;
    int32_t y = int32_t(SharedRandom(uint32_t(spaceY))) + m.Height * 15 / 100;
    RasterPasteKeyed(caption, m, x, y, 255);
  }
}

} // namespace lumivale
