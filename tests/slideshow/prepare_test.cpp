#include <fstream>

#include "raster/output.h"
#include "show_fixture.h"

namespace lumivale::testing {
namespace {

using Prepare = ShowTest;

std::vector<uint8_t> Bytes(const QRaster& r) {
  return std::vector<uint8_t>(r.Pixels, r.Pixels + int64_t(r.Width) * r.Height * r.BytesPerPixel);
}

TEST(Noise, RangeAndRepeatability) {
  QSharedRandomScope keep;
  QRaster a, b;
  RasterAlloc(a, 10, 10, 24);
  RasterAlloc(b, 10, 10, 24);
  SetSharedRandomState(777);
  RasterFillNoise(a, 250, 16); // the range shrinks to 6
  EXPECT_EQ(SharedRandomState(), 777u);
  for (uint8_t v : Bytes(a)) {
    EXPECT_GE(v, 250);
    EXPECT_LE(v, 255);
  }
  RasterFillNoise(b, 250, 16);
  EXPECT_EQ(Bytes(a), Bytes(b)); // the same size always gets the same noise
  RasterFree(a);
  RasterFree(b);
}

TEST(Fit, ExactSizeIsUntouchedAndOthersGetNoiseBands) {
  QRaster r;
  RasterAlloc(r, 64, 48, 24);
  std::fill(r.Pixels, r.Pixels + r.Size, uint8_t(200));
  uint8_t* before = r.Pixels;
  FitToScreen(r, 64, 48);
  EXPECT_EQ(r.Pixels, before);
  EXPECT_EQ(r.Pixels[0], 200);
  // 4:3 on a 16:9 screen: bands left and right.
  FitToScreen(r, 160, 90);
  ASSERT_EQ(r.Width, 160);
  ASSERT_EQ(r.Height, 90);
  EXPECT_LT(r.Pixels[0], 16);                    // the band is noise
  EXPECT_EQ(r.Pixels[(45 * 160 + 80) * 3], 200); // the picture is centred
  EXPECT_LT(r.Pixels[(45 * 160 + 159) * 3], 16);
  // Another picture fitted to the same size has the same noise borders.
  QRaster other;
  RasterAlloc(other, 40, 30, 24);
  std::fill(other.Pixels, other.Pixels + other.Size, uint8_t(9));
  FitToScreen(other, 160, 90);
  for (int32_t y = 0; y < 90; ++y)
    EXPECT_EQ(0, std::memcmp(r.Pixels + y * 480, other.Pixels + y * 480, 3 * 20)) << y;
  // A tiny picture is enlarged to touch the screen.
  QRaster tiny;
  RasterAlloc(tiny, 2, 2, 24);
  std::fill(tiny.Pixels, tiny.Pixels + tiny.Size, uint8_t(100));
  FitToScreen(tiny, 160, 90);
  EXPECT_EQ(tiny.Pixels[(0 * 160 + 80) * 3], 100);
  EXPECT_EQ(tiny.Pixels[(89 * 160 + 80) * 3], 100);
  // An empty raster becomes a screen of noise.
  QRaster empty;
  FitToScreen(empty, 8, 8);
  EXPECT_EQ(empty.BitsPerPixel, 24);
  EXPECT_EQ(empty.Width, 8);
  for (QRaster* x : {&r, &other, &tiny, &empty}) RasterFree(*x);
}

TEST_F(Prepare, UnreadableFilesBecomeTheOrangeScreen) {
  std::ofstream(photos + "/broken.jpg") << "not a picture";
  auto saver = MakeSaver();
  saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
  saver->PrepareNextPicture();
  QRaster& r = saver->NextPicture;
  ASSERT_EQ(r.Width, 64);
  ASSERT_EQ(r.Height, 48);
  for (int32_t p : {0, 64 * 48 - 1}) {
    EXPECT_EQ(r.Pixels[p * 3], 64); // blue
    EXPECT_EQ(r.Pixels[p * 3 + 1], 192);
    EXPECT_EQ(r.Pixels[p * 3 + 2], 255); // red
  }
  EXPECT_TRUE(saver->PhotoPicker->IsUsed(0));
}

TEST_F(Prepare, MirroringOnlyAfterAFullRound) {
  // A picture whose left half is dark and right half light, the screen's
  // size: mirroring shows as a swap of the halves.
  QPngSpec spec;
  spec.Width = 64;
  spec.Height = 48;
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) spec.Rows.push_back(x < 32 ? 10 : 240);
  WriteFile(photos + "/halves.png", EncodePng(spec));
  auto saver = MakeSaver();
  saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
  saver->SlideCount = 0; // fewer slides than photos: never mirrored, no draw
  uint32_t seed = saver->Seed;
  saver->PrepareNextPicture();
  EXPECT_EQ(saver->NextPicture.Pixels[0], 10);
  EXPECT_EQ(saver->Seed, seed);
  int mirrored = 0;
  saver->SlideCount = 1; // every photo has been shown once
  for (int i = 0; i < 40; ++i) {
    saver->PrepareNextPicture();
    mirrored += saver->NextPicture.Pixels[0] == 240;
  }
  EXPECT_GT(mirrored, 5);
  EXPECT_LT(mirrored, 35);
}

} // namespace
} // namespace lumivale::testing
