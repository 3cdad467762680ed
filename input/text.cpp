#include "input/text.h"

#include <cstring>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "platform/text_service.h"

namespace lumivale {

void FontSpecInit(QFontSpec& spec) {
  spec = QFontSpec{};
  spec.Name = "Arial";
  spec.Height = 16;
  spec.Style = 0;
  spec.CharSet = 1;
  spec.Reserved1 = 1;
  spec.Reserved2 = 1;
  spec.BackIndex = 0;
  spec.TextIndex = 1;
  spec.ThirdIndex = 2;
  spec.Reserved3 = 0;
  spec.TextColor = 0x000000;
  spec.BackColor = 0xFFFFFF;
  spec.ThirdColor = 0x808080;
  spec.Reserved4 = -1;
  spec.Reserved5 = 0;
  spec.Reserved6 = 0;
  spec.TextWidth = 0;
  spec.TextHeight = 0;
}

void PaletteSetColor(uint8_t* palette, int32_t index, uint32_t color) {
  // The font record carries 32-bit indices; a value past the 256 entries
  // would write outside the palette, so it is ignored.
  if (index < 0 || index > 255) return;
  palette[3 * index + 2] = static_cast<uint8_t>(color & 0xFF);
  palette[3 * index + 1] = static_cast<uint8_t>((color >> 8) & 0xFF);
  palette[3 * index + 0] = static_cast<uint8_t>((color >> 16) & 0xFF);
}

void FontSpecApplyPalette(QRaster& raster, const QFontSpec& spec) {
  uint8_t* palette = &raster.Palette[0];
  PaletteSetColor(palette, spec.BackIndex, spec.BackColor);
  PaletteSetColor(palette, spec.TextIndex, spec.TextColor);
  PaletteSetColor(palette, spec.ThirdIndex, spec.ThirdColor);
}

void MonoBitsToBytes(uint8_t backValue, uint8_t textValue, int32_t rows, int32_t width,
                     int32_t bitmapWidth, uint8_t* dest, const uint8_t* source) {
  if (width <= 0 || rows <= 0) return;
  const int32_t fullBytes = width / 8;
  const int32_t restBits = width % 8;
  // A row consumes ceil(width / 8) bytes of pixels plus the bytes that pad it
  // to BitmapWidth; this is BitmapWidth / 8 as long as the padding is whole.
  const int32_t skip = (bitmapWidth - width) / 8;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t i = 0; i < fullBytes; ++i) {
      const uint8_t b = *source++;
      for (int bit = 7; bit >= 0; --bit) *dest++ = ((b >> bit) & 1) ? textValue : backValue;
    }
    if (restBits > 0) {
      const uint8_t b = *source++;
      for (int bit = 7; bit > 7 - restBits; --bit)
        *dest++ = ((b >> bit) & 1) ? textValue : backValue;
    }
    if (skip > 0) source += skip;
  }
}

void RasterFromMonoBits(QRaster& raster, int32_t bitmapWidth, int32_t textWidth,
                        const QFontSpec& spec, const uint8_t* bits, int32_t bitsPerPixel,
                        int32_t rows) {
  RasterAlloc(raster, textWidth, rows, 8);
  if (bitsPerPixel == 1)
    MonoBitsToBytes(static_cast<uint8_t>(spec.BackIndex), static_cast<uint8_t>(spec.TextIndex),
                    rows, textWidth, bitmapWidth, raster.Pixels, bits);
}

// ---------------------------------------------------------------------------
// The glyphs come from the host's text service: it measures the line, and
// then paints it into 1-bit rows that are tracked memory of this operation.

namespace {

// The face Spec asks for. Names are cut at 64 characters, and height 0 is
// the default of 16.
QTextFace FaceOf(const QFontSpec& spec) {
  QTextFace face;
  face.Name = spec.Name.substr(0, 64);
  face.Height = spec.Height == 0 ? 16 : spec.Height;
  face.Bold = HasBits(spec.Style, fsBold);
  face.Italic = HasBits(spec.Style, fsItalic);
  face.Underline = HasBits(spec.Style, fsUnderline);
  face.StrikeOut = HasBits(spec.Style, fsStrikeOut);
  face.Utf8 = spec.Utf8;
  return face;
}

// Writes the measured size of Text into Spec's TextWidth and TextHeight.
void MeasureText(const QTextFace& face, const std::string& text, QFontSpec& spec) {
  QSize size;
  std::string failure;
  if (!TextService().MeasureTextLine(face, text, size, failure)) MonSetErrorText(ecText, failure);
  spec.TextWidth = size.Width;
  spec.TextHeight = size.Height;
}

// Paints Text into a 1-bit image of the measured size and builds Raster
// from it, with Spec's values and palette.
void PaintText(QRaster& raster, const QTextFace& face, const std::string& text,
               const QFontSpec& spec) {
  const int32_t textWidth = spec.TextWidth;
  const int32_t textHeight = spec.TextHeight;
  // The 1-bit image is as wide as the text rounded up to 32 pixels, so each
  // row is a whole number of 32-bit words.
  int32_t rowBytes = (textWidth + 7) / 8;
  rowBytes = ((rowBytes + 3) / 4) * 4;
  const int32_t bitmapWidth = 8 * rowBytes;
  const int32_t bitsSize = RasterCheckedSize(rowBytes, textHeight, 1);
  uint8_t* bits = nullptr;
  struct QBitsGuard {
    uint8_t*& Bits;
    ~QBitsGuard() { MemFree(Bits); }
  } guard{bits};
  MemAlloc(bits, bitsSize);
  std::memset(bits, 0, static_cast<size_t>(bitsSize));
  std::string failure;
  if (!TextService().PaintTextLine(face, text, bits, rowBytes, textHeight, failure))
    MonSetErrorText(ecText, failure);

  RasterFromMonoBits(raster, bitmapWidth, textWidth, spec, bits, 1, textHeight);
  FontSpecApplyPalette(raster, spec);
  raster.ResolutionX = 0;
  raster.ResolutionY = 0;
}

void RenderTextCore(QRaster& raster, const std::string& text, QFontSpec& spec) {
  const QTextFace face = FaceOf(spec);
  MeasureText(face, text, spec);
  PaintText(raster, face, text, spec);
}

} // namespace

void RenderText(QRaster& raster, const std::string& text, QFontSpec& spec) {
  if (text.empty()) return;
  try {
    // A frame of its own: a failure frees only what the rendering registered.
    MonRun([&] { RenderTextCore(raster, text, spec); });
  } catch (...) {
    // Rendering reports nothing to its caller: a face that cannot be found
    // or a failing allocation leaves the raster as far as the steps got.
  }
}

} // namespace lumivale
