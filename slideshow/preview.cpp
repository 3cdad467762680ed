// The still preview: a random half-size piece of a random photo stretched
// over the small window the display settings hand over.
#include "raster/composite.h"
#include "raster/output.h"
#include "raster/resample.h"
#include "slideshow/catalogue.h"
#include "slideshow/photosaver.h"

namespace lumivale {

void QPhotoSaver::PickSample(const std::string& folder, QRaster& raster) {
  QStringList list;
  std::unique_ptr<QPicker> picker;
  ListPictureTree(folder, list, CatalogueStartSeconds);
  ResetPicker(picker, int32_t(list.size()));
  PickAndLoad(list, *picker, raster);
}

void QPhotoSaver::PreviewStart() {
  PreviewBitmap = std::make_unique<QBitmap>();
  QScratchRaster sample;
  QRaster& p = sample.raster;
  try {
    PickSample(PhotoFolder, p);
    int32_t h = p.Height * 50 / 100;
    int32_t w = p.Width * 50 / 100;
    uint32_t y = SaverRandom(uint32_t(h));
    uint32_t x = SaverRandom(uint32_t(w));
    // A picture under 2 pixels a side has no half-size piece; the preview
    // then stays empty.
    if (w < 1 || h < 1) return;
    RasterCrop(p, p, int32_t(x), int32_t(y), w, h);
    RasterResize(p, p, PreviewWidth, PreviewHeight);
    RasterToBitmap(p, PreviewBitmap.get());
  } catch (...) {
    // Any failure leaves the preview empty.
  }
}

void QPhotoSaver::PreviewPaint() {
  try {
    if (PreviewBitmap && PaintDC) StretchDraw(PaintDC, PreviewRect, *PreviewBitmap);
  } catch (...) {
    // The window is simply not drawn this time.
  }
}

void QPhotoSaver::PreviewEnd() {
  PreviewBitmap.reset();
}

} // namespace lumivale
