/*
 * Checks hue rotation and mirroring against hand-worked pixels, then checks that a separate
 * destination and the source's own record end up with the same bytes. Where both forms are
 * compared, the separate result is made first, because the call on one record overwrites its
 * input. Rotate turns a single 24-bit pixel and also serves as the reference for the palette test.
 */
#include "raster/huemirror.h"

#include "helpers.h"

namespace lumivale {
namespace {

using test::Img;
using test::V;

std::vector<uint8_t> Rotate(std::initializer_list<int> bgr, int angle) {
  Img src(1, 1, 24, bgr);
  Img dst;
  RasterRotateHue(src.r, dst.r, angle);
  return dst.bytes();
}

TEST(RasterRotateHue, WorkedExamples) {
  // Pixels as blue, green, red.
  EXPECT_EQ(Rotate({0, 0, 255}, 120), V({0, 255, 0}));
  // A turn of 120 moves whole channels: red 30 goes to green, green 20 to blue and blue 10 to red.
  EXPECT_EQ(Rotate({10, 20, 30}, 120), V({20, 30, 10}));
  EXPECT_EQ(Rotate({0, 0, 255}, -120), V({255, 0, 0}));
  // Halfway between two whole moves, red 255 is shared by blue and green as 127 each and the odd
  // unit is lost, which is also why white comes back as 254.
  EXPECT_EQ(Rotate({0, 0, 255}, 180), V({127, 127, 0}));
  EXPECT_EQ(Rotate({255, 255, 255}, 180), V({254, 254, 254}));
  EXPECT_EQ(Rotate({0, 0, 255}, -180), V({127, 127, 0}));
  // Angles beyond a half turn are held at 180, so 200 gives the 180 result, and so does 360 below
  // instead of acting as a full turn.
  EXPECT_EQ(Rotate({0, 0, 255}, 200), V({127, 127, 0}));
  // 30 is a quarter of 120, so a quarter of red 255 (64) moves to green and 191 stays.
  EXPECT_EQ(Rotate({0, 0, 255}, 30), V({0, 64, 191}));
  EXPECT_EQ(Rotate({9, 8, 7}, 0), V({9, 8, 7}));
  EXPECT_EQ(Rotate({9, 8, 7}, 360), Rotate({9, 8, 7}, 180));
}

TEST(RasterRotateHue, EightBitsTurnThePaletteOnly) {
  Img src(3, 1, 8, {0, 1, 2});
  for (int i = 0; i < 768; ++i) src.r.Palette[i] = uint8_t(i * 5);
  Img separate;
  RasterRotateHue(src.r, separate.r, 45);
  RasterRotateHue(src.r, src.r, 45);
  EXPECT_EQ(src.bytes(), V({0, 1, 2}));
  EXPECT_EQ(separate.bytes(), V({0, 1, 2}));
  EXPECT_EQ(std::memcmp(src.r.Palette, separate.r.Palette, 768), 0);
  // Each entry turns like a 24-bit pixel.
  for (int i : {0, 1, 100, 255}) {
    uint8_t* e = src.r.Palette + 3 * i;
    // The palette was turned in place, so the original entry is worked out again from the fill
    // rule: entry 100 starts at byte 300, and 1500 mod 256 gives blue 220, then green 225 and red
    // 230.
    const int b = (3 * i * 5) % 256, g = (3 * i * 5 + 5) % 256, r = (3 * i * 5 + 10) % 256;
    EXPECT_EQ(V({e[0], e[1], e[2]}), Rotate({b, g, r}, 45)) << i;
  }
}

TEST(RasterRotateHue, DepthsFourthByteAndOneRecord) {
  Img wide(2, 1, 32, {0, 0, 255, 77, 10, 20, 30, 99});
  Img out;
  RasterRotateHue(wide.r, out.r, 120);
  EXPECT_EQ(out.bytes(), V({0, 255, 0, 77, 20, 30, 10, 99}));
  RasterRotateHue(wide.r, wide.r, 120);
  EXPECT_EQ(wide.bytes(), out.bytes());

  Img packed(2, 2, 16);
  packed.pattern(4);
  Img a;
  RasterRotateHue(packed.r, a.r, -70);
  // A 16-bit source comes out as 24 bits, even on its own record, so a caller cannot count on the
  // depth staying the same.
  EXPECT_EQ(a.r.BitsPerPixel, 24);
  RasterRotateHue(packed.r, packed.r, -70);
  EXPECT_EQ(packed.r.BitsPerPixel, 24);
  EXPECT_EQ(packed.bytes(), a.bytes());
}

TEST(RasterMirror, RowsReverseForEveryDepth) {
  Img three(3, 1, 8, {1, 2, 3});
  RasterMirror(three.r, three.r);
  EXPECT_EQ(three.bytes(), V({3, 2, 1}));
  Img four(4, 1, 8, {1, 2, 3, 4});
  Img out;
  RasterMirror(four.r, out.r);
  EXPECT_EQ(out.bytes(), V({4, 3, 2, 1}));
  Img px(2, 1, 24, {1, 2, 3, 4, 5, 6});
  RasterMirror(px.r, px.r);
  EXPECT_EQ(px.bytes(), V({4, 5, 6, 1, 2, 3}));

  for (int bits : {8, 15, 16, 24, 32})
    for (int w : {1, 2, 5, 8}) {
      Img a(w, 3, bits);
      a.pattern(bits + w);
      for (int i = 0; i < 768; ++i) a.r.Palette[i] = uint8_t(i);
      const std::vector<uint8_t> original = a.bytes();
      Img b;
      RasterMirror(a.r, b.r);
      EXPECT_EQ(b.r.BitsPerPixel, bits);
      if (bits == 8) {
        EXPECT_EQ(std::memcmp(a.r.Palette, b.r.Palette, 768), 0);
      }
      RasterMirror(a.r, a.r);
      EXPECT_EQ(a.bytes(), b.bytes()) << bits << " " << w;
      EXPECT_EQ(a.r.BitsPerPixel, bits);
      RasterMirror(a.r, a.r);
      EXPECT_EQ(a.bytes(), original) << "mirroring twice restores";
      // A single column has nothing to swap, so here the mirrored copy must equal the source.
      if (w == 1) {
        EXPECT_EQ(b.bytes(), original);
      }
    }
}

} // namespace
} // namespace lumivale
