#include "input/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "platform/desktop/headless/host_services.h"

namespace lumivale {
namespace {

TEST(MonoBits, RowsExpandToOneBytePerPixelAndSkipTheirPadding) {
  // Two rows of a 64-pixel-wide bitmap holding a 33-pixel text: each row
  // uses 5 bytes of pixels and skips the remaining 3.
  const uint8_t source[16] = {0x80, 0x00, 0x00, 0x01, 0x80, 0xEE, 0xEE, 0xEE,
                              0x7F, 0xFF, 0xFF, 0xFE, 0x7F, 0x11, 0x11, 0x11};
  uint8_t dest[2 * 33 + 1];
  std::memset(dest, 0xCC, sizeof dest);
  MonoBitsToBytes(9, 7, 2, 33, 64, dest, source);
  for (int x = 0; x < 33; ++x) {
    const bool first = x == 0 || x == 31 || x == 32;
    EXPECT_EQ(dest[x], first ? 7 : 9) << x;
    EXPECT_EQ(dest[33 + x], first ? 9 : 7) << x;
  }
  EXPECT_EQ(dest[66], 0xCC); // nothing past the last row
}

TEST(MonoBits, NothingIsWrittenForZeroWidthOrRows) {
  const uint8_t source[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t dest[4] = {1, 2, 3, 4};
  MonoBitsToBytes(0, 255, 0, 32, 32, dest, source);
  MonoBitsToBytes(0, 255, 1, 0, 32, dest, source);
  EXPECT_EQ(dest[0], 1);
  EXPECT_EQ(dest[3], 4);
}

TEST(MonoBits, RasterFromMonoBitsConvertsOnlyOneBitSources) {
  const uint8_t bits[8] = {0xA0, 0, 0, 0, 0x50, 0, 0, 0};
  QFontSpec spec;
  FontSpecInit(spec);
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  RasterFromMonoBits(r, 32, 4, spec, bits, 1, 2);
  ASSERT_EQ(r.Width, 4);
  ASSERT_EQ(r.Height, 2);
  ASSERT_EQ(r.BitsPerPixel, 8);
  const uint8_t expected[8] = {1, 0, 1, 0, 0, 1, 0, 1};
  EXPECT_EQ(std::memcmp(r.Pixels, expected, 8), 0);
  std::memset(r.Pixels, 0x42, 8);
  RasterFromMonoBits(r, 32, 4, spec, bits, 8, 2);
  EXPECT_EQ(r.Pixels[0], 0x42); // allocated, not converted
}

TEST(FontSpec, DefaultsAndPaletteColours) {
  QFontSpec spec;
  spec.TextWidth = 5;
  FontSpecInit(spec);
  EXPECT_EQ(spec.Name, "Arial");
  EXPECT_EQ(spec.Height, 16);
  EXPECT_EQ(spec.Style, 0);
  EXPECT_EQ(spec.CharSet, 1);
  EXPECT_EQ(spec.BackIndex, 0);
  EXPECT_EQ(spec.TextIndex, 1);
  EXPECT_EQ(spec.ThirdIndex, 2);
  EXPECT_EQ(spec.TextColor, 0x000000u);
  EXPECT_EQ(spec.BackColor, 0xFFFFFFu);
  EXPECT_EQ(spec.ThirdColor, 0x808080u);
  EXPECT_EQ(spec.Reserved4, -1);
  EXPECT_EQ(spec.TextWidth, 0);

  uint8_t palette[768] = {};
  PaletteSetColor(palette, 3, 0x00CCBBAA); // $00BBGGRR: red AA, green BB, blue CC
  EXPECT_EQ(palette[9], 0xCC);
  EXPECT_EQ(palette[10], 0xBB);
  EXPECT_EQ(palette[11], 0xAA);
  PaletteSetColor(palette, 256, 0xFFFFFF); // outside the palette: ignored
  PaletteSetColor(palette, -1, 0xFFFFFF);

  // Equal indices: the later write (third colour) wins.
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  spec.BackIndex = spec.TextIndex = spec.ThirdIndex = 7;
  spec.ThirdColor = 0x00010203;
  FontSpecApplyPalette(r, spec);
  EXPECT_EQ(r.Palette[21], 0x01);
  EXPECT_EQ(r.Palette[22], 0x02);
  EXPECT_EQ(r.Palette[23], 0x03);
}

int CountValue(const QRaster& r, uint8_t v) {
  int n = 0;
  for (int32_t i = 0; i < r.Size; ++i) n += r.Pixels[i] == v;
  return n;
}

// True when row Y is text pixels all the way across.
bool FullRow(const QRaster& r, int32_t y, uint8_t text) {
  for (int32_t x = 0; x < r.Width; ++x)
    if (r.Pixels[y * r.Width + x] != text) return false;
  return true;
}

TEST(RenderText, DefaultsGiveTwoValuesAndTheWhiteBlackGreyPalette) {
  QFontSpec spec;
  FontSpecInit(spec);
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  RenderText(r, "Hi", spec);
  ASSERT_NE(r.Pixels, nullptr);
  EXPECT_EQ(r.BitsPerPixel, 8);
  EXPECT_EQ(r.Width, spec.TextWidth);
  EXPECT_EQ(r.Height, spec.TextHeight);
  EXPECT_EQ(spec.TextHeight, 16); // the cell height asked for
  EXPECT_GT(spec.TextWidth, 8);
  EXPECT_LT(spec.TextWidth, 24);
  const int text = CountValue(r, 1), back = CountValue(r, 0);
  EXPECT_GT(text, 10);
  EXPECT_GT(back, text);
  EXPECT_EQ(text + back, r.Size);
  const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, grey[3] = {128, 128, 128};
  EXPECT_EQ(std::memcmp(&r.Palette[0], white, 3), 0);
  EXPECT_EQ(std::memcmp(&r.Palette[3], black, 3), 0);
  EXPECT_EQ(std::memcmp(&r.Palette[6], grey, 3), 0);
  EXPECT_EQ(r.ResolutionX, 0);
  EXPECT_EQ(r.ResolutionY, 0);
}

TEST(RenderText, ArialIsDrawnWithTheMetricCompatibleFace) {
  QFontSpec a, b;
  FontSpecInit(a);
  FontSpecInit(b);
  a.Height = b.Height = 48;
  b.Name = "Liberation Sans";
  QScratchRaster arial, liberation;
  QRaster &ra = arial.raster, &rb = liberation.raster;
  RenderText(ra, "Lumivale 48", a);
  RenderText(rb, "Lumivale 48", b);
  EXPECT_EQ(a.TextHeight, 48);
  ASSERT_EQ(ra.Size, rb.Size);
  EXPECT_EQ(std::memcmp(ra.Pixels, rb.Pixels, ra.Size), 0);
}

TEST(RenderText, CaptionValuesAreTheOnlyValues) {
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Height = 48;
  spec.BackIndex = 255;
  spec.TextIndex = 150;
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  RenderText(r, "www.lumivale.example", spec);
  std::set<uint8_t> values(r.Pixels, r.Pixels + r.Size);
  EXPECT_EQ(values, (std::set<uint8_t>{150, 255}));
}

TEST(RenderText, EmptyTextChangesNothing) {
  QFontSpec spec;
  FontSpecInit(spec);
  spec.TextWidth = 11;
  spec.TextHeight = 12;
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  r.Palette[0] = 0x5A;
  RenderText(r, "", spec);
  EXPECT_EQ(r.Pixels, nullptr);
  EXPECT_EQ(r.Palette[0], 0x5A);
  EXPECT_EQ(spec.TextWidth, 11);
  EXPECT_EQ(spec.TextHeight, 12);
}

TEST(RenderText, StyleBitsChangeTheGlyphs) {
  const std::string text = "Hillo";
  for (const char* face : {"Arial", "DejaVu Math TeX Gyre"}) {
    // The second family has neither bold nor italic: both are synthesised.
    SCOPED_TRACE(face);
    QFontSpec plain;
    FontSpecInit(plain);
    plain.Name = face;
    plain.Height = 64;
    QScratchRaster baseScratch;
    QRaster& base = baseScratch.raster;
    RenderText(base, text, plain);
    ASSERT_NE(base.Pixels, nullptr);
    const int baseInk = CountValue(base, 1);
    // "Hillo" has no descenders: the last inked row of the H's stem, the
    // first inked column, is the baseline (the o may reach a row below it).
    int32_t inkTop = -1, inkBottom = -1, stem = -1;
    for (int32_t x = 0; x < base.Width && stem < 0; ++x)
      for (int32_t y = 0; y < base.Height; ++y)
        if (base.Pixels[y * base.Width + x] == 1) stem = x;
    for (int32_t y = 0; y < base.Height; ++y)
      for (int32_t x = 0; x < base.Width; ++x)
        if (base.Pixels[y * base.Width + x] == 1) {
          if (inkTop < 0) inkTop = y;
          if (x == stem) inkBottom = y;
        }
    for (int32_t y = 0; y < base.Height; ++y) EXPECT_FALSE(FullRow(base, y, 1)) << y;

    for (int32_t style : {fsBold, fsItalic, fsBold | fsItalic}) {
      QFontSpec s = plain;
      s.Style = style;
      QScratchRaster scratch;
      QRaster& r = scratch.raster;
      RenderText(r, text, s);
      ASSERT_NE(r.Pixels, nullptr) << style;
      EXPECT_EQ(r.Height, base.Height);
      if (style & fsBold) {
        EXPECT_GT(CountValue(r, 1), baseInk * 11 / 10) << style;
      }
      if (style == fsItalic) {
        // Slanted, not thickened: about the same ink in other places.
        EXPECT_NEAR(CountValue(r, 1), baseInk, baseInk / 5);
        const bool same = r.Size == base.Size && std::memcmp(r.Pixels, base.Pixels, r.Size) == 0;
        EXPECT_FALSE(same);
      }
    }

    // Underline runs below the baseline, strike-out through the middle,
    // each across the whole text.
    for (int32_t style : {fsUnderline, fsStrikeOut}) {
      QFontSpec s = plain;
      s.Style = style;
      QScratchRaster scratch;
      QRaster& r = scratch.raster;
      RenderText(r, text, s);
      ASSERT_EQ(r.Width, base.Width);
      int full = -1;
      for (int32_t y = 0; y < r.Height && full < 0; ++y)
        if (FullRow(r, y, 1)) full = y;
      ASSERT_GE(full, 0) << style;
      if (style == fsUnderline) {
        EXPECT_GT(full, inkBottom);
      } else {
        EXPECT_GT(full, inkTop + 2);
        EXPECT_LT(full, inkBottom - 2);
      }
    }
  }
}

TEST(RenderText, HighBytesAreWesternCodePageCharacters) {
  // 0x80 is the euro sign in the desktop's Western code page; 0x81 is left
  // undefined there and draws as the face's missing-character box.
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Height = 32;
  QScratchRaster euroScratch, undefinedScratch;
  QRaster &euro = euroScratch.raster, &undefined = undefinedScratch.raster;
  RenderText(euro, std::string(1, '\x80'), spec);
  RenderText(undefined, std::string(1, '\x81'), spec);
  ASSERT_NE(euro.Pixels, nullptr);
  ASSERT_NE(undefined.Pixels, nullptr);
  const bool same =
      euro.Size == undefined.Size && std::memcmp(euro.Pixels, undefined.Pixels, euro.Size) == 0;
  EXPECT_FALSE(same);
  EXPECT_GT(CountValue(euro, 1), 20);
}

TEST(RenderText, Utf8TextDrawsTheLettersOfEveryScriptTheFontsHave) {
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Height = 32;
  auto render = [&](const std::string& text, bool utf8) {
    QFontSpec s = spec;
    s.Utf8 = utf8;
    QScratchRaster scratch;
    RenderText(scratch.raster, text, s);
    const QRaster& r = scratch.raster;
    std::vector<uint8_t> pixels(r.Pixels, r.Pixels + r.Size);
    pixels.push_back(uint8_t(r.Width));
    return pixels;
  };
  // The two bytes of a UTF-8 é are the one of the Western code page.
  EXPECT_EQ(render("caf\xc3\xa9", true), render("caf\xe9", false));
  // Cyrillic and Greek letters each draw a glyph of their own. The face
  // that "Arial" finds has no Georgian: FreeType draws it from another face
  // that has it; GDI leaves it to the system's font linking, which covers
  // the East Asian scripts only.
  std::vector<std::string> letters = {"\xd0\x96", "\xce\xa9"};
#ifndef _WIN32
  letters.push_back("\xe1\x83\x90");
#endif
  std::set<std::vector<uint8_t>> shapes;
  for (const std::string& letter : letters) {
    const std::vector<uint8_t> shape = render(letter, true);
    EXPECT_GT(std::count(shape.begin(), shape.end() - 1, 1), 20) << letter;
    shapes.insert(shape);
  }
  EXPECT_EQ(shapes.size(), letters.size());
  // Characters that no installed face has all draw the face's missing-glyph
  // shape, which is none of the letters.
  const std::vector<uint8_t> missing = render("\xee\x80\x80", true); // U+E000
  EXPECT_EQ(render("\xee\x80\x81", true), missing);
  EXPECT_EQ(shapes.count(missing), 0u);
}

TEST(RenderText, AnUnknownFaceStillRendersWithTheFallback) {
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Name = std::string(80, 'Q'); // longer than a face name may be
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  RenderText(r, "Hi", spec);
  EXPECT_NE(r.Pixels, nullptr);
  EXPECT_EQ(spec.TextHeight, 16);
}

// A text service that fails at the measuring or at the painting step, as a
// face that cannot be had or a rasteriser that gives up would.
class QFailingText : public QHostText {
public:
  bool FailMeasure = false;
  bool MeasureTextLine(const QTextFace& face, const std::string& text, QSize& size,
                       std::string& failure) override {
    if (!FailMeasure) return QHostText::MeasureTextLine(face, text, size, failure);
    failure = "No font matches " + face.Name;
    return false;
  }
  bool PaintTextLine(const QTextFace&, const std::string&, uint8_t*, int32_t, int32_t,
                     std::string& failure) override {
    failure = "The glyphs could not be drawn";
    return false;
  }
};

TEST(RenderText, ARasteriserFailureRaisesInsideAndLeavesNothingBehind) {
  for (bool failMeasure : {true, false}) {
    SCOPED_TRACE(failMeasure);
    QFailingText failing;
    failing.FailMeasure = failMeasure;
    QUseHost use({.Text = &failing});
    QFontSpec spec;
    FontSpecInit(spec);
    spec.TextWidth = 11;
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    const int32_t blocks = MemBlockCount();
    RenderText(r, "Hi", spec); // reports nothing to its caller
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(MemBlockCount(), blocks);
    EXPECT_EQ(MonLastError.Category, ecText);
    EXPECT_EQ(MonLastError.Text,
              failMeasure ? "No font matches Arial" : "The glyphs could not be drawn");
    // A measured text keeps its size; one that could not be measured keeps the old one.
    EXPECT_EQ(spec.TextWidth == 11, failMeasure);
  }
}

} // namespace
} // namespace lumivale
