// The caption that says when and where: the day a photo was taken, as the
// user writes dates, and the name of its folder, in white with a soft dark
// shadow in the bottom right corner of the prepared picture, so that the
// dissolve carries it in and out with the photo.
#include <algorithm>

#include "input/photo_date.h"
#include "input/text.h"
#include "platform/files.h"
#include "platform/system.h"
#include "raster/blur.h"
#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/resample.h"
#include "slideshow/photosaver.h"

namespace lumivale {

namespace {

// The caption is drawn this many times larger and scaled down, which
// smooths the edges of the glyphs the text service draws bilevel.
constexpr int32_t Supersampling = 3;
// What sets the caption apart from the photo below it.
constexpr uint32_t CaptionInk = 0x00FFFFFF;
constexpr uint32_t ShadowInk = 0x00000000;

std::string StripSeparators(const std::string& path) {
  size_t n = path.size();
  while (n > 0 && (path[n - 1] == PathDelim || path[n - 1] == '/')) --n;
  return path.substr(0, n);
}

} // namespace

std::string DateCaptionText(const std::string& fileName, const std::string& photoFolder) {
  std::string text;
  QDate date;
  if (PhotoDate(fileName, date)) text = SystemService().FormatDate(date);
  // The folder's own name; none for the photo folder itself, whose name
  // ("photos", the pictures folder) says nothing of where.
  const std::string folder = StripSeparators(ExtractFilePath(fileName));
  if (!folder.empty() && folder != StripSeparators(photoFolder)) {
    const size_t slash = folder.find_last_of(std::string("/") + PathDelim);
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (!name.empty()) text += (text.empty() ? "" : " \xc2\xb7 ") + name; // a middle dot
  }
  return text;
}

void StampDateCaption(QRaster& picture, const std::string& caption) {
  if (caption.empty() || picture.BitsPerPixel != 24 || picture.Width < 1 || picture.Height < 1)
    return;
  // A 28th of the picture's height (38 pixels on 1080 lines), a margin of
  // two thirds of that.
  const int32_t height = std::max(12, picture.Height / 28);
  const int32_t margin = std::max(4, height * 2 / 3);
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Height = height * Supersampling;
  spec.Utf8 = true;
  spec.BackIndex = 0;
  spec.TextIndex = 255;
  spec.BackColor = 0x000000;
  spec.TextColor = 0xFFFFFF;
  QScratchRaster glyphs, coverage, shadow;
  RenderText(glyphs.raster, caption, spec);
  if (!glyphs.raster.Pixels || glyphs.raster.Width < 1 || glyphs.raster.Height < 1) return;
  // Scaled down to its size, narrower still where it would not fit beside
  // the margins: grey levels of the glyphs' coverage.
  int32_t w = std::max(1, glyphs.raster.Width / Supersampling);
  int32_t h = std::max(1, glyphs.raster.Height / Supersampling);
  const int32_t room = picture.Width - 2 * margin;
  if (w > room) {
    h = int32_t(int64_t(h) * std::max(room, 0) / w);
    w = room;
  }
  if (w < 1 || h < 6 || h + 2 * margin > picture.Height) return;
  RasterResize(glyphs.raster, coverage.raster, w, h);
  RasterConvert(coverage.raster, coverage.raster, 8, cmGrey);

  // The shadow: the coverage blurred past the glyphs' edges, laid three
  // times so that it darkens enough behind thin strokes on a white sky, a
  // little below and right.
  const int32_t spread = std::max(2, height / 6);
  RasterAlloc(shadow.raster, w + 2 * spread, h + 2 * spread, 8);
  std::fill(shadow.raster.Pixels, shadow.raster.Pixels + shadow.raster.Size, uint8_t(0));
  RasterPaste(coverage.raster, shadow.raster, spread, spread);
  RasterBoxBlur(shadow.raster, std::max(1, height / 12), 2);
  const int32_t x = picture.Width - margin - w, y = picture.Height - margin - h;
  const int32_t drop = std::max(1, height / 20);
  for (int i = 0; i < 3; ++i)
    RasterBlendColour(shadow.raster, picture, x - spread + drop, y - spread + drop, ShadowInk);
  RasterBlendColour(coverage.raster, picture, x, y, CaptionInk);
}

} // namespace lumivale
