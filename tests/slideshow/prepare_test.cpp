#include <fstream>

#include "foundation/memory.h"
#include "platform/large_blocks.h"
#include "raster/fit.h"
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

// A full-HD screen: its pictures, and the photos below, are large blocks.
class PrepareOnALargeScreen : public ShowTest {
protected:
  PrepareOnALargeScreen() : ShowTest(1920, 1080) {}
};

struct QPrepared {
  int32_t Width, Height, Bits;
  std::vector<uint8_t> Bytes;
  bool operator==(const QPrepared&) const = default;
};

// Pictures prepared one after another in the memory of the ones before them
// come out exactly as pictures prepared in fresh memory: no pixel of an
// earlier picture, or of whatever the memory held, shows through.
TEST_F(PrepareOnALargeScreen, ReusedMemoryLeavesNoTraceInThePictures) {
  // One photo per folder, in this order: a large JPEG, a small PNG, a file
  // that gives the orange screen, a grey portrait, a picture with alpha,
  // the JPEG again.
  const char* names[] = {"big.jpg", "small.png", "broken.jpg", "grey.png", "alpha.png", "big.jpg"};
  std::vector<std::string> folders;
  for (size_t i = 0; i < std::size(names); ++i) {
    folders.push_back(dir.Path("step" + std::to_string(i)));
    std::filesystem::create_directory(folders.back());
  }
  QJpegPicture jpeg;
  jpeg.Width = 1600;
  jpeg.Height = 1200;
  jpeg.Pixels = TestCardRgb(1600, 1200);
  WriteFile(JoinPath(folders[0], "big.jpg"), EncodeJpeg(jpeg));
  WriteFile(JoinPath(folders[5], "big.jpg"), EncodeJpeg(jpeg));
  WritePhoto(JoinPath(folders[1], "small.png"), 640, 480);
  std::ofstream(JoinPath(folders[2], "broken.jpg")) << "not a picture";
  QPngPicture grey;
  grey.Width = 1000;
  grey.Height = 1400;
  grey.ColorType = 0;
  for (uint32_t i = 0; i < 1000 * 1400; ++i) grey.Rows.push_back(uint8_t(i * 7 / 1000));
  WriteFile(JoinPath(folders[3], "grey.png"), EncodePng(grey));
  QPngPicture alpha;
  alpha.Width = 2400;
  alpha.Height = 1000;
  alpha.ColorType = 6;
  for (uint32_t i = 0; i < 2400 * 1000 * 4; ++i) alpha.Rows.push_back(uint8_t(i * 13 / 7));
  WriteFile(JoinPath(folders[4], "alpha.png"), EncodePng(alpha));

  auto show = [&] {
    auto saver = MakeSaver();
    std::vector<QPrepared> prepared;
    for (const std::string& folder : folders) {
      saver->SetPhotoFolder(folder);
      saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
      saver->PrepareNextPicture();
      const QRaster& r = saver->NextPicture;
      prepared.push_back(
          {r.Width, r.Height, r.BitsPerPixel, std::vector<uint8_t>(r.Pixels, r.Pixels + r.Size)});
    }
    return prepared;
  };
  const size_t limit = LargeBlockSetCacheLimit(0);
  const std::vector<QPrepared> fresh = show();
  LargeBlockSetCacheLimit(limit);
  // Released blocks of every size the pictures take, full of a pattern.
  std::vector<void*> blocks;
  for (int32_t mb = 4; mb <= 16; ++mb) {
    blocks.push_back(nullptr);
    MemAlloc(blocks.back(), mb << 20);
    std::memset(blocks.back(), 0xA5, size_t(mb) << 20);
  }
  for (void*& block : blocks) MemFree(block);
  const std::vector<QPrepared> reused = show();
  ASSERT_EQ(reused.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(reused[i].Width, 1920) << names[i];
    EXPECT_TRUE(reused[i] == fresh[i]) << names[i];
  }
}

// An 8 x 8 picture on a 64 x 48 screen: fitted to 48 x 48 at (8, 0), each
// of its pixels a 6 x 6 square. Its middle 4 x 4 pixels are opaque red, the
// rest fully transparent over green, which must never show.
TEST_F(Prepare, ARedSquareOnTransparencyShowsTheNoiseAroundIt) {
  QScratchRaster noise;
  RasterAlloc(noise.raster, 64, 48, 24);
  RasterFillNoise(noise.raster, 0, 16);
  auto expectShown = [&](const QRaster& r) {
    ASSERT_EQ(r.BitsPerPixel, 24);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const uint8_t* p = r.Pixels + (y * 64 + x) * 3;
        const uint8_t* n = noise.raster.Pixels + (y * 64 + x) * 3;
        // Well inside the red square: red; two picture pixels or more
        // outside it (the enlargement blends neighbours): the noise.
        const bool red = x >= 8 + 18 && x < 8 + 30 && y >= 18 && y < 30;
        const bool clear = x < 8 + 6 || x >= 8 + 42 || y < 6 || y >= 42;
        if (red) {
          ASSERT_EQ(p[0], 0) << x << "," << y;
          ASSERT_EQ(p[1], 0);
          ASSERT_EQ(p[2], 255);
        } else if (clear) {
          ASSERT_EQ(std::memcmp(p, n, 3), 0) << x << "," << y;
        } else {
          ASSERT_LE(p[1], 15) << x << "," << y; // the edge mixes red and noise only
        }
      }
  };
  QPngPicture rgba;
  rgba.Width = rgba.Height = 8;
  rgba.ColorType = 6;
  QPngPicture indexed = rgba;
  indexed.ColorType = 3;
  indexed.Palette = {0, 255, 0, 255, 0, 0};
  indexed.Transparency = {0, 255};
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      rgba.Rows.insert(rgba.Rows.end(), {uint8_t(inside ? 255 : 0), uint8_t(inside ? 0 : 255), 0,
                                         uint8_t(inside ? 255 : 0)});
      indexed.Rows.push_back(inside ? 1 : 0);
    }
  for (const QPngPicture* picture : {&rgba, &indexed}) {
    SCOPED_TRACE(picture->ColorType);
    WriteFile(JoinPath(photos, "square.png"), EncodePng(*picture));
    auto saver = MakeSaver();
    saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
    saver->PrepareNextPicture();
    expectShown(saver->NextPicture);
  }
}

TEST_F(Prepare, OpaquePicturesWithAnAlphaChannelAreShownAsBefore) {
  // The same pixels as colour and as colour with a fully opaque alpha.
  QPngPicture rgb;
  rgb.Width = 20;
  rgb.Height = 10;
  rgb.Rows = TestCardRgb(20, 10);
  QPngPicture rgba = rgb;
  rgba.ColorType = 6;
  rgba.Rows.clear();
  for (size_t i = 0; i < rgb.Rows.size(); i += 3)
    rgba.Rows.insert(rgba.Rows.end(), {rgb.Rows[i], rgb.Rows[i + 1], rgb.Rows[i + 2], 255});
  std::vector<uint8_t> shown[2];
  for (int i = 0; i < 2; ++i) {
    WriteFile(JoinPath(photos, "card.png"), EncodePng(i == 0 ? rgb : rgba));
    auto saver = MakeSaver();
    saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
    saver->PrepareNextPicture();
    shown[i].assign(saver->NextPicture.Pixels, saver->NextPicture.Pixels + saver->NextPicture.Size);
  }
  EXPECT_EQ(shown[0], shown[1]);
}

} // namespace
} // namespace lumivale::testing
