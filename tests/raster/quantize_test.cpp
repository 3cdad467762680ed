#include "raster/quantize.h"

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "helpers.h"

namespace lumivale {
namespace {

using test::Img;
using test::V;

// Palette entry I as (R, G, B).
std::vector<uint8_t> Entry(const QRaster& r, int i) {
  return V({r.Palette[3 * i + 2], r.Palette[3 * i + 1], r.Palette[3 * i]});
}

void SetPixel(Img& img, int x, int y, int r, int g, int b) {
  uint8_t* p = img.at(x, y);
  p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
}

TEST(Quantize, RedAndWhiteUseTheCellPalette) {
  Img src(4, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if ((x + y) % 2)
        SetPixel(src, x, y, 255, 0, 0);
      else
        SetPixel(src, x, y, 255, 255, 255);
  Img dst;
  const int32_t blocks = MemBlockCount();
  PaletteOptimize(src.r, dst.r, 0);
  EXPECT_EQ(MemBlockCount(), blocks + 1); // only the destination's pixels
  EXPECT_EQ(QuantArea(), nullptr);
  EXPECT_EQ(dst.r.BitsPerPixel, 8);
  EXPECT_EQ(Entry(dst.r, 0), V({252, 0, 0}));
  EXPECT_EQ(Entry(dst.r, 1), V({252, 252, 252}));
  for (int i = 2; i < 256; ++i) ASSERT_EQ(Entry(dst.r, i), V({255, 255, 255}));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(*dst.at(x, y), (x + y) % 2 ? 0 : 1);
}

TEST(Quantize, DarkestEntryMovesFirst) {
  Img src(4, 4, 24);
  for (int i = 0; i < 16; ++i)
    if (i % 3)
      SetPixel(src, i % 4, i / 4, 255, 0, 0);
    else
      SetPixel(src, i % 4, i / 4, 0, 0, 40);
  Img dst;
  PaletteOptimize(src.r, dst.r, 0);
  EXPECT_EQ(Entry(dst.r, 0), V({0, 0, 40}));
  EXPECT_EQ(Entry(dst.r, 1), V({252, 0, 0}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.r.Pixels[i], i % 3 ? 1 : 0);
}

// A picture with one pixel per listed cell colour (R, G, B multiples of 4).
struct Cells {
  std::vector<std::array<int, 3>> colours;
};

void Fill(Img& img, const std::vector<std::array<int, 3>>& colours) {
  for (size_t i = 0; i < size_t(img.r.Width) * img.r.Height; ++i) {
    const auto& c = colours[i % colours.size()];
    SetPixel(img, int(i % img.r.Width), int(i / img.r.Width), c[0], c[1], c[2]);
  }
}

TEST(Quantize, TwoHundredFiftySixCellsUseCellsAndOneMoreSplitsInto256Boxes) {
  std::vector<std::array<int, 3>> colours;
  for (int i = 0; i < 257; ++i) colours.push_back({4 * (i % 64), 4 * (i / 64) * 9, 0});
  for (int n : {256, 257}) {
    Img src(n, 1, 24);
    Fill(src, std::vector<std::array<int, 3>>(colours.begin(), colours.begin() + n));
    QuantReset();
    QuantHistogram(src.r);
    QuantBuildPalette(256);
    EXPECT_EQ(QuantArea()->Occupied, n);
    if (n == 256) {
      // Every used cell is its own entry, in cell order.
      EXPECT_EQ(QuantArea()->Palette[3 * 5 + 2], 20);
    } else {
      EXPECT_EQ(QuantArea()->BoxCount, 256);
    }
    QuantRelease();
  }
}

TEST(Quantize, BoxColoursBelowFourBecomeZero) {
  // 255 cells far apart on a 9-cell grid, and one pair of neighbouring red
  // cells (1 pixel at red 0, 3 at red 4) which is the box left unsplit: its
  // red mean is 0.75 cells, 3 colour units, which the level table makes 0.
  std::vector<std::array<int, 3>> colours;
  for (int i = 1; i <= 255; ++i)
    colours.push_back({4 * 9 * (i % 7), 4 * 9 * ((i / 7) % 7), 4 * 9 * (i / 49)});
  Img src(259, 1, 24);
  Fill(src, colours);
  SetPixel(src, 255, 0, 0, 0, 0);
  for (int x = 256; x < 259; ++x) SetPixel(src, x, 0, 4, 0, 0);
  Img dst;
  QuantReset();
  QuantHistogram(src.r);
  QuantBuildPalette(256);
  EXPECT_EQ(QuantArea()->BoxCount, 256);
  EXPECT_EQ(QuantArea()->Levels[3], 0);
  EXPECT_EQ(QuantArea()->Levels[4], 4);
  QuantMapPixels(src.r, dst.r, 0);
  QuantRelease();
  EXPECT_EQ(Entry(dst.r, 0), V({0, 0, 0}));
  for (int x = 255; x < 259; ++x) EXPECT_EQ(*dst.at(x, 0), 0);
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_LE(dst.r.Palette[3 * i + k], 252);
}

TEST(Quantize, ASmoothManyColouredPictureStaysClose) {
  // Two crossing gradients and a third channel rising along the diagonal
  // touch a few thousand cells; every mode must stay close to the picture.
  Img src(96, 96, 24);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x)
      SetPixel(src, x, y, x * 255 / 95, y * 255 / 95, (x + y) * 255 / 190);
  for (int mode : {0, 1, 2}) {
    Img copy;
    RasterCopy(src.r, copy.r);
    Img dst;
    PaletteOptimize(copy.r, dst.r, mode);
    double sum = 0;
    for (int i = 0; i < 96 * 96; ++i) {
      const uint8_t* p = src.r.Pixels + 3 * i;
      const uint8_t* e = dst.r.Palette + 3 * dst.r.Pixels[i];
      for (int k = 0; k < 3; ++k) sum += (p[k] - e[k]) * (p[k] - e[k]);
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (sum / (3 * 96 * 96)));
    EXPECT_GT(psnr, mode == 0 ? 32 : 30) << mode;
  }
}

TEST(Quantize, SmallPicturesAreMappedNearestWhateverTheMode) {
  Img src(3, 100, 24);
  src.pattern(11);
  Img nearest;
  PaletteOptimize(src.r, nearest.r, 0);
  for (int mode : {1, 2}) {
    Img copy;
    RasterCopy(src.r, copy.r);
    Img dst;
    PaletteOptimize(copy.r, dst.r, mode);
    EXPECT_EQ(dst.bytes(), nearest.bytes()) << mode;
    EXPECT_EQ(copy.bytes(), src.bytes()) << mode;
  }
}

TEST(Quantize, OnlyDiffusionChangesTheSource) {
  Img src(32, 32, 24);
  src.pattern(5);
  for (int mode : {0, 1, 2}) {
    Img copy;
    RasterCopy(src.r, copy.r);
    Img dst;
    PaletteOptimize(copy.r, dst.r, mode);
    if (mode == 2)
      EXPECT_NE(copy.bytes(), src.bytes());
    else
      EXPECT_EQ(copy.bytes(), src.bytes()) << mode;
  }
}

TEST(Quantize, DiffusionSkipsTheFirstPixelOfEvenRowsOnly) {
  // Every pixel (3, 3, 3): one cell, palette entry 0 black, error 3 per
  // channel. The pixels' final bytes show which errors were passed on.
  Img src(4, 4, 24);
  for (int i = 0; i < 48; ++i) src.r.Pixels[i] = 3;
  Img dst;
  PaletteOptimize(src.r, dst.r, 2);
  EXPECT_EQ(*src.at(0, 0), 3);
  // (1, 0) would get 3 + T7(3) = 4 if (0, 0) passed its error on.
  EXPECT_EQ(*src.at(1, 0), 3);
  // (1, 1): 3 + T5(3) from above + T3(4) from above right + T7(4) from
  // (0, 1), which does pass its error on: 3 + 1 + 1 + 2.
  EXPECT_EQ(*src.at(0, 1), 4);
  EXPECT_EQ(*src.at(1, 1), 7);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.r.Pixels[i], 0);
}

TEST(Quantize, OrderedDitherMixesTheTwoNearestEntries) {
  // A hand-made work area with two entries, black and grey 100, and a flat
  // picture of grey 50 that lies halfway: about half the pixels go to each.
  Img src(128, 128, 24);
  for (int i = 0; i < 128 * 128 * 3; ++i) src.r.Pixels[i] = 50;
  for (int mode : {0, 1}) {
    QuantReset();
    QuantArea()->Requested = 2;
    std::memset(QuantArea()->Palette, 255, 768);
    std::memset(QuantArea()->Palette, 0, 3);
    std::memset(QuantArea()->Palette + 3, 100, 3);
    Img dst;
    QuantMapPixels(src.r, dst.r, mode);
    QuantRelease();
    int ones = 0;
    for (int i = 0; i < 128 * 128; ++i) ones += dst.r.Pixels[i];
    if (mode == 0)
      EXPECT_EQ(ones, 0);
    else {
      EXPECT_GT(ones, 6000);
      EXPECT_LT(ones, 10400);
    }
  }
}

TEST(Quantize, EightBitSourcesRemapTheirIndices) {
  Img src(4, 4, 8);
  for (int i = 0; i < 16; ++i) src.r.Pixels[i] = uint8_t(i % 3);
  // Entries 0 and 2 hold the same colour; entry 1 another.
  const uint8_t pal[9] = {10, 20, 30, 200, 100, 50, 10, 20, 30};
  std::memcpy(src.r.Palette, pal, 9);
  Img dst;
  PaletteOptimize(src.r, dst.r, 1);
  EXPECT_EQ(dst.r.Pixels[0], dst.r.Pixels[2]);
  EXPECT_NE(dst.r.Pixels[0], dst.r.Pixels[1]);
  EXPECT_EQ(Entry(dst.r, dst.r.Pixels[1]), V({48, 100, 200}));
}

TEST(Quantize, PackedSourcesMapLikeTheirWideningAndOddDepthsStayWhite) {
  Img src16(4, 4, 16), src15(4, 4, 15), wide(4, 4, 24);
  src16.pattern(3);
  for (int i = 0; i < 16; ++i) {
    uint16_t w16 = uint16_t(src16.r.Pixels[2 * i] | (src16.r.Pixels[2 * i + 1] << 8));
    const uint16_t w15 = uint16_t(((w16 >> 6) << 5) | (w16 & 31));
    src15.r.Pixels[2 * i] = uint8_t(w15), src15.r.Pixels[2 * i + 1] = uint8_t(w15 >> 8);
    w16 = uint16_t(w16 & ~0x20); // the green bit 15 bits cannot hold
    src16.r.Pixels[2 * i] = uint8_t(w16), src16.r.Pixels[2 * i + 1] = uint8_t(w16 >> 8);
    wide.r.Pixels[3 * i] = uint8_t((w16 & 31) << 3);
    wide.r.Pixels[3 * i + 1] = uint8_t(((w16 >> 5) & 63) << 2);
    wide.r.Pixels[3 * i + 2] = uint8_t((w16 >> 11) << 3);
  }
  Img a, b, c;
  PaletteOptimize(src16.r, a.r, 0);
  PaletteOptimize(src15.r, b.r, 0);
  PaletteOptimize(wide.r, c.r, 0);
  EXPECT_EQ(a.bytes(), c.bytes());
  EXPECT_EQ(b.bytes(), c.bytes());
  EXPECT_EQ(std::memcmp(a.r.Palette, c.r.Palette, 768), 0);

  Img odd(4, 4, 24);
  RasterSetFormat(odd.r, 4, 4, 12);
  Img d;
  PaletteOptimize(odd.r, d.r, 0);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(d.r.Palette[i], 255);
}

TEST(Quantize, NearestEntryWeightsAndTies) {
  uint8_t pal[9] = {0, 0, 10, 10, 0, 0, 0, 10, 0};      // red 10, blue 10, green 10
  EXPECT_EQ(NearestPaletteEntry(0, 0, 0, 3, pal), 1);   // blue weighs least
  EXPECT_EQ(NearestPaletteEntry(10, 0, 10, 2, pal), 0); // red 900 vs blue 121
  EXPECT_EQ(NearestPaletteEntry(0, 10, 0, 3, pal), 2);
  const uint8_t same[6] = {1, 2, 3, 1, 2, 3};
  EXPECT_EQ(NearestPaletteEntry(3, 2, 1, 2, same), 0);
  EXPECT_EQ(NearestPaletteEntry(255, 255, 255, 1, same), 0);
}

TEST(Quantize, DiffusionTableBands) {
  const DiffusionTable t(7);
  const std::map<int, int> want = {{0, 0},  {1, 0},  {2, 1},  {8, 4},  {19, 8}, {20, 0},
                                   {38, 4}, {39, 0}, {57, 2}, {58, 0}, {256, 0}};
  for (auto [e, c] : want) {
    EXPECT_EQ(t(e), c) << e;
    EXPECT_EQ(t(-e), -c) << e;
  }
  EXPECT_EQ(DiffusionTable(1)(8), 0); // 0.5 rounds to the even 0
  EXPECT_EQ(DiffusionTable(3)(8), 2); // 1.5 rounds to 2
}

TEST(Quantize, ThresholdMatrixLevelsCountsAndDispersion) {
  const auto& m = ThresholdMatrix();
  const std::vector<int> row0 = {0,   166, 93,  20,  69,  158, 28, 61,
                                 251, 93,  162, 206, 125, 190, 36, 130};
  const std::vector<int> row1 = {121, 231, 146, 219, 190, 138, 210, 109};
  for (size_t j = 0; j < row0.size(); ++j) EXPECT_EQ(m[0][j], row0[j]);
  for (size_t j = 0; j < row1.size(); ++j) EXPECT_EQ(m[1][j], row1[j]);
  std::map<int, int> counts;
  double horizontal = 0, vertical = 0;
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) {
      ++counts[m[i][j]];
      horizontal += std::abs(m[i][j] - m[i][(j + 1) % 128]);
      vertical += std::abs(m[i][j] - m[(i + 1) % 128][j]);
    }
  ASSERT_EQ(counts.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(counts[int(std::lround(i * 255.0 / 63))], 256) << i;
  EXPECT_NEAR(horizontal / 16384, 115, 20);
  EXPECT_NEAR(vertical / 16384, 115, 20);
  // No period shorter than 128 along either axis (a shorter one would divide
  // 128 and so also be a period of 64).
  bool rows64 = true, cols64 = true;
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) {
      rows64 = rows64 && m[i][j] == m[(i + 64) % 128][j];
      cols64 = cols64 && m[i][j] == m[i][(j + 64) % 128];
    }
  EXPECT_FALSE(rows64);
  EXPECT_FALSE(cols64);
}

} // namespace
} // namespace lumivale
