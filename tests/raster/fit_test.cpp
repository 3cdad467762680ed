#include "raster/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/random.h"
#include "raster/composite.h"
#include "raster/output.h"
#include "raster/resample.h"

namespace lumivale {
namespace {

std::vector<uint8_t> Bytes(const QRaster& r) {
  return std::vector<uint8_t>(r.Pixels, r.Pixels + int64_t(r.Width) * r.Height * r.BytesPerPixel);
}

TEST(Noise, RangeAndRepeatability) {
  QSharedRandomScope keep;
  QScratchRaster aScratch, bScratch;
  QRaster &a = aScratch.raster, &b = bScratch.raster;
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
}

// The fill against the stream's definition, one step per byte, for sizes
// that end anywhere in a run of interleaved draws.
TEST(Noise, EveryByteIsTheNextDrawOfTheStream) {
  QSharedRandomScope keep;
  SetSharedRandomState(0x9E3779B9u);
  for (int32_t width : {1, 5, 16, 33, 1921}) {
    for (auto [base, range] : {std::pair{0, 16}, {3, 200}, {0, 256}}) {
      QScratchRaster scratch;
      QRaster& r = scratch.raster;
      RasterAlloc(r, width, 3, 24);
      RasterFillNoise(r, base, range);
      uint32_t state = SharedRandomState();
      const std::vector<uint8_t> bytes = Bytes(r);
      for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 134775813u + 1u;
        ASSERT_EQ(bytes[i], uint8_t(base + ((uint64_t(state) * uint32_t(range)) >> 32)))
            << width << " wide, base " << base << ", range " << range << ", byte " << i;
      }
    }
  }
}

TEST(Fit, ExactSizeIsUntouchedAndOthersGetNoiseBands) {
  QScratchRaster scratch, otherScratch, tinyScratch, emptyScratch;
  QRaster &r = scratch.raster, &other = otherScratch.raster;
  QRaster &tiny = tinyScratch.raster, &empty = emptyScratch.raster;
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
  RasterAlloc(other, 40, 30, 24);
  std::fill(other.Pixels, other.Pixels + other.Size, uint8_t(9));
  FitToScreen(other, 160, 90);
  for (int32_t y = 0; y < 90; ++y)
    EXPECT_EQ(0, std::memcmp(r.Pixels + y * 480, other.Pixels + y * 480, 3 * 20)) << y;
  // A tiny picture is enlarged to touch the screen.
  RasterAlloc(tiny, 2, 2, 24);
  std::fill(tiny.Pixels, tiny.Pixels + tiny.Size, uint8_t(100));
  FitToScreen(tiny, 160, 90);
  EXPECT_EQ(tiny.Pixels[(0 * 160 + 80) * 3], 100);
  EXPECT_EQ(tiny.Pixels[(89 * 160 + 80) * 3], 100);
  // An empty raster becomes a screen of noise.
  FitToScreen(empty, 8, 8);
  EXPECT_EQ(empty.BitsPerPixel, 24);
  EXPECT_EQ(empty.Width, 8);
}

// The fit against its definition step by step: the picture resized in
// place, copied aside, the raster made screen-sized, filled with noise and
// the copy pasted centred; for every depth a picture can come in.
TEST(Fit, IsTheResizedPicturePastedOnTheNoise) {
  for (int32_t bits : {8, 16, 24, 32}) {
    for (auto [w, h] : {std::pair{300, 200}, {90, 160}, {17, 5}}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(w) + "x" + std::to_string(h));
      QScratchRaster a, b, copy;
      RasterAlloc(a.raster, w, h, bits);
      for (int32_t i = 0; i < a.raster.Size; ++i) a.raster.Pixels[i] = uint8_t(i * 31 + i / 7);
      // A 32-bit picture's fourth byte is its alpha: opaque here, so the
      // picture takes the same road as the other depths.
      if (bits == 32)
        for (int32_t i = 3; i < a.raster.Size; i += 4) a.raster.Pixels[i] = 255;
      GreyPalette(a.raster.Palette);
      RasterCopy(a.raster, b.raster);
      FitToScreen(a.raster, 160, 90);

      QRaster& r = b.raster;
      int32_t x = 0, y = 0, fw = 0, fh = 0;
      FitRect(r.Width, r.Height, 160, 90, true, x, y, fw, fh);
      RasterResize(r, r, fw, fh);
      RasterCopy(r, copy.raster);
      RasterAlloc(r, 160, 90, copy.raster.BitsPerPixel);
      RasterFillNoise(r, 0, 16);
      RasterPaste(copy.raster, r, x, y);

      ASSERT_EQ(a.raster.Width, 160);
      ASSERT_EQ(a.raster.Height, 90);
      ASSERT_EQ(a.raster.BitsPerPixel, r.BitsPerPixel);
      EXPECT_EQ(Bytes(a.raster), Bytes(r));
    }
  }
}

} // namespace
} // namespace lumivale
