#include "raster/convert.h"

#include "helpers.h"

namespace lumivale {
namespace {

using test::ExpectFailure;
using test::Img;
using test::V;

// One pixel converted between two records; the result's bytes.
std::vector<uint8_t> Convert1(int bits, std::initializer_list<int> pixel, int to, int mode = 0) {
  Img src(1, 1, bits, pixel);
  Img dst;
  RasterConvert(src.r, dst.r, to, mode);
  EXPECT_EQ(dst.r.BitsPerPixel, to);
  return dst.bytes();
}

TEST(RasterConvert, TableOfDepthRules) {
  // 16-bit white, 15-bit white, a 32 -> 24 drop and a 24 -> 32 fill.
  EXPECT_EQ(Convert1(16, {0xFF, 0xFF}, 24), V({248, 252, 248}));
  EXPECT_EQ(Convert1(15, {0xFF, 0x7F}, 24), V({248, 248, 248}));
  EXPECT_EQ(Convert1(32, {1, 2, 3, 200}, 24), V({1, 2, 3}));
  EXPECT_EQ(Convert1(24, {1, 2, 3}, 32), V({1, 2, 3, 0}));
  EXPECT_EQ(Convert1(16, {0xFF, 0xFF}, 32), V({248, 252, 248, 0}));
  EXPECT_EQ(Convert1(15, {0xFF, 0x7F}, 32), V({248, 248, 248, 0}));
  // 24 -> 15 / 16 with blue 0x18, green 0x1C, red 0xF8: truncating packs.
  EXPECT_EQ(Convert1(24, {0x18, 0x1C, 0xF8}, 15), V({0x63, 0x7C})); // 11111 00011 00011
  EXPECT_EQ(Convert1(24, {0x18, 0x1C, 0xF8}, 16), V({0xE3, 0xF8})); // 11111 000111 00011
  EXPECT_EQ(Convert1(32, {0x18, 0x1C, 0xF8, 9}, 15), V({0x63, 0x7C}));
  EXPECT_EQ(Convert1(32, {0x18, 0x1C, 0xF8, 9}, 16), V({0xE3, 0xF8}));
  // 15 <-> 16 move green by one bit; the new low green bit is 0 and the
  // dropped one is lost.
  EXPECT_EQ(Convert1(15, {0xFF, 0x7F}, 16), V({0xDF, 0xFF}));
  EXPECT_EQ(Convert1(16, {0xFF, 0xFF}, 15), V({0xFF, 0x7F}));
  EXPECT_EQ(Convert1(16, {0x20, 0x00}, 15), V({0x00, 0x00}));
}

TEST(RasterConvert, From8BitsThroughThePalette) {
  Img src(2, 1, 8, {1, 0});
  src.r.Palette[0] = 10, src.r.Palette[1] = 20, src.r.Palette[2] = 30;       // entry 0
  src.r.Palette[3] = 0x18, src.r.Palette[4] = 0x1C, src.r.Palette[5] = 0xF8; // entry 1
  struct Case {
    int to;
    std::vector<uint8_t> want;
  };
  for (const Case& c :
       {Case{24, V({0x18, 0x1C, 0xF8, 10, 20, 30})},
        Case{32, V({0x18, 0x1C, 0xF8, 0, 10, 20, 30, 0})}, Case{15, V({0x63, 0x7C, 0x41, 0x0C})},
        Case{16, V({0xE3, 0xF8, 0xA1, 0x18})}}) {
    Img dst;
    dst.r.Palette[7] = 77;
    RasterConvert(src.r, dst.r, c.to);
    EXPECT_EQ(dst.bytes(), c.want) << c.to;
    EXPECT_EQ(dst.r.Palette[7], 77) << "a conversion from 8 bits leaves the palette alone";
  }
}

TEST(RasterConvert, GreyMode) {
  Img src(3, 1, 24, {10, 20, 31, 255, 255, 254, 0, 0, 1});
  src.r.ResolutionX = 96;
  Img dst;
  RasterConvert(src.r, dst.r, 8, cmGrey);
  EXPECT_EQ(dst.bytes(), V({20, 254, 0}));
  EXPECT_EQ(dst.r.ResolutionX, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(dst.r.Palette[3 * i + 1], i);

  EXPECT_EQ(Convert1(32, {10, 20, 31, 255}, 8, cmGrey), V({20}));
  // Widened with fixed low bits: black 6 and white 254 at 15 bits, 5 and 254
  // at 16 bits.
  EXPECT_EQ(Convert1(15, {0, 0}, 8, cmGrey), V({6}));
  EXPECT_EQ(Convert1(15, {0xFF, 0x7F}, 8, cmGrey), V({254}));
  EXPECT_EQ(Convert1(16, {0, 0}, 8, cmGrey), V({5}));
  EXPECT_EQ(Convert1(16, {0xFF, 0xFF}, 8, cmGrey), V({254}));
  // A mid grey: red 16, green 16 (32 at 16 bits), blue 16 widen to 135, 134
  // (130) and 135.
  EXPECT_EQ(Convert1(15, {0x10, 0x42}, 8, cmGrey), V({134}));
  EXPECT_EQ(Convert1(16, {0x10, 0x84}, 8, cmGrey), V({133}));
}

TEST(RasterConvert, GreyOfAn8BitSourceWritesOnlyThePalette) {
  Img src(2, 1, 8, {1, 2});
  Img dst(2, 1, 8, {9, 9});
  RasterConvertTo8(src.r, dst.r, cmGrey);
  EXPECT_EQ(dst.bytes(), V({9, 9}));
  EXPECT_EQ(dst.r.Palette[3 * 200], 200);
}

TEST(RasterConvert, SameRecordEqualsSeparateRecordsForEveryDepthPair) {
  for (int from : {8, 15, 16, 24, 32})
    for (int to : {15, 16, 24, 32}) {
      Img a(5, 3, from);
      a.pattern(from * 100 + to);
      for (int i = 0; i < 768; ++i) a.r.Palette[i] = uint8_t(i * 7);
      Img b;
      RasterConvert(a.r, b.r, to);
      const int32_t blocks = MemBlockCount();
      RasterConvert(a.r, a.r, to);
      EXPECT_EQ(MemBlockCount(), blocks);
      EXPECT_EQ(a.r.BitsPerPixel, to);
      EXPECT_EQ(a.bytes(), b.bytes()) << from << " -> " << to;
    }
}

TEST(RasterConvert, SameDepthAndUnknownDepths) {
  Img a(2, 2, 24);
  a.pattern(1);
  const uint8_t* pixels = a.r.Pixels;
  const int32_t blocks = MemBlockCount();
  RasterConvert(a.r, a.r, 24);
  RasterConvert(a.r, a.r, 12);
  EXPECT_EQ(a.r.Pixels, pixels);
  EXPECT_EQ(MemBlockCount(), blocks);
  EXPECT_EQ(a.r.BitsPerPixel, 24);

  // Separate records: the same or an unknown depth is a plain copy.
  a.r.ResolutionY = 150;
  for (int bits : {24, 12}) {
    Img b;
    RasterConvert(a.r, b.r, bits);
    EXPECT_EQ(b.bytes(), a.bytes());
    EXPECT_EQ(b.r.BitsPerPixel, 24);
    EXPECT_EQ(b.r.ResolutionY, 150);
  }

  // An 8-bit raster converted to 8 bits on its own record stays as it is.
  Img g(2, 1, 8, {3, 4});
  RasterConvert(g.r, g.r, 8, cmGrey);
  EXPECT_EQ(g.bytes(), V({3, 4}));
}

TEST(RasterConvert, FailedConversionLeavesNoBlockAndNoDanglingDestination) {
  QRaster empty;
  empty.BitsPerPixel = 24; // a record that claims a depth but has no pixels
  Img dst;
  ExpectFailure(meInvalidRequest, [&] { RasterConvert(empty, dst.r, 32); });
  EXPECT_EQ(dst.r.Pixels, nullptr);
}

} // namespace
} // namespace lumivale
