#include "raster/blur.h"

#include <gtest/gtest.h>

#include "helpers.h"

namespace lumivale {
namespace {

using test::ExpectFailure;
using test::Img;

// One bright byte in the middle of a 9 x 9 picture, at every depth the blur
// takes: one pass of radius 1 spreads it over the 3 x 3 pixels around it,
// a third along the row, then a third of that down the column, in that byte
// of each pixel only.
TEST(RasterBoxBlur, SpreadsEachByteOverItsWindowAlongRowsThenColumns) {
  for (int32_t bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    Img img(9, 9, bits);
    const int32_t bpp = img.r.BytesPerPixel;
    const int32_t channel = bpp - 1; // the last byte of the pixel
    img.at(4, 4)[channel] = 255;
    RasterBoxBlur(img, 1, 1);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 9; ++x)
        for (int32_t c = 0; c < bpp; ++c) {
          const bool near = x >= 3 && x <= 5 && y >= 3 && y <= 5 && c == channel;
          ASSERT_EQ(img.at(x, y)[c], near ? 28 : 0) << x << "," << y << " byte " << c;
        }
  }
}

TEST(RasterBoxBlur, EdgesStandForThePixelsBeyondThem) {
  // A flat picture stays flat, also with a window wider than the picture.
  for (int32_t radius : {1, 3, 50}) {
    Img flat(5, 3, 24);
    std::fill(flat.r.Pixels, flat.r.Pixels + flat.r.Size, uint8_t(200));
    RasterBoxBlur(flat, radius, 3);
    for (uint8_t v : flat.bytes()) ASSERT_EQ(v, 200) << radius;
  }
  // A 5-pixel row [0 0 0 0 255] with radius 2: the last window holds the
  // last pixel three times.
  Img row(5, 1, 8, {0, 0, 0, 0, 255});
  RasterBoxBlur(row, 2, 1);
  EXPECT_EQ(row.bytes(), test::V({0, 0, 51, 102, 153}));
}

TEST(RasterBoxBlur, ThreePassesTurnAnEdgeIntoASmoothRamp) {
  // Black left, white right: three windows of 5 make a ramp that reaches 6
  // pixels to either side of the edge, rises at every step inside and is
  // the same seen from either side.
  Img img(20, 3, 8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 10; x < 20; ++x) *img.at(x, y) = 255;
  RasterBoxBlur(img, 2, 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      const int32_t v = *img.at(x, y);
      if (x < 4) {
        EXPECT_EQ(v, 0) << x;
      } else if (x >= 16) {
        EXPECT_EQ(v, 255) << x;
      } else {
        EXPECT_GT(v, *img.at(x - 1, y)) << x;
      }
      EXPECT_NEAR(v + *img.at(19 - x, y), 255, 1) << x;
    }
  }
}

TEST(RasterBoxBlur, NothingToDoAndDepthsItCannotTake) {
  Img img(4, 4, 24);
  img.pattern(7);
  const std::vector<uint8_t> before = img.bytes();
  RasterBoxBlur(img, 0, 3);
  RasterBoxBlur(img, 2, 0);
  EXPECT_EQ(img.bytes(), before);
  for (int32_t bits : {15, 16}) {
    Img other(4, 4, bits);
    ExpectFailure(ieFormatNotSupported, [&] { RasterBoxBlur(other, 1, 1); });
    ExpectFailure(ieFormatNotSupported, [&] { RasterDarken(other, 100); });
  }
}

TEST(RasterDarken, ScalesEveryColourByteAndKeepsTheAlpha) {
  const struct {
    int32_t Level;
    uint8_t From, To;
  } cases[] = {
      {256, 255, 255}, {256, 7, 7},   {0, 255, 0},  {128, 255, 128},
      {128, 3, 2},     {64, 200, 50}, {-5, 255, 0}, {999, 200, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Level);
    Img grey(1, 1, 8, {c.From});
    RasterDarken(grey, c.Level);
    EXPECT_EQ(grey.bytes(), test::V({c.To}));
    Img colour(1, 1, 24, {c.From, c.From, c.From});
    RasterDarken(colour, c.Level);
    EXPECT_EQ(colour.bytes(), test::V({c.To, c.To, c.To}));
    Img alpha(1, 1, 32, {c.From, c.From, c.From, 77});
    RasterDarken(alpha, c.Level);
    EXPECT_EQ(alpha.bytes(), test::V({c.To, c.To, c.To, 77}));
  }
}

} // namespace
} // namespace lumivale
