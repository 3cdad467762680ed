/*
 * Checks how rasters leave memory: fitted into a rectangle, filled, copied to a QBitmap or drawn
 * on a canvas or a window. Small rasters hold bytes chosen so that a pixel read back tells which
 * source pixel it came from. The drawing tests use either a 32-bit bitmap as the surface or a
 * headless host put in use by QUseHost, which records palettes, frames and window pixels. Several
 * tests compare MemBlockCount before and after a draw, so that a temporary copy left allocated
 * fails the test.
 */
#include "raster/output.h"

#include <tuple>

#include "helpers.h"
#include "platform/desktop/headless/headless.h"
#include "platform/windowing.h"

namespace lumivale {
namespace {

using test::Img;
using test::V;

TEST(FitRect, WorkedExamples) {
  using R = std::tuple<int, int, int, int>;
  // The outputs start at -1, which no expected result contains, so a value FitRect failed to set
  // would show.
  auto fit = [](int sw, int sh, int tw, int th, bool enlarge) {
    int x = -1, y = -1, w = -1, h = -1;
    FitRect(sw, sh, tw, th, enlarge, x, y, w, h);
    return R{x, y, w, h};
  };
  EXPECT_EQ(fit(4000, 3000, 1024, 768, true), R(0, 0, 1024, 768));
  // The smaller of the two ratios wins: 768 / 3000 gives 768 x 768, and the spare width is halved,
  // (1024 - 768) / 2 = 128.
  EXPECT_EQ(fit(3000, 3000, 1024, 768, true), R(128, 0, 768, 768));
  // Without enlarging, a picture that already fits keeps its size and is only centred: (1024 -
  // 300) / 2 = 362 and (768 - 200) / 2 = 284.
  EXPECT_EQ(fit(300, 200, 1024, 768, false), R(362, 284, 300, 200));
  // 200 * 1024 / 300 = 682.67 is cut to 682, which leaves y = (768 - 682) / 2 = 43.
  EXPECT_EQ(fit(300, 200, 1024, 768, true), R(0, 43, 1024, 682));
  EXPECT_EQ(fit(1, 1, 1024, 768, true), R(128, 0, 768, 768));
  EXPECT_EQ(fit(4000, 3000, 1024, 768, false), R(0, 0, 1024, 768));
  // A zero side has no ratio to keep, so the whole target comes back.
  EXPECT_EQ(fit(0, 300, 1024, 768, true), R(0, 0, 1024, 768));
  // The scaled height is far below one pixel and is held at 1, so a very flat picture stays
  // visible; y = 767 / 2 rounds down to 383.
  EXPECT_EQ(fit(30000, 1, 1024, 768, true), R(0, 383, 1024, 1));
}

TEST(RasterFillRect, WritesTheRasterColourAtEveryDepth) {
  Img rgb(2, 2, 24);
  // The arguments are a first pixel, counted row by row, and a number of pixels. The huge count
  // must be cut to the 4 pixels present, with no overflow when it is added to the start.
  RasterFillRect(rgb.r, 0, INT32_MAX, 0x0000FF); // the platform's red
  EXPECT_EQ(rgb.bytes(), V({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));

  Img wide(2, 1, 32);
  RasterFillRect(wide.r, 1, 1, 0x40C0FF); // RGB(255, 192, 64)
  EXPECT_EQ(wide.bytes(), V({0, 0, 0, 0, 64, 192, 255, 0}));
  Img grey(3, 1, 8);
  // This colour is blue 200. Swapped to raster order it is 0x0000C8, and an 8-bit pixel takes that
  // low byte.
  RasterFillRect(grey.r, 0, 2, 200 * 65536);
  EXPECT_EQ(grey.bytes(), V({200, 200, 0}));
  Img packed(2, 1, 16);
  RasterFillRect(packed.r, 0, 5, 0x563412); // raster colour 0x123456: low word 0x3456
  EXPECT_EQ(packed.bytes(), V({0x56, 0x34, 0x56, 0x34}));

  // The run never leaves the raster.
  Img small(2, 1, 24, {1, 1, 1, 1, 1, 1});
  RasterFillRect(small.r, 1, 100, 0);
  // A negative start draws nothing, although 100 pixels from -5 would reach into the raster; it is
  // not clipped to 0.
  RasterFillRect(small.r, -5, 100, 0xFFFFFF);
  RasterFillRect(small.r, 7, 1, 0xFFFFFF);
  EXPECT_EQ(small.bytes(), V({1, 1, 1, 0, 0, 0}));
}

TEST(OutputHelpers, ColoursRowsAndFormats) {
  EXPECT_EQ(ColorToRaster(0x0000FF), 0xFF0000u);
  EXPECT_EQ(ColorToRaster(0x123456), 0x563412u);
  uint8_t r, g, b;
  ColorSplit(r, g, b, 0x123456);
  EXPECT_EQ(V({r, g, b}), V({0x56, 0x34, 0x12}));
  EXPECT_EQ(DibRowBytes(3, 24, 4), 12);
  // A negative width counts by its magnitude.
  EXPECT_EQ(DibRowBytes(-3, 24, 4), 12);
  EXPECT_EQ(DibRowBytes(4, 24, 4), 12);
  // Each 15-bit pixel takes two bytes, so 6 bytes are padded to 8.
  EXPECT_EQ(DibRowBytes(3, 15, 4), 8);
  EXPECT_EQ(DibRowBytes(5, 8, 4), 8);
  const uint8_t rows[6] = {1, 2, 3, 4, 5, 6};
  uint8_t out[8] = {};
  // The source rows are packed at 3 bytes and the output rows start 4 bytes apart, last row first.
  // The padding bytes out[3] and out[7] are left out of the comparison.
  CopyRowsBottomUp(rows, out, 3, 8, 2);
  EXPECT_EQ(V({out[0], out[1], out[2], out[4], out[5], out[6]}), V({4, 5, 6, 1, 2, 3}));
  EXPECT_EQ(PixelFormatOfDepth(8), pf8bit);
  EXPECT_EQ(PixelFormatOfDepth(15), pf15bit);
  EXPECT_EQ(PixelFormatOfDepth(16), pf16bit);
  EXPECT_EQ(PixelFormatOfDepth(24), pf24bit);
  EXPECT_EQ(PixelFormatOfDepth(32), pf32bit);
  EXPECT_EQ(PixelFormatOfDepth(12), pfCustom);
}

TEST(RasterToBitmap, CopiesRowsAndFormat) {
  Img pal(3, 2, 8, {1, 2, 3, 4, 5, 6});
  QBitmap bitmap;
  RasterToBitmap(pal.r, &bitmap);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
  EXPECT_EQ(bitmap.ScanLine(1)[2], 6);
  // The raster's palette was never filled in here; the bitmap is expected to hold the default one.
  EXPECT_TRUE(bitmap.Palette().palPalEntry[7] == DefaultPalette().palPalEntry[7]);

  Img rgb(2, 1, 24, {10, 20, 30, 40, 50, 60});
  RasterToBitmap(rgb.r, &bitmap);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  // Bytes 40, 50, 60 are blue, green, red, which read back as 0x3C3228.
  EXPECT_EQ(bitmap.PixelColor(1, 0), 0x3C3228u);

  // A depth the bitmap cannot take leaves it empty; an invalid raster or a
  // missing bitmap does nothing.
  RasterSetFormat(rgb.r, 1, 1, 12);
  // The bitmap still holds the 2 x 1 picture from before, so a size of 0 proves that it was
  // emptied.
  RasterToBitmap(rgb.r, &bitmap);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  QRaster empty;
  QBitmap untouched;
  untouched.SetSize(2, 2);
  RasterToBitmap(empty, &untouched);
  EXPECT_EQ(untouched.Width(), 2);
  RasterToBitmap(pal.r, nullptr);
}

// Draws on a 32-bit bitmap canvas and reads back 0x00RRGGBB pixels.
struct Canvas {
  QBitmap bitmap;
  Canvas(int w, int h) {
    bitmap.SetSize(w, h);
    bitmap.SetPixelFormat(pf32bit);
  }
  uint32_t at(int x, int y) const { return bitmap.PixelColor(x, y); }
};

TEST(RasterDraw, PaddedAndUnpaddedRowsLandTheSame) {
  // Three pixels make 9 bytes a row and need padding to 12; four make 12 and need none.
  for (int w : {3, 4}) {
    Img rgb(w, 2, 24);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < 2; ++y) {
        uint8_t* p = rgb.at(x, y);
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 9;
      }
    Canvas c(8, 8);
    const int32_t blocks = MemBlockCount();
    RasterDraw(rgb.r, c.bitmap.Canvas(), 1, 2);
    EXPECT_EQ(MemBlockCount(), blocks);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < 2; ++y) EXPECT_EQ(c.at(1 + x, 2 + y), 0x090000u | (y << 8) | x) << w;
    EXPECT_EQ(c.at(0, 0), 0u);
  }
}

TEST(RasterDraw, SourceRectangleIsCorrectedAndStretched) {
  Img rgb(4, 4, 24);
  // Blue holds the pixel's index, so the pixel at (x, y) reads back as 4 * y + x.
  for (int i = 0; i < 16; ++i) rgb.r.Pixels[3 * i] = uint8_t(i);
  Canvas c(8, 8);
  QSourceRect rect{10, 1, 2, 0}; // x beyond the raster: drawn from 0
  // The rectangle is corrected in place. Height 0 becomes the rows left below Y, 4 - 1 = 3, and a
  // target size of 0 by 0 means the source size. Canvas (1, 2) therefore shows source (1, 3),
  // value 13.
  RasterDrawEx(rgb.r, rect, c.bitmap.Canvas(), 0, 0, 0, 0, 0);
  EXPECT_EQ(rect.X, 0);
  EXPECT_EQ(rect.Height, 3);
  EXPECT_EQ(c.at(0, 0), 4u);
  EXPECT_EQ(c.at(1, 2), 13u);
  EXPECT_EQ(c.at(2, 0), 0u);

  Canvas s(8, 8);
  QSourceRect one{3, 3, 1, 1};
  // The single pixel 15 covers columns and rows 2 to 5; 6 is the first one outside.
  RasterDrawEx(rgb.r, one, s.bitmap.Canvas(), 2, 2, 4, 4, 0);
  EXPECT_EQ(s.at(2, 2), 15u);
  EXPECT_EQ(s.at(5, 5), 15u);
  EXPECT_EQ(s.at(6, 6), 0u);
}

TEST(RasterDraw, PalettesAndPackedPixelsOnATrueColourSurface) {
  Img pal(2, 1, 8, {0, 1});
  pal.r.Palette[2] = 200;                     // entry 0 red 200
  pal.r.Palette[3] = 7, pal.r.Palette[4] = 8; // entry 1 blue 7 green 8
  Canvas c(2, 1);
  RasterDraw(pal.r, c.bitmap.Canvas(), 0, 0);
  EXPECT_EQ(c.at(0, 0), 0xC80000u);
  EXPECT_EQ(c.at(1, 0), 0x000807u);

  Img packed(2, 1, 16, {0x00, 0xF8, 0x1F, 0x00}); // red, blue
  RasterDraw(packed.r, c.bitmap.Canvas(), 0, 0);
  // Only the top five bits of a channel are compared, as the low three depend on how the packed
  // value is widened.
  EXPECT_EQ(c.at(0, 0) & 0xF80000u, 0xF80000u);
  EXPECT_EQ(c.at(1, 0), 0x0000F8u | (c.at(1, 0) & 0x070707u));
  Img five(2, 1, 15, {0x00, 0x7C, 0xE0, 0x03}); // red, green in 5-5-5
  RasterDraw(five.r, c.bitmap.Canvas(), 0, 0);
  EXPECT_EQ(c.at(0, 0) & 0xF8F8F8u, 0xF80000u);
  EXPECT_EQ(c.at(1, 0) & 0xF8F8F8u, 0x00F800u);

  QRaster empty;
  RasterDraw(empty, c.bitmap.Canvas(), 0, 0); // nothing, no failure
}

TEST(RasterDraw, PaletteDeviceGetsTheRastersOwnPalette) {
  QHeadlessHost host(64, 48);
  QUseHost use(host);
  host.SetPaletteDisplay(true);
  ASSERT_TRUE(WindowService().RegisterWindowClass(
      "RasterTest", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
        return WindowService().DefWindowProc(w, m, wp, lp);
      }));
  const QWindowId window = WindowService().CreateWindow("RasterTest", "", WS_POPUP | WS_VISIBLE,
                                                        Bounds(0, 0, 64, 48), 0);
  ASSERT_NE(window, 0u);
  QDC dc = GetDC(window);
  ASSERT_TRUE(IsPaletteDevice(dc));

  Img rgb(4, 4, 24);
  // Two flat colours, red 255 and blue 40, make the resulting palette easy to predict.
  for (int i = 0; i < 16; ++i) {
    rgb.r.Pixels[3 * i + 2] = uint8_t(i < 8 ? 255 : 0);
    rgb.r.Pixels[3 * i] = uint8_t(i < 8 ? 0 : 40);
  }
  const std::vector<uint8_t> before = rgb.bytes();
  const int32_t blocks = MemBlockCount();
  RasterDraw(rgb.r, dc, 0, 0);
  EXPECT_EQ(MemBlockCount(), blocks);
  // Reducing the colours for the palette device must not write into the caller's raster.
  EXPECT_EQ(rgb.bytes(), before);
  ASSERT_EQ(host.RealizedPalettes().size(), 1u);
  const QLogPalette& realized = host.RealizedPalettes()[0];
  EXPECT_EQ(realized.palPalEntry[0].peBlue, 40); // the darkest colour first
  // Red 255 falls in the last of 64 levels spaced 4 apart: 63 * 4 = 252.
  EXPECT_EQ(realized.palPalEntry[1].peRed, 252);
  EXPECT_EQ(realized.palPalEntry[1].peFlags, PC_NOCOLLAPSE);
  EXPECT_EQ(host.Frames().size(), 1u);

  // An 8-bit raster is drawn with the palette realised last.
  Img grey(2, 2, 8, {0, 1, 1, 0});
  RasterDraw(grey.r, dc, 0, 0);
  EXPECT_EQ(host.Frames().size(), 2u);
  EXPECT_EQ(host.RealizedPalettes().size(), 1u);
  ReleaseDC(window, dc);
  EXPECT_FALSE(IsPaletteDevice(nullptr));
  WindowService().DestroyWindow(window);
}

// A headless screen that takes only rows padded to 4 bytes, as a surface
// handing them to the system would.
class PaddedRowsHost : public QHeadlessHost {
public:
  using QHeadlessHost::QHeadlessHost;
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override {
    // Returning 0 refuses the rows, and the caller must then try again with a padded copy. For the
    // 7-pixel raster below, 21 bytes are refused and 24 accepted. The depth is fixed at 24 because
    // that is all this host is given.
    if (draw.RowBytes != 0 && draw.RowBytes != DibStride(draw.Header->biWidth, 24)) return 0;
    return QHeadlessHost::DrawToWindow(window, draw, changes);
  }
};

TEST(RasterDraw, UnpaddedRowsGoAsTheyStandWithTheirChangeLists) {
  // A 7-pixel-wide 24-bit raster (21 bytes a row, 24 padded) drawn again
  // and again, each time after some pixels changed. A surface that takes
  // its rows is told just those pixels and shows what a whole draw shows;
  // one that takes only padded rows gets a copy each time and converts all
  // of it, to the same pixels.
  const int32_t W = 7, H = 5;
  QHeadlessHost takes(W, H);
  PaddedRowsHost refuses(W, H);
  for (QHeadlessHost* host : {&takes, static_cast<QHeadlessHost*>(&refuses)}) {
    SCOPED_TRACE(host == &takes ? "rows as they stand" : "padded rows only");
    QUseHost use(*host);
    ASSERT_TRUE(WindowService().RegisterWindowClass(
        "RasterTest", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
          return WindowService().DefWindowProc(w, m, wp, lp);
        }));
    auto window = [&] {
      return WindowService().CreateWindow("RasterTest", "", WS_POPUP | WS_VISIBLE,
                                          Bounds(0, 0, W, H), 0);
    };
    // One window gets only the change lists after its first draw, the other a whole draw at each
    // step; the two must always match.
    const QWindowId listed = window(), whole = window();
    QWindowDC listedDc(listed), wholeDc(whole);
    Img a(W, H, 24);
    a.pattern(1);
    const int32_t blocks = MemBlockCount();
    auto draw = [&](QDC dc, const QDrawChanges* changes) { RasterDraw(a, dc, 0, 0, changes); };
    // The first draw has to be whole, since the lists name only pixels that changed since the
    // previous draw.
    draw(listedDc.Get(), nullptr);
    // Lists as a dissolve gives them (rising, across rows, first and last
    // pixel), one in no order, and indices past the raster to be ignored.
    const std::vector<std::vector<uint32_t>> steps[] = {
        {{0, 1, 6, 7, 13, 14, 20, 34}, {33, 8, 2}},
        {{uint32_t(W * H - 1)}, {uint32_t(W * H), 0xFFFFFFFFu}},
        {{}, {3, 4, 5, 9, 10, 11, 12, 15, 29, 30, 31, 32}},
    };
    uint32_t colour = 0x102030;
    for (const auto& step : steps) {
      QDrawChanges changes;
      for (const auto& run : step) {
        for (uint32_t p : run)
          if (p < uint32_t(W * H))
            std::memcpy(a.at(int(p % W), int(p / W)), &(colour += 0x0B0705), 3);
        // The list only points into the step's vectors, which must outlive the draw. The empty run
        // in the last step has a count of 0.
        changes.Pixels[changes.Runs] = run.data();
        changes.Counts[changes.Runs++] = int64_t(run.size());
      }
      draw(listedDc.Get(), &changes);
      draw(wholeDc.Get(), nullptr);
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
          ASSERT_EQ(host->WindowPixel(listed, x, y), host->WindowPixel(whole, x, y))
              << x << ", " << y;
    }
    // A padded copy cannot carry the list on.
    EXPECT_EQ(host->IncrementalDraws(), host == &takes ? 3 : 0);
    EXPECT_EQ(MemBlockCount(), blocks);
  }
}

} // namespace
} // namespace lumivale
