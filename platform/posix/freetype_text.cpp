#include "platform/posix/freetype_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/no_display.h"
#include "platform/strings.h"

namespace lumivale {

namespace {

struct QFaceEntry {
  FT_Face Face = nullptr;
  bool SynthBold = false;   // the matched face is lighter than bold
  bool SynthItalic = false; // the matched face is upright
};

struct QRasteriser {
  FT_Library Library = nullptr;
  std::map<std::string, QFaceEntry> Faces;
  // For a face and a character it lacks: the face that draws it instead,
  // nullptr when none does.
  std::map<std::pair<const QFaceEntry*, uint32_t>, const QFaceEntry*> Fallbacks;

  ~QRasteriser() {
    for (auto& [key, entry] : Faces) FT_Done_Face(entry.Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

// Faces stay open for the whole run: the slideshow renders the same caption
// face again and again, and opening a face costs far more than drawing.
// Null when the rasteriser cannot be started.
QRasteriser* Rasteriser() {
  static QRasteriser rasteriser;
  if (!rasteriser.Library && FT_Init_FreeType(&rasteriser.Library) != 0) {
    rasteriser.Library = nullptr;
    return nullptr;
  }
  return &rasteriser;
}

// Opens the face Index of the font file Path, kept under Key, for a
// request of the given style.
const QFaceEntry* OpenFace(QRasteriser& r, const std::string& key, const std::string& path,
                           int index, bool bold, bool italic, std::string& failure) {
  QFaceEntry entry;
  if (FT_New_Face(r.Library, path.c_str(), index, &entry.Face) != 0) {
    failure = "Cannot open font " + path;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(entry.Face)) {
    FT_Done_Face(entry.Face);
    failure = "Font is not scalable: " + path;
    return nullptr;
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
  return &r.Faces.emplace(key, entry).first->second;
}

// A fontconfig request for a scalable face of Name in the style asked
// for, with the configuration's substitutions; nullptr when none can be made.
FcPattern* FacePattern(const std::string& name, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// The file and face index a match names; false when it names no file.
bool MatchFile(FcPattern* match, std::string& path, int& index) {
  FcChar8* file = nullptr;
  index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
  path = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  return !path.empty();
}

const QFaceEntry* FindFace(const std::string& name, bool bold, bool italic, std::string& failure) {
  QRasteriser* r = Rasteriser();
  if (!r) {
    failure = "The font rasteriser cannot be started";
    return nullptr;
  }
  const std::string key = name + (bold ? "|b" : "|-") + (italic ? "i" : "-");
  auto found = r->Faces.find(key);
  if (found != r->Faces.end()) return &found->second;

  FcPattern* pattern = FacePattern(name, bold, italic);
  if (!pattern) {
    failure = "Font lookup failed";
    return nullptr;
  }
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) {
    failure = "No font matches " + name;
    return nullptr;
  }
  std::string path;
  int index = 0;
  const bool named = MatchFile(match, path, index);
  FcPatternDestroy(match);
  if (!named) {
    failure = "No font file for " + name;
    return nullptr;
  }
  return OpenFace(*r, key, path, index, bold, italic, failure);
}

// The face that draws Character for a line in Primary (found for Name in
// its style), which lacks it: the first of fontconfig's faces for the
// same request, in its order of preference, that has the character;
// nullptr when no installed face has it.
const QFaceEntry* FallbackFace(const QFaceEntry* primary, const QTextFace& face,
                               uint32_t character) {
  QRasteriser* r = Rasteriser();
  if (!r) return nullptr;
  const auto key = std::make_pair(primary, character);
  auto known = r->Fallbacks.find(key);
  if (known != r->Fallbacks.end()) return known->second;
  const QFaceEntry* fallback = nullptr;
  FcPattern* pattern = FacePattern(face.Name, face.Bold, face.Italic);
  FcCharSet* wanted = FcCharSetCreate();
  if (pattern && wanted && FcCharSetAddChar(wanted, character)) {
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    for (int i = 0; fonts && i < fonts->nfont && !fallback; ++i) {
      FcCharSet* has = nullptr;
      if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
          !FcCharSetHasChar(has, character))
        continue;
      std::string path;
      int index = 0;
      if (!MatchFile(fonts->fonts[i], path, index)) continue;
      const std::string faceKey = "file|" + path + "|" + std::to_string(index) +
                                  (face.Bold ? "|b" : "|-") + (face.Italic ? "i" : "-");
      auto open = r->Faces.find(faceKey);
      std::string failure;
      const QFaceEntry* entry = open != r->Faces.end() ? &open->second
                                                       : OpenFace(*r, faceKey, path, index,
                                                                  face.Bold, face.Italic, failure);
      if (entry && FT_Get_Char_Index(entry->Face, character) != 0) fallback = entry;
    }
    if (fonts) FcFontSetDestroy(fonts);
  }
  if (wanted) FcCharSetDestroy(wanted);
  if (pattern) FcPatternDestroy(pattern);
  r->Fallbacks[key] = fallback;
  return fallback;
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

// Text that is not UTF-8 is single-byte in the Western code page of the desktop's default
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

// One rendered glyph kept until it is painted.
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

bool SameFace(const QTextFace& a, const QTextFace& b) {
  return a.Name == b.Name && a.Height == b.Height && a.Bold == b.Bold && a.Italic == b.Italic &&
         a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.Utf8 == b.Utf8;
}

} // namespace

// One line of text laid out in a face: its glyphs at their places and the
// metrics of the face at the requested size.
struct QFreeTypeLine {
  QTextFace Face;
  std::string Text;
  const QFaceEntry* Entry = nullptr;
  FT_Long AscentUnits = 0, DescentUnits = 0;
  FT_Fixed YScale = 0;
  FT_Size_RequestRec Request{}; // the primary face's size, for its fallbacks too
  int32_t Ascent = 0, Descent = 0;
  int32_t Width = 0;
  std::vector<QGlyphImage> Glyphs;
};

namespace {

// Sizes the face so that a positive height is the cell height (ascent and
// descent of the face cover exactly that many pixels) and a negative one
// the em height.
bool SizeFace(QFreeTypeLine& line, std::string& failure) {
  FT_Face face = line.Entry->Face;
  CellMetrics(face, line.AscentUnits, line.DescentUnits);
  const int32_t height = line.Face.Height;
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  if (height > 0) {
    request.height =
        static_cast<FT_Long>(std::lround(static_cast<double>(height) * 64.0 * face->units_per_EM /
                                         (line.AscentUnits + line.DescentUnits)));
  } else {
    request.height = static_cast<FT_Long>(-static_cast<int64_t>(height)) * 64;
  }
  if (request.height < 64) request.height = 64;
  line.Request = request;
  if (FT_Request_Size(face, &request) != 0) {
    failure = "Cannot size the font";
    return false;
  }
  line.YScale = face->size->metrics.y_scale;
  line.Ascent = RoundPixels(FT_MulFix(line.AscentUnits, line.YScale));
  line.Descent = RoundPixels(FT_MulFix(line.DescentUnits, line.YScale));
  return true;
}

// The characters of Text: UTF-8 code points, or single bytes of the
// Western code page.
std::vector<uint32_t> Characters(const std::string& text, bool utf8) {
  std::vector<uint32_t> characters;
  characters.reserve(text.size());
  if (utf8)
    for (size_t i = 0; i < text.size();) characters.push_back(Utf8Next(text, i));
  else
    for (unsigned char c : text) characters.push_back(AnsiToUnicode(c));
  return characters;
}

// Renders the glyphs one after another at whole-pixel advances, without
// kerning, as the desktop's text output does; the pen's end is the width.
// A UTF-8 character the face lacks comes from a fallback face at the same
// em size on the same baseline, or else is the face's missing-glyph shape.
bool RenderGlyphs(QFreeTypeLine& line, std::string& failure) {
  const std::vector<uint32_t> characters = Characters(line.Text, line.Face.Utf8);
  line.Glyphs.reserve(characters.size());
  int64_t pen = 0;
  for (uint32_t c : characters) {
    const QFaceEntry* entry = line.Entry;
    FT_UInt glyphIndex = FT_Get_Char_Index(entry->Face, c);
    if (glyphIndex == 0 && line.Face.Utf8 && c >= 0x20) {
      const QFaceEntry* fallback = FallbackFace(line.Entry, line.Face, c);
      FT_Size_RequestRec request = line.Request;
      if (fallback && FT_Request_Size(fallback->Face, &request) == 0) {
        entry = fallback;
        glyphIndex = FT_Get_Char_Index(entry->Face, c);
      }
    }
    FT_Face face = entry->Face;
    const FT_Int32 loadFlags =
        FT_LOAD_TARGET_MONO | ((entry->SynthBold || entry->SynthItalic) ? FT_LOAD_NO_BITMAP : 0);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (entry->SynthItalic) FT_GlyphSlot_Oblique(slot);
    if (entry->SynthBold) FT_GlyphSlot_Embolden(slot);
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
      line.Glyphs.push_back(std::move(g));
    }
    pen += RoundPixels(slot->advance.x);
    if (pen > 0x7FFFFFFF / 2) {
      failure = "Text too wide";
      return false;
    }
  }
  line.Width = static_cast<int32_t>(pen);
  return true;
}

void PaintGlyphs(const QFreeTypeLine& line, uint8_t* rows, int32_t rowBytes, int32_t height) {
  const int32_t bitmapWidth = 8 * rowBytes;
  for (const QGlyphImage& g : line.Glyphs) {
    for (int32_t y = 0; y < g.Rows; ++y) {
      const int32_t ty = line.Ascent - g.Top + y;
      if (ty < 0 || ty >= height) continue;
      const uint8_t* src = &g.Bits[static_cast<size_t>(y) * g.Pitch];
      for (int32_t x = 0; x < g.Width; ++x) {
        if (!(src[x >> 3] & (0x80 >> (x & 7)))) continue;
        const int32_t tx = g.X + x;
        if (tx < 0 || tx >= bitmapWidth) continue;
        rows[static_cast<size_t>(ty) * rowBytes + (tx >> 3)] |=
            static_cast<uint8_t>(0x80 >> (tx & 7));
      }
    }
  }
}

// Underline and strike-out run across the whole measured text.
void PaintStrokes(const QFreeTypeLine& line, uint8_t* rows, int32_t rowBytes, int32_t height) {
  FT_Face face = line.Entry->Face;
  const int32_t width = std::min(line.Width, 8 * rowBytes);
  auto stroke = [&](FT_Long positionUnits, FT_Long thicknessUnits) {
    int32_t thickness = RoundPixels(FT_MulFix(thicknessUnits, line.YScale));
    if (thickness < 1) thickness = 1;
    const int32_t centre = line.Ascent - RoundPixels(FT_MulFix(positionUnits, line.YScale));
    int32_t top = centre - thickness / 2;
    if (top + thickness > height) top = height - thickness;
    if (top < 0) top = 0;
    for (int32_t y = top; y < top + thickness && y < height; ++y)
      SetBitSpan(rows, rowBytes, y, 0, width);
  };
  if (line.Face.Underline) {
    FT_Long thickness =
        face->underline_thickness > 0 ? face->underline_thickness : face->units_per_EM / 20;
    stroke(face->underline_position != 0 ? face->underline_position
                                         : -static_cast<FT_Long>(line.DescentUnits) / 2,
           thickness);
  }
  if (line.Face.StrikeOut) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    FT_Long position = line.AscentUnits / 3, thickness = face->units_per_EM / 20;
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      position = os2->yStrikeoutPosition;
      thickness = os2->yStrikeoutSize;
    }
    stroke(position, thickness);
  }
}

} // namespace

QFreeTypeText::QFreeTypeText() = default;
QFreeTypeText::~QFreeTypeText() = default;

QSize QFreeTypeText::TextExtent(const QFont& font, const std::string& text) {
  return NoDisplayTextExtent(font, text);
}

bool QFreeTypeText::MeasureTextLine(const QTextFace& face, const std::string& text, QSize& size,
                                    std::string& failure) {
  FLast.reset();
  auto line = std::make_unique<QFreeTypeLine>();
  line->Face = face;
  line->Text = text;
  line->Entry = FindFace(face.Name, face.Bold, face.Italic, failure);
  if (!line->Entry || !SizeFace(*line, failure) || !RenderGlyphs(*line, failure)) return false;
  size = QSize{line->Width, line->Ascent + line->Descent};
  FLast = std::move(line);
  return true;
}

bool QFreeTypeText::PaintTextLine(const QTextFace& face, const std::string& text, uint8_t* rows,
                                  int32_t rowBytes, int32_t height, std::string& failure) {
  if (!FLast || !SameFace(FLast->Face, face) || FLast->Text != text) {
    QSize size;
    if (!MeasureTextLine(face, text, size, failure)) return false;
  }
  std::unique_ptr<QFreeTypeLine> line = std::move(FLast);
  PaintGlyphs(*line, rows, rowBytes, height);
  PaintStrokes(*line, rows, rowBytes, height);
  return true;
}

} // namespace lumivale
