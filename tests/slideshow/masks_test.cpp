/*
 * Checks the 8-bit masks of the dissolves: how stripes are computed, how a mask's kind is drawn,
 * and what the saver makes of its pictures, captions and transition files. The stripe tests replay
 * the shared random stream. The others set up a saver, steer its choices through its private Seed
 * where a draw matters, let it fill a raster and compare the bytes. The source pictures are mostly
 * one flat value, so a single mask byte tells how it was made.
 */
#include <fstream>

#include "foundation/primitives.h"
#include "foundation/random.h"
#include "raster/convert.h"
#include "show_fixture.h"

namespace lumivale::testing {
namespace {

using Masks = ShowTest;

// A saver seed whose next private draw below N is R.
uint32_t SeedFor(uint32_t r, uint32_t n) {
  // Rounded up so that wanted * n / 2^32 comes to exactly r: for r = 50 and n = 100 this is 2^31,
  // and 2^31 * 100 / 2^32 = 50. It needs r < n, as r = n would wrap to 0.
  uint32_t wanted = uint32_t(((uint64_t(r) << 32) + n - 1) / n); // smallest state giving r
  uint32_t inverse = 134775813u; // odd: invert modulo 2^32 by Newton steps
  // An odd number is its own inverse modulo 8, so the start value has three correct bits. Each
  // step doubles them (6, 12, 24, 48), so five steps cover all 32.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 134775813u * inverse;
  // Undoes one generator step, state = seed * 134775813 + 1, in wrapping 32-bit arithmetic.
  return (wanted - 1u) * inverse;
}

TEST(StripeMask, RampsOfTheSharedStream) {
  // The program never seeds the shared stream: every user starts from 0 and
  // puts the state back.
  ASSERT_EQ(SharedRandomState(), 0u);
  QScratchRaster scratch, againScratch;
  QRaster &m = scratch.raster, &again = againScratch.raster;
  MakeStripeMask(m, 1024, 768);
  EXPECT_EQ(SharedRandomState(), 0u);
  auto at = [&](int32_t x, int32_t y) { return int(m.Pixels[y * 1024 + x]); };
  EXPECT_EQ(at(0, 0), 0);
  // Rows 0 and 1 are one stripe. Its first draw is 0, the left end; its second is 3, so the right
  // end is 255 - 3 = 252.
  EXPECT_EQ(at(1023, 1), 252);
  EXPECT_EQ(at(0, 2), 86);
  EXPECT_EQ(at(1023, 3), 235);
  EXPECT_EQ(at(0, 4), 27);
  EXPECT_EQ(at(1023, 5), 188);
  EXPECT_EQ(at(0, 766), at(0, 767)); // 384 stripes of two rows
  MakeStripeMask(again, 1024, 768);
  EXPECT_EQ(0, std::memcmp(m.Pixels, again.Pixels, 1024 * 768));
}

TEST(StripeMask, EveryValueIsTheScaledRamp) {
  // Width 1 gives the ramp an empty range, and 3 and 1366 are no multiples of 4: rows are packed
  // without padding, so row * width + x holds for them too.
  for (int32_t width : {1, 2, 3, 1366, 1920}) {
    QScratchRaster scratch;
    QRaster& m = scratch.raster;
    // The odd height leaves the last stripe a single row.
    MakeStripeMask(m, width, 41);
    QSharedRandomScope keep;
    for (int32_t row = 0; row < 41; row += 2) {
      // One stripe takes two draws, left before right. Swapping them, or drawing once more, would
      // shift all later stripes.
      int32_t left = int32_t(SharedRandom(100)), right = 255 - int32_t(SharedRandom(100));
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ(m.Pixels[row * width + x], ScaleInt(x, 0, width - 1, left, right))
            << width << " " << row << " " << x;
    }
  }
}

TEST_F(Masks, KindsByDraw) {
  auto saver = MakeSaver();
  int counts[4] = {};
  // Going through all 100 possible draws once makes the counts exact shares rather than estimates.
  for (uint32_t r = 0; r < 100; ++r) {
    saver->Seed = SeedFor(r, 100);
    ++counts[saver->ChooseMaskKind()];
  }
  EXPECT_EQ(counts[mkOldPicture], 61);
  EXPECT_EQ(counts[mkNewPicture], 10);
  EXPECT_EQ(counts[mkStripes], 17);
  EXPECT_EQ(counts[mkTransitionPicture], 12);
  saver->TransitionFolder.clear();
  std::fill(std::begin(counts), std::end(counts), 0);
  for (uint32_t r = 0; r < 100; ++r) {
    saver->Seed = SeedFor(r, 100);
    ++counts[saver->ChooseMaskKind()];
  }
  // Without a transition folder its 12 draws go to the old picture: 61 + 12 = 73.
  EXPECT_EQ(counts[mkOldPicture], 73);
  EXPECT_EQ(counts[mkTransitionPicture], 0);
}

TEST_F(Masks, FirstTransitionUsesPlainStripesWithoutDraws) {
  auto saver = MakeSaver();
  // Even with a caption set, the first mask must equal the bare stripes and leave the seed as it
  // was.
  saver->Captions = {"Hello"};
  RasterAlloc(saver->NextPicture, 64, 48, 24);
  uint32_t seed = saver->Seed;
  QScratchRaster scratch, stripesScratch;
  QRaster &m = scratch.raster, &stripes = stripesScratch.raster;
  saver->BuildMask(m);
  MakeStripeMask(stripes, 64, 48);
  EXPECT_EQ(0, std::memcmp(m.Pixels, stripes.Pixels, 64 * 48));
  EXPECT_EQ(saver->Seed, seed);
}

TEST_F(Masks, InversionOfTheOldPicturesGreyLevels) {
  auto saver = MakeSaver();
  // With a count of 0, BuildMask would give the first transition's stripes and ignore the
  // pictures.
  saver->SlideCount = 1;
  for (QRaster* r : {&saver->CurrentPicture, &saver->NextPicture}) {
    RasterAlloc(*r, 64, 48, 24);
    std::fill(r->Pixels, r->Pixels + r->Size, uint8_t(200));
  }
  // Find a seed whose draws give the old picture's kind, then inversion.
  uint32_t seed = 1;
  for (;; ++seed) {
    // PrivateRandom advances the state it is given, so the trial runs on a copy and seed keeps the
    // value to start from.
    uint32_t s = seed;
    if (PrivateRandom(100, s) <= 60 && PrivateRandom(2, s) == 0) break;
  }
  saver->Seed = seed;
  QScratchRaster scratch;
  QRaster& m = scratch.raster;
  saver->BuildMask(m);
  ASSERT_EQ(m.BitsPerPixel, 8);
  // Inverted grey: 255 - 200 = 55.
  EXPECT_EQ(m.Pixels[0], 55);
  EXPECT_EQ(m.Pixels[64 * 48 - 1], 55);
}

TEST_F(Masks, CaptionStampedLowInTheBand) {
  QScratchRaster scratch, againScratch, smallScratch;
  QRaster &m = scratch.raster, &again = againScratch.raster, &small = smallScratch.raster;
  RasterAlloc(m, 1024, 768, 8);
  std::fill(m.Pixels, m.Pixels + m.Size, uint8_t(128));
  StampCaption(m, "Press \"V\" to visit home page", 48, "Arial");
  // The bounds start inside out, so the first changed pixel sets all four. If nothing changed, the
  // count below fails.
  int32_t changed = 0, minX = 1024, maxX = 0, minY = 768, maxY = 0;
  for (int32_t y = 0; y < 768; ++y)
    for (int32_t x = 0; x < 1024; ++x) {
      uint8_t v = m.Pixels[y * 1024 + x];
      if (v == 128) continue;
      ++changed;
      EXPECT_GE(v, 2);
      EXPECT_LE(v, 31);
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  EXPECT_GT(changed, 500);
  // In whole pixels the band is 153 to 870 across and 115 to 652 down.
  EXPECT_GE(minX, 1024 * 15 / 100);
  EXPECT_LE(maxX, 1024 * 85 / 100);
  EXPECT_GE(minY, 768 * 15 / 100);
  EXPECT_LE(maxY, 768 * 85 / 100);
  // The same caption lands at the same place every time.
  RasterAlloc(again, 1024, 768, 8);
  std::fill(again.Pixels, again.Pixels + again.Size, uint8_t(128));
  StampCaption(again, "Press \"V\" to visit home page", 48, "Arial");
  EXPECT_EQ(0, std::memcmp(m.Pixels, again.Pixels, 1024 * 768));
  // Too large for the band: left out.
  RasterAlloc(small, 100, 50, 8);
  std::fill(small.Pixels, small.Pixels + small.Size, uint8_t(128));
  StampCaption(small, "Press \"V\" to visit home page", 48, "Arial");
  EXPECT_EQ(std::count(small.Pixels, small.Pixels + 5000, uint8_t(128)), 5000);
}

TEST_F(Masks, TransitionPicturesAreGreyLevelsAndBadOnesGiveNoise) {
  // An indexed picture whose palette is all red: its indices make the mask.
  QPngPicture picture;
  picture.Width = 64;
  picture.Height = 48;
  picture.ColorType = 3;
  // Read as colours, all pixels would get the same grey; only the indices can give the rising
  // values expected below.
  for (int i = 0; i < 256; ++i) picture.Palette.insert(picture.Palette.end(), {255, 0, 0});
  for (uint32_t p = 0; p < 64 * 48; ++p) picture.Rows.push_back(uint8_t(p % 251));
  WriteFile(JoinPath(transitions, "a_indexed.png"), EncodePng(picture));
  std::ofstream(JoinPath(transitions, "b_broken.png")) << "garbage";
  auto saver = MakeSaver();
  // Set before the catalogue is built. Each load takes the next file, so the order of the two
  // calls below decides which file is tested.
  saver->RandomOrder = false; // a, then b
  RasterAlloc(saver->NextPicture, 64, 48, 24);
  saver->TransitionList = std::make_unique<QStringList>();
  saver->BuildCatalogue(saver->TransitionFolder, *saver->TransitionList, saver->TransitionPicker);
  QScratchRaster scratch;
  QRaster& m = scratch.raster;
  saver->LoadTransitionMask(m, saver->NextPicture);
  ASSERT_EQ(m.BitsPerPixel, 8);
  EXPECT_EQ(m.Pixels[0], 0);
  EXPECT_EQ(m.Pixels[200], 200);
  // The unreadable one becomes noise of the reference's size; no failure.
  saver->LoadTransitionMask(m, saver->NextPicture);
  EXPECT_EQ(m.Width, 64);
  EXPECT_EQ(m.BitsPerPixel, 8);
  // Noise stays below 255.
  EXPECT_LE(*std::max_element(m.Pixels, m.Pixels + 64 * 48), 254);
}

TEST_F(Masks, TransitionPicturesGiveTheirStoredValuesWhateverChunksTheyCarry) {
  // Indices 0 and 1 of red and blue, whatever a tRNS chunk says (as colour
  // they would both be grey 85); 1-bit grey samples 1 and 0 (not 255), and
  // not turned by the file's orientation.
  WriteFile(JoinPath(transitions, "a_indexed.png"), IndexedPngWithOpaqueTrns());
  WriteFile(JoinPath(transitions, "b_grey.png"), GreyBitPngWithTrns());
  auto saver = MakeSaver();
  saver->RandomOrder = false;
  RasterAlloc(saver->NextPicture, 4, 2, 24); // the pictures' own size
  saver->TransitionList = std::make_unique<QStringList>();
  saver->BuildCatalogue(saver->TransitionFolder, *saver->TransitionList, saver->TransitionPicker);
  for (const char* name : {"a_indexed.png", "b_grey.png"}) {
    SCOPED_TRACE(name);
    QScratchRaster scratch;
    QRaster& m = scratch.raster;
    saver->LoadTransitionMask(m, saver->NextPicture);
    ASSERT_EQ(m.BitsPerPixel, 8);
    // One byte for each of the 4 x 2 pixels. It must stop the test on failure, because the next
    // check reads eight bytes.
    ASSERT_EQ(m.Size, 8);
    EXPECT_EQ(std::vector<uint8_t>(m.Pixels, m.Pixels + 8),
              std::vector<uint8_t>(TrnsSamples, TrnsSamples + 8));
  }
}

TEST_F(Masks, EmptyTransitionFolderFallsBackToTheNewPicture) {
  auto saver = MakeSaver();
  saver->SlideCount = 1;
  RasterAlloc(saver->CurrentPicture, 64, 48, 24);
  RasterAlloc(saver->NextPicture, 64, 48, 24);
  std::fill(saver->NextPicture.Pixels, saver->NextPicture.Pixels + saver->NextPicture.Size,
            uint8_t(30));
  uint32_t seed = 1;
  for (;; ++seed) {
    uint32_t s = seed;
    // Draws from 88 up choose a transition picture, the 12 counted in KindsByDraw; a second draw
    // of 1 leaves the mask uninverted, else 30 would become 225.
    if (PrivateRandom(100, s) >= 88 && PrivateRandom(2, s) == 1) break;
  }
  saver->Seed = seed;
  QScratchRaster scratch;
  QRaster& m = scratch.raster;
  saver->BuildMask(m);
  // BuildMask drops the folder once it proves empty, so later draws no longer choose that kind.
  EXPECT_TRUE(saver->TransitionFolder.empty());
  EXPECT_EQ(m.Pixels[0], 30); // the new picture's grey levels
}

} // namespace
} // namespace lumivale::testing
