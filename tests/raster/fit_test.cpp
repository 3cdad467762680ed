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

TEST(Fit, ShapesWithinComparesTheRatiosEitherWay) {
  const struct {
    int32_t Sw, Sh, Tw, Th, Percent;
    bool Within;
  } cases[] = {
      {1920, 1080, 1920, 1080, 10, true},  {3840, 2160, 1920, 1080, 0, true},   // the same shape
      {1100, 1000, 1000, 1000, 10, true},  {1101, 1000, 1000, 1000, 10, false}, // wider
      {1000, 1100, 1000, 1000, 10, true},  {1000, 1101, 1000, 1000, 10, false}, // taller
      {1920, 1200, 1920, 1080, 10, false}, // 16:10 on 16:9 is 11 % off
      {2000, 1080, 1920, 1080, 10, true},  {6000, 4000, 1920, 1080, 10, false},
      {4000, 6000, 1920, 1080, 10, false}, {1001, 1000, 1000, 1000, 0, false},
      {0, 1000, 1000, 1000, 10, false},    {1000, 1000, 1000, 0, 10, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShapesWithin(c.Sw, c.Sh, c.Tw, c.Th, c.Percent), c.Within)
        << c.Sw << "x" << c.Sh << " on " << c.Tw << "x" << c.Th << " within " << c.Percent;
}

TEST(Fit, CoverRectTouchesOneSideAndCentresTheCrop) {
  const struct {
    int32_t Sw, Sh, Tw, Th;
    int32_t X, Y, W, H;
  } cases[] = {
      {4000, 3000, 1024, 768, 0, 0, 1024, 768},     // the same shape
      {3000, 3000, 1024, 768, 0, 128, 1024, 1024},  // taller: rows cut
      {6000, 4000, 1920, 1080, 0, 100, 1920, 1280}, // taller: rows cut
      {2000, 1000, 1000, 800, 300, 0, 1600, 800},   // wider: columns cut
      {2001, 1080, 1920, 1080, 40, 0, 2001, 1080},
      {1, 1, 1024, 768, 0, 128, 1024, 1024},
      {0, 5, 64, 48, 0, 0, 64, 48},
  };
  for (const auto& c : cases) {
    int32_t x = -1, y = -1, w = -1, h = -1;
    CoverRect(c.Sw, c.Sh, c.Tw, c.Th, x, y, w, h);
    EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({c.X, c.Y, c.W, c.H}))
        << c.Sw << "x" << c.Sh << " on " << c.Tw << "x" << c.Th;
  }
}

// A W x H 24-bit picture whose every pixel tells where it was: blue the
// column, green the row, red 7.
void Positions(QRaster& r, int32_t w, int32_t h) {
  RasterAlloc(r, w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = r.Pixels + (int64_t(y) * w + x) * 3;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 7;
    }
}

TEST(Fit, CropToFillCutsTheCentreOfEachShape) {
  // Pictures that already have the target's height or width: the crop is
  // the middle of them, pixel for pixel. One of the target's shape at
  // another size is only scaled.
  const struct {
    int32_t W, H, X, Y;
  } cases[] = {{24, 16, 4, 0}, {16, 24, 0, 4}, {17, 16, 0, 0}, {16, 16, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    QScratchRaster r;
    Positions(r.raster, c.W, c.H);
    RasterCropToFill(r.raster, 16, 16);
    ASSERT_EQ(r.raster.Width, 16);
    ASSERT_EQ(r.raster.Height, 16);
    if (c.W == 17) continue; // 17 columns grouped into 16: a resize, no crop
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const uint8_t* p = r.raster.Pixels + (y * 16 + x) * 3;
        ASSERT_EQ(p[0], x + c.X);
        ASSERT_EQ(p[1], y + c.Y);
      }
  }
  QScratchRaster big, scaled;
  Positions(big.raster, 32, 32);
  RasterResize(big.raster, scaled.raster, 16, 16);
  RasterCropToFill(big.raster, 16, 16);
  EXPECT_EQ(Bytes(big.raster), Bytes(scaled.raster));
}

// FitToScreen of a fresh Positions picture of W x H onto 20 x 20.
std::vector<uint8_t> Fitted(int32_t w, int32_t h, const QFitOptions& options) {
  QScratchRaster r;
  Positions(r.raster, w, h);
  FitToScreen(r.raster, 20, 20, options);
  EXPECT_EQ(r.raster.Width, 20);
  EXPECT_EQ(r.raster.Height, 20);
  return Bytes(r.raster);
}

TEST(Fit, FillScreenCropsPicturesWithinTenPerCentOnly) {
  QFitOptions fill;
  fill.FillScreen = true;
  const struct {
    int32_t W, H;
    bool Cropped;
  } cases[] = {
      {22, 20, true},  {20, 22, true},  // wider and taller, within 10 %
      {23, 20, false}, {20, 23, false}, // beyond: fitted as always
      {40, 40, false},                  // the same shape: scaled either way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    const std::vector<uint8_t> fitted = Fitted(c.W, c.H, {}), filled = Fitted(c.W, c.H, fill);
    if (!c.Cropped) {
      EXPECT_EQ(filled, fitted);
      continue;
    }
    // Fitted, the picture leaves a band of noise; filled, every pixel is
    // the picture's (red 7), its centre cut out.
    int32_t shown = 0;
    for (size_t i = 2; i < fitted.size(); i += 3) shown += fitted[i] == 7;
    EXPECT_LT(shown, 400);
    QScratchRaster expected;
    Positions(expected.raster, c.W, c.H);
    RasterCropToFill(expected.raster, 20, 20);
    EXPECT_EQ(filled, Bytes(expected.raster));
    for (size_t i = 2; i < filled.size(); i += 3) ASSERT_EQ(filled[i], 7) << i / 3;
  }
}

// A picture of two halves, dark red left and bright blue right.
void Halves(QRaster& r, int32_t w, int32_t h) {
  RasterAlloc(r, w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = r.Pixels + (int64_t(y) * w + x) * 3;
      p[0] = x < w / 2 ? 0 : 250;
      p[1] = 0;
      p[2] = x < w / 2 ? 250 : 0;
    }
}

TEST(Fit, TheBlurredFillIsTheDarkenedPictureAroundIt) {
  QFitOptions blur;
  blur.Background = bgBlur;
  // Portrait and landscape pictures on a 64 x 48 screen: the picture comes
  // where the noise fit puts it, the rest is its own colours, dimmed: red
  // on its left, blue on its right (a portrait's bands), never brighter
  // than the darkening lets through.
  for (auto [w, h] : {std::pair{30, 60}, {160, 60}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    QScratchRaster noise, blurred;
    Halves(noise.raster, w, h);
    Halves(blurred.raster, w, h);
    FitToScreen(noise.raster, 64, 48);
    FitToScreen(blurred.raster, 64, 48, blur);
    int32_t x = 0, y = 0, fw = 0, fh = 0;
    FitRect(w, h, 64, 48, true, x, y, fw, fh);
    ASSERT_EQ(blurred.raster.Width, 64);
    ASSERT_EQ(blurred.raster.Height, 48);
    ASSERT_EQ(blurred.raster.BitsPerPixel, 24);
    for (int32_t py = 0; py < 48; ++py)
      for (int32_t px = 0; px < 64; ++px) {
        const int64_t at = (int64_t(py) * 64 + px) * 3;
        const uint8_t* b = blurred.raster.Pixels + at;
        const bool inside = px >= x && px < x + fw && py >= y && py < y + fh;
        if (inside) {
          ASSERT_EQ(std::memcmp(b, noise.raster.Pixels + at, 3), 0) << px << "," << py;
          continue;
        }
        for (int c = 0; c < 3; ++c) ASSERT_LE(b[c], 250 * BlurFillLevel / 256 + 1);
        if (px < 4) {
          ASSERT_GT(b[2], 60) << px << "," << py;
          ASSERT_LT(b[0], 30) << px << "," << py;
        }
        if (px >= 60) {
          ASSERT_GT(b[0], 60) << px << "," << py;
          ASSERT_LT(b[2], 30) << px << "," << py;
        }
      }
  }
  // A picture that fills the screen, one of its size and an empty raster
  // are what they are without a blur.
  for (auto [w, h] : {std::pair{32, 24}, {64, 48}, {0, 0}}) {
    QScratchRaster noise, blurred;
    if (w > 0) {
      Halves(noise.raster, w, h);
      Halves(blurred.raster, w, h);
    }
    FitToScreen(noise.raster, 64, 48);
    FitToScreen(blurred.raster, 64, 48, blur);
    EXPECT_EQ(Bytes(blurred.raster), Bytes(noise.raster)) << w;
  }
}

TEST(Fit, BlurredFillOfAFlatPictureIsFlatAndOfAnyShape) {
  // Flat (200, 100, 50) pictures of every shape, thin ones too: a flat
  // fill of that colour at BlurFillLevel / 256, the size of the target.
  for (auto [w, h] : {std::pair{8, 8}, {300, 2}, {2, 300}, {1, 1}, {5000, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    QScratchRaster picture, fill;
    RasterAlloc(picture.raster, w, h, 24);
    for (int32_t i = 0; i < picture.raster.Size; i += 3) {
      picture.raster.Pixels[i] = 50;
      picture.raster.Pixels[i + 1] = 100;
      picture.raster.Pixels[i + 2] = 200;
    }
    RasterFillBlurred(picture.raster, fill.raster, 97, 41);
    ASSERT_EQ(fill.raster.Width, 97);
    ASSERT_EQ(fill.raster.Height, 41);
    ASSERT_EQ(fill.raster.BitsPerPixel, 24);
    const uint8_t expected[3] = {uint8_t((50 * BlurFillLevel + 128) >> 8),
                                 uint8_t((100 * BlurFillLevel + 128) >> 8),
                                 uint8_t((200 * BlurFillLevel + 128) >> 8)};
    for (int32_t i = 0; i < fill.raster.Size; i += 3)
      ASSERT_EQ(std::memcmp(fill.raster.Pixels + i, expected, 3), 0) << i / 3;
  }
}

} // namespace
} // namespace lumivale
