// Text rendering into 8-bit rasters: one line of text in a named face,
// drawn without anti-aliasing, so the result holds exactly two pixel values.
#pragma once

#include <cstdint>
#include <string>

#include "raster/raster.h"

namespace lumivale {

// Style bits of QFontSpec.
constexpr int32_t fsBold = 1;
constexpr int32_t fsItalic = 2;
constexpr int32_t fsUnderline = 4;
constexpr int32_t fsStrikeOut = 8;

// The font and the pixel values of a text rendering. Name holds at most 64
// characters (longer names are cut when the face is looked up).
struct QFontSpec {
  std::string Name;
  int32_t Height = 0; // > 0: cell height in pixels; < 0: em height; 0: the default 16
  int32_t Style = 0;
  int32_t CharSet = 0;
  int32_t Reserved1 = 0;
  int32_t Reserved2 = 0;
  int32_t BackIndex = 0;
  int32_t TextIndex = 0;
  int32_t ThirdIndex = 0;
  int32_t Reserved3 = 0;
  uint32_t TextColor = 0; // $00BBGGRR
  uint32_t BackColor = 0;
  uint32_t ThirdColor = 0;
  int32_t Reserved4 = 0;
  int32_t Reserved5 = 0;
  int32_t Reserved6 = 0;
  bool Utf8 = false;      // the text is UTF-8 of any script, not the Western code page
  int32_t TextWidth = 0;  // written by RenderText
  int32_t TextHeight = 0; // written by RenderText
};

// Sets every field of Spec to its default: "Arial", height 16, plain style,
// back index 0 (white), text index 1 (black), third index 2 (grey), text
// in the Western code page.
void FontSpecInit(QFontSpec& spec);

// Renders Text in Spec's face into Raster as an 8-bit picture of the measured
// text size: TextIndex on glyph pixels, BackIndex elsewhere, and the three
// colours in the palette. Writes TextWidth and TextHeight. Never raises; an
// empty text changes nothing.
void RenderText(QRaster& raster, const std::string& text, QFontSpec& spec);

// Writes the $00BBGGRR Color into palette entry Index as blue, green, red.
// An index outside 0..255 writes nothing.
void PaletteSetColor(uint8_t* palette, int32_t index, uint32_t color);

// Gives the palette entries BackIndex, TextIndex and ThirdIndex their colours,
// in that order (the later write wins when two indices are equal).
void FontSpecApplyPalette(QRaster& raster, const QFontSpec& spec);

// Allocates Raster as TextWidth x Rows at 8 bits and, when BitsPerPixel is 1,
// expands the 1-bit rows of Bits (BitmapWidth pixels each) into it with
// Spec's back and text values. Raises EMon when the allocation fails.
void RasterFromMonoBits(QRaster& raster, int32_t bitmapWidth, int32_t textWidth,
                        const QFontSpec& spec, const uint8_t* bits, int32_t bitsPerPixel,
                        int32_t rows);

// Expands Rows rows of 1-bit pixels (most significant bit first, each row
// BitmapWidth / 8 bytes) into Width bytes per row: TextValue for a set bit,
// BackValue for a clear one. Nothing is written when Width or Rows is 0.
void MonoBitsToBytes(uint8_t backValue, uint8_t textValue, int32_t rows, int32_t width,
                     int32_t bitmapWidth, uint8_t* dest, const uint8_t* source);

} // namespace lumivale
