#include "input/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "foundation/trace.h"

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
// The font rasteriser: fontconfig finds the face file for a name and style,
// FreeType draws monochrome glyphs from it.

namespace {

struct QFaceEntry {
  FT_Face Face = nullptr;
  bool SynthBold = false;   // the matched face is lighter than bold
  bool SynthItalic = false; // the matched face is upright
};

struct QRasteriser {
  FT_Library Library = nullptr;
  std::map<std::string, QFaceEntry> Faces;

  ~QRasteriser() {
    for (auto& [key, entry] : Faces) FT_Done_Face(entry.Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

// Faces stay open for the whole run: the slideshow renders the same caption
// face again and again, and opening a face costs far more than drawing.
QRasteriser& Rasteriser() {
  static QRasteriser rasteriser;
  if (!rasteriser.Library) {
    if (FT_Init_FreeType(&rasteriser.Library) != 0) {
      rasteriser.Library = nullptr;
      throw std::runtime_error("The font rasteriser cannot be started");
    }
  }
  return rasteriser;
}

const QFaceEntry& FindFace(const std::string& name, bool bold, bool italic) {
  QRasteriser& r = Rasteriser();
  const std::string key = name + (bold ? "|b" : "|-") + (italic ? "i" : "-");
  auto found = r.Faces.find(key);
  if (found != r.Faces.end()) return found->second;

  FcPattern* pattern = FcPatternCreate();
  if (!pattern) throw std::runtime_error("Font lookup failed");
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) throw std::runtime_error("No font matches " + name);

  FcChar8* file = nullptr;
  int index = 0;
  std::string path;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
    path = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternDestroy(match);
  if (path.empty()) throw std::runtime_error("No font file for " + name);

  QFaceEntry entry;
  if (FT_New_Face(r.Library, path.c_str(), index, &entry.Face) != 0)
    throw std::runtime_error("Cannot open font " + path);
  if (!FT_IS_SCALABLE(entry.Face)) {
    FT_Done_Face(entry.Face);
    throw std::runtime_error("Font is not scalable: " + path);
  }
  // Like the font mapper of the desktop, a family without the asked-for
  // variant is drawn emboldened or slanted. The face file itself tells what
  // it is; the match pattern already carries the requested style.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(entry.Face, FT_SFNT_OS2));
  const bool faceBold = (entry.Face->style_flags & FT_STYLE_FLAG_BOLD) ||
                        (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
  const bool faceItalic = entry.Face->style_flags & FT_STYLE_FLAG_ITALIC;
  entry.SynthBold = bold && !faceBold;
  entry.SynthItalic = italic && !faceItalic;
  return r.Faces.emplace(key, entry).first->second;
}

// Vertical metrics in font units, as the desktop's font request reads them:
// the cell spans usWinAscent and usWinDescent of the OS/2 table.
void CellMetrics(FT_Face face, FT_Long& ascent, FT_Long& descent) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  } else {
    ascent = face->ascender;
    descent = -face->descender;
  }
  if (ascent + descent <= 0) {
    ascent = face->units_per_EM;
    descent = 0;
  }
}

// Text is single-byte in the Western code page of the desktop's default
// character set: Latin-1, except for the printable characters it places in
// 0x80..0x9F (undefined positions stay as they are).
FT_ULong AnsiToUnicode(unsigned char c) {
  static const uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return (c >= 0x80 && c <= 0x9F) ? high[c - 0x80] : c;
}

int32_t RoundPixels(FT_Pos pos26_6) {
  return static_cast<int32_t>((pos26_6 + 32) >> 6);
}

// One rendered glyph kept until the text size is known.
struct QGlyphImage {
  int32_t X = 0;   // left edge in the line
  int32_t Top = 0; // rows above the baseline
  int32_t Width = 0;
  int32_t Rows = 0;
  int32_t Pitch = 0;
  std::vector<uint8_t> Bits;
};

// Sets the 1-bit pixels [x0, x1) of row Y in a buffer of Stride bytes a row.
void SetBitSpan(uint8_t* bits, int32_t stride, int32_t y, int32_t x0, int32_t x1) {
  uint8_t* row = bits + static_cast<size_t>(y) * stride;
  for (int32_t x = x0; x < x1; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void RenderTextCore(QRaster& raster, const std::string& text, QFontSpec& spec) {
  const bool bold = HasBits(spec.Style, fsBold);
  const bool italic = HasBits(spec.Style, fsItalic);
  const std::string name = spec.Name.substr(0, 64);
  const QFaceEntry& entry = FindFace(name, bold, italic);
  FT_Face face = entry.Face;

  FT_Long ascentUnits = 0, descentUnits = 0;
  CellMetrics(face, ascentUnits, descentUnits);
  const int32_t height = spec.Height == 0 ? 16 : spec.Height;
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  if (height > 0) {
    // A positive height is the cell height: scale so that ascent + descent
    // of the face covers exactly that many pixels.
    request.height = static_cast<FT_Long>(std::lround(
        static_cast<double>(height) * 64.0 * face->units_per_EM / (ascentUnits + descentUnits)));
  } else {
    request.height = static_cast<FT_Long>(-static_cast<int64_t>(height)) * 64;
  }
  if (request.height < 64) request.height = 64;
  if (FT_Request_Size(face, &request) != 0) throw std::runtime_error("Cannot size the font");
  const FT_Fixed yScale = face->size->metrics.y_scale;
  const int32_t ascent = RoundPixels(FT_MulFix(ascentUnits, yScale));
  const int32_t descent = RoundPixels(FT_MulFix(descentUnits, yScale));

  // Glyphs are drawn one after another at whole-pixel advances, without
  // kerning, as the desktop's text output does.
  std::vector<QGlyphImage> glyphs;
  glyphs.reserve(text.size());
  int64_t pen = 0;
  const FT_Int32 loadFlags =
      FT_LOAD_TARGET_MONO | ((entry.SynthBold || entry.SynthItalic) ? FT_LOAD_NO_BITMAP : 0);
  for (unsigned char c : text) {
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, AnsiToUnicode(c));
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (entry.SynthItalic) FT_GlyphSlot_Oblique(slot);
    if (entry.SynthBold) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      QGlyphImage g;
      g.X = static_cast<int32_t>(pen) + slot->bitmap_left;
      g.Top = slot->bitmap_top;
      g.Width = static_cast<int32_t>(bm.width);
      g.Rows = static_cast<int32_t>(bm.rows);
      g.Pitch = (g.Width + 7) / 8;
      g.Bits.resize(static_cast<size_t>(g.Pitch) * g.Rows);
      for (int32_t y = 0; y < g.Rows; ++y) {
        const uint8_t* src = bm.pitch >= 0
                                 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                 : bm.buffer + static_cast<ptrdiff_t>(g.Rows - 1 - y) * -bm.pitch;
        std::memcpy(&g.Bits[static_cast<size_t>(y) * g.Pitch], src, g.Pitch);
      }
      glyphs.push_back(std::move(g));
    }
    pen += RoundPixels(slot->advance.x);
    if (pen > 0x7FFFFFFF / 2) throw std::runtime_error("Text too wide");
  }

  spec.TextWidth = static_cast<int32_t>(pen);
  spec.TextHeight = ascent + descent;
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
  // Outside a monitor frame the allocation reports by its code.
  if (MemAlloc(bits, bitsSize) != 0 || !bits) throw std::runtime_error("Out of memory");
  std::memset(bits, 0, static_cast<size_t>(bitsSize));

  for (const QGlyphImage& g : glyphs) {
    for (int32_t y = 0; y < g.Rows; ++y) {
      const int32_t ty = ascent - g.Top + y;
      if (ty < 0 || ty >= textHeight) continue;
      const uint8_t* src = &g.Bits[static_cast<size_t>(y) * g.Pitch];
      for (int32_t x = 0; x < g.Width; ++x) {
        if (!(src[x >> 3] & (0x80 >> (x & 7)))) continue;
        const int32_t tx = g.X + x;
        if (tx < 0 || tx >= bitmapWidth) continue;
        bits[static_cast<size_t>(ty) * rowBytes + (tx >> 3)] |=
            static_cast<uint8_t>(0x80 >> (tx & 7));
      }
    }
  }

  // Underline and strike-out run across the whole measured text.
  auto stroke = [&](FT_Long positionUnits, FT_Long thicknessUnits) {
    int32_t thickness = RoundPixels(FT_MulFix(thicknessUnits, yScale));
    if (thickness < 1) thickness = 1;
    const int32_t centre = ascent - RoundPixels(FT_MulFix(positionUnits, yScale));
    int32_t top = centre - thickness / 2;
    if (top + thickness > textHeight) top = textHeight - thickness;
    if (top < 0) top = 0;
    for (int32_t y = top; y < top + thickness && y < textHeight; ++y)
      SetBitSpan(bits, rowBytes, y, 0, textWidth);
  };
  if (HasBits(spec.Style, fsUnderline)) {
    FT_Long thickness =
        face->underline_thickness > 0 ? face->underline_thickness : face->units_per_EM / 20;
    stroke(face->underline_position != 0 ? face->underline_position
                                         : -static_cast<FT_Long>(descentUnits) / 2,
           thickness);
  }
  if (HasBits(spec.Style, fsStrikeOut)) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    FT_Long position = ascentUnits / 3, thickness = face->units_per_EM / 20;
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      position = os2->yStrikeoutPosition;
      thickness = os2->yStrikeoutSize;
    }
    stroke(position, thickness);
  }

  RasterFromMonoBits(raster, bitmapWidth, textWidth, spec, bits, 1, textHeight);
  FontSpecApplyPalette(raster, spec);
  raster.ResolutionX = 0;
  raster.ResolutionY = 0;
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
