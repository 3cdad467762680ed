/*
 * Checks pasting, keyed pasting, cropping and colour blending on rasters small or regular enough
 * that the expected bytes can be worked out by hand. Larger pictures store each pixel's own
 * position, so a wrong offset shows up in the pixel values; tiny ones are compared byte for byte.
 * A paste may change the destination's depth and a crop may run in place, so the tests also look
 * at the depth, size and buffer left in the record.
 */
#include "raster/composite.h"

#include "helpers.h"

namespace lumivale {
namespace {

using test::ExpectFailure;
using test::Img;
using test::V;

// A 24-bit raster whose pixel (x, y) is (x, y, 7).
void Coordinates(Img& img) {
  for (int y = 0; y < img.r.Height; ++y)
    for (int x = 0; x < img.r.Width; ++x) {
      // Coordinates are stored in single bytes, so they stay unambiguous only for sides up to 256.
      uint8_t* p = img.at(x, y);
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
    }
}

TEST(RasterPaste, ClipsAtEveryEdge) {
  Img src(100, 100, 24);
  Coordinates(src);
  Img dst(50, 50, 24);
  // Destination (0, 0) shows source (10, 20), and the last one, (49, 49), shows (59, 69), so the
  // source covers the whole destination.
  RasterPaste(src.r, dst.r, -10, -20);
  EXPECT_EQ(dst.r.Width, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      ASSERT_EQ(dst.at(x, y)[0], x + 10);
      ASSERT_EQ(dst.at(x, y)[1], y + 20);
    }

  Img corner(50, 50, 24);
  // Only a 10 x 10 corner overlaps, hence 100 pixels carrying the marker 7.
  RasterPaste(src.r, corner.r, 40, 40);
  int written = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      if (corner.at(x, y)[2] == 7) {
        ++written;
        EXPECT_GE(x, 40);
        EXPECT_EQ(corner.at(x, y)[0], x - 40);
      }
  EXPECT_EQ(written, 100);

  Img untouched(50, 50, 24);
  untouched.pattern(2);
  const std::vector<uint8_t> before = untouched.bytes();
  // Offsets 50 and -100 put the source exactly against an edge with no shared pixel, where an
  // off-by-one in the clipping would write. The last call pastes a raster onto itself.
  RasterPaste(src.r, untouched.r, 50, 0);
  RasterPaste(src.r, untouched.r, 0, 50);
  RasterPaste(src.r, untouched.r, -100, 0);
  RasterPaste(untouched.r, untouched.r, 0, 0);
  EXPECT_EQ(untouched.bytes(), before);
}

TEST(RasterPaste, EmptyDestinationIsLeftAlone) {
  Img src(4, 4, 24);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{-3, -3}, std::pair{5, 5}}) {
    QRaster empty;
    const int32_t blocks = MemBlockCount();
    RasterPaste(src.r, empty, x, y);
    RasterPasteKeyed(src.r, empty, x, y, 0);
    EXPECT_EQ(MemBlockCount(), blocks);
    EXPECT_EQ(empty.Pixels, nullptr);
  }
}

TEST(RasterPaste, WorksAtTheLargerDepth) {
  Img src24(1, 1, 24, {1, 2, 3});
  Img dst32(2, 1, 32, {9, 9, 9, 9, 8, 8, 8, 8});
  RasterPaste(src24.r, dst32.r, 1, 0);
  EXPECT_EQ(dst32.r.BitsPerPixel, 32);
  EXPECT_EQ(dst32.bytes(), V({9, 9, 9, 9, 1, 2, 3, 0}));
  EXPECT_EQ(src24.r.BitsPerPixel, 24);

  Img src32(1, 1, 32, {1, 2, 3, 4});
  Img dst24(2, 1, 24, {9, 9, 9, 8, 8, 8});
  RasterPaste(src32.r, dst24.r, 0, 0);
  EXPECT_EQ(dst24.r.BitsPerPixel, 32);
  // Widening the destination gives its old pixel a fourth byte of 0, while the pasted pixel brings
  // its own 4.
  EXPECT_EQ(dst24.bytes(), V({1, 2, 3, 4, 8, 8, 8, 0}));

  // An 8-bit destination under a 24-bit source becomes 24-bit through its
  // palette.
  Img pal(2, 1, 8, {1, 1});
  // Palette entries take three bytes each, so entry 1, used by both pixels, starts at byte 3.
  pal.r.Palette[3] = 50, pal.r.Palette[4] = 60, pal.r.Palette[5] = 70;
  RasterPaste(src24.r, pal.r, 0, 0);
  EXPECT_EQ(pal.r.BitsPerPixel, 24);
  EXPECT_EQ(pal.bytes(), V({1, 2, 3, 50, 60, 70}));

  // Two 8-bit rasters: the destination keeps its own palette.
  Img a(1, 1, 8, {5});
  a.r.Palette[0] = 1;
  Img b(2, 1, 8, {0, 0});
  b.r.Palette[0] = 2;
  RasterPaste(a.r, b.r, 1, 0);
  EXPECT_EQ(b.bytes(), V({0, 5}));
  EXPECT_EQ(b.r.Palette[0], 2);
}

TEST(RasterPasteKeyed, SkipsKeyPixelsAtEveryDepth) {
  // Caption 255 everywhere but two text pixels.
  Img caption(3, 2, 8, {255, 0, 255, 255, 255, 40});
  Img mask(4, 3, 8);
  for (int i = 0; i < 12; ++i) mask.r.Pixels[i] = 100;
  // The caption covers columns 1 to 3 of rows 1 and 2, so its 0 lands at byte 1 * 4 + 2 = 6 and
  // its 40 at byte 2 * 4 + 3 = 11.
  RasterPasteKeyed(caption.r, mask.r, 1, 1, 255);
  EXPECT_EQ(mask.bytes(), V({100, 100, 100, 100, 100, 100, 0, 100, 100, 100, 100, 40}));

  struct Case {
    int bits;
    int32_t key;
  };
  for (const Case c : {Case{16, 0x1234}, Case{24, 0x123456}, Case{32, 0x00123456}}) {
    const int b = (c.bits + 7) / 8;
    Img src(2, 1, c.bits);
    std::memcpy(src.r.Pixels, &c.key, size_t(b)); // pixel 0 is the key
    std::memset(src.r.Pixels + b, 0x11, size_t(b));
    Img dst(2, 1, c.bits);
    std::memset(dst.r.Pixels, 0xEE, size_t(2 * b));
    // At 16 bits the key also gets bits above the pixel's width; pixel 0 must still match, so
    // those bits have to be ignored.
    RasterPasteKeyed(src.r, dst.r, 0, 0, c.key | (c.bits == 16 ? 0x7F0000 : 0));
    for (int k = 0; k < b; ++k) {
      EXPECT_EQ(dst.r.Pixels[k], 0xEE) << c.bits;
      EXPECT_EQ(dst.r.Pixels[b + k], 0x11) << c.bits;
    }
  }

  // The destination is converted to the source's depth.
  Img src(1, 1, 24, {1, 2, 3});
  Img grey(1, 1, 8, {0});
  RasterPasteKeyed(src.r, grey.r, 0, 0, 0xFFFFFF);
  EXPECT_EQ(grey.r.BitsPerPixel, 24);
  EXPECT_EQ(grey.bytes(), V({1, 2, 3}));
}

TEST(RasterCrop, InPlaceKeepsTheBufferAndSize) {
  Img img(100, 80, 24);
  Coordinates(img);
  const uint8_t* pixels = img.r.Pixels;
  RasterCrop(img.r, img.r, 10, 10, 1000, 1000);
  EXPECT_EQ(img.r.Width, 90);
  EXPECT_EQ(img.r.Height, 70);
  // Size still describes the original buffer, not the 90 x 70 picture, so it can't be used to
  // derive the cropped dimensions.
  EXPECT_EQ(img.r.Size, 100 * 80 * 3);
  EXPECT_EQ(img.r.Pixels, pixels);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 90; ++x) {
      ASSERT_EQ(img.at(x, y)[0], x + 10);
      ASSERT_EQ(img.at(x, y)[1], y + 10);
    }
}

TEST(RasterCrop, SeparateRecordsDepthsAndEdges) {
  for (int bits : {8, 15, 16, 24, 32}) {
    Img a(9, 7, bits);
    a.pattern(bits);
    a.r.Palette[0] = 33;
    Img b;
    RasterCrop(a.r, b.r, 2, 3, 4, 10);
    EXPECT_EQ(b.r.Width, 4);
    EXPECT_EQ(b.r.Height, 4);
    EXPECT_EQ(b.r.BitsPerPixel, bits);
    if (bits == 8) {
      EXPECT_EQ(b.r.Palette[0], 33);
    }
    // Cropping onto itself moves rows within one buffer and must give the same bytes as the crop
    // into a separate record.
    RasterCrop(a.r, a.r, 2, 3, 4, 10);
    EXPECT_EQ(a.bytes(), b.bytes()) << bits;
  }
  Img c(5, 5, 24);
  c.pattern(1);
  const std::vector<uint8_t> before = c.bytes();
  // Rectangles that miss the picture or have no width leave an in-place raster as it was.
  RasterCrop(c.r, c.r, 5, 0, 2, 2);
  RasterCrop(c.r, c.r, 0, 5, 2, 2);
  RasterCrop(c.r, c.r, -9, 0, 2, 2);
  RasterCrop(c.r, c.r, 0, 0, 0, 3);
  EXPECT_EQ(c.r.Width, 5);
  EXPECT_EQ(c.bytes(), before);
  // A rectangle reaching left of the picture is cut at its edge.
  Img d;
  RasterCrop(c.r, d.r, -1, 0, 3, 1);
  EXPECT_EQ(d.r.Width, 2);
  EXPECT_EQ(d.bytes(), std::vector<uint8_t>(before.begin(), before.begin() + 6));
}

TEST(RasterBlendColour, MixesTheColourInByCoverageAndClips) {
  // Red through coverage 0, 255 and 128 over (10, 20, 30): untouched, red,
  // and halfway there, each byte rounded.
  Img mask(3, 1, 8, {0, 255, 128});
  Img dest(3, 1, 24, {30, 20, 10, 30, 20, 10, 30, 20, 10});
  RasterBlendColour(mask, dest, 0, 0, 0x00FF0000);
  // Bytes run blue, green, red. At coverage 128 red is (10 * 127 + 255 * 128) / 255 = 132.98,
  // rounded to 133.
  EXPECT_EQ(dest.bytes(), V({30, 20, 10, 0, 0, 255, 15, 10, 133}));
  // Placed half outside, only the part inside changes.
  Img full(2, 2, 8, {255, 255, 255, 255});
  Img grey(3, 3, 24);
  // Only mask pixel (1, 0) falls inside, at (0, 2); the next call leaves just mask pixel (0, 1),
  // at (2, 0).
  RasterBlendColour(full, grey, -1, 2, 0x00FFFFFF);
  RasterBlendColour(full, grey, 2, -1, 0x00010203);
  EXPECT_EQ(grey.bytes(), V({0, 0, 0, 0, 0,   0,   3,   2, 1, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
  Img colour(1, 1, 24);
  // The mask must be 8-bit and, below, a 32-bit destination is refused; each call breaks just one
  // of these rules.
  ExpectFailure(ieFormatNotSupported, [&] { RasterBlendColour(colour, grey, 0, 0, 0); });
  Img alpha(1, 1, 32);
  ExpectFailure(ieFormatNotSupported, [&] { RasterBlendColour(mask, alpha, 0, 0, 0); });
}

} // namespace
} // namespace lumivale
