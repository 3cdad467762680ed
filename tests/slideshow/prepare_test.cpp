#include <fstream>

#include "raster/output.h"
#include "show_fixture.h"

namespace lumivale::testing {
namespace {

using Prepare = ShowTest;

TEST_F(Prepare, UnreadableFilesBecomeTheOrangeScreen) {
  std::ofstream(JoinPath(photos, "broken.jpg")) << "not a picture";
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
  QPngPicture picture;
  picture.Width = 64;
  picture.Height = 48;
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) picture.Rows.push_back(x < 32 ? 10 : 240);
  WriteFile(JoinPath(photos, "halves.png"), EncodePng(picture));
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
