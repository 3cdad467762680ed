/*
 * Runs the saver's preview on the headless host, from PreviewStart, which builds PreviewBitmap,
 * through PreviewPaint to PreviewEnd, which drops it. Size and rectangle are set before
 * PreviewStart because the bitmap comes out at that size. PaintDC is set just for the time between
 * BeginPaint and EndPaint; without it PreviewPaint does nothing.
 */
#include "show_fixture.h"

namespace lumivale::testing {
namespace {

using Preview = ShowTest;

TEST_F(Preview, HalfSizePieceStretchedToTheWindow) {
  WritePhoto(JoinPath(photos, "big.png"), 1600, 1200);
  auto saver = MakeSaver();
  saver->PreviewWidth = 152;
  saver->PreviewHeight = 112;
  saver->PreviewRect = Bounds(0, 0, 152, 112);
  saver->PreviewStart();
  QBitmap& b = *saver->PreviewBitmap;
  ASSERT_EQ(b.Width(), 152);
  ASSERT_EQ(b.Height(), 112);
  ASSERT_EQ(b.PixelFormat(), pf24bit);
  // Red runs 0..255 across the photo and green down it: a half-size piece
  // spans about half of each range.
  const uint8_t* top = b.ScanLine(0);
  const uint8_t* bottom = b.ScanLine(111);
  // Pixels are stored blue, green, red, so + 2 is red and + 1 is green; 151 * 3 + 2 is the red of
  // the last column.
  int redSpan = top[151 * 3 + 2] - top[2];
  int greenSpan = bottom[1] - top[1];
  // 800 of the 1600 columns span 799 * 255 / 1599 = 127 steps of red.
  EXPECT_NEAR(redSpan, 127, 3);
  EXPECT_NEAR(greenSpan, 127, 3);
  EXPECT_LE(top[2], 128); // the piece starts in the first half
  EXPECT_LE(top[1], 128);
  saver->PreviewEnd();
  EXPECT_FALSE(saver->PreviewBitmap);
}

TEST_F(Preview, EmptyFolderIsOrangeAndPaintsAlwaysTheSame) {
  auto saver = MakeSaver();
  host.AddForeignWindow(1234, Bounds(0, 0, 30, 20));
  host.RegisterWindowClass("Preview", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return DefWindowProc(w, m, wp, lp);
  });
  QWindowId child =
      host.CreateWindow("Preview", "p", WS_CHILD | WS_VISIBLE, Bounds(0, 0, 30, 20), 1234);
  saver->PreviewWidth = 30;
  saver->PreviewHeight = 20;
  saver->PreviewRect = Bounds(0, 0, 30, 20);
  saver->PreviewStart();
  uint64_t sums[2];
  // Both passes paint the bitmap from the single PreviewStart, so equal checksums show that a
  // repaint gives the same frame.
  for (uint64_t& sum : sums) {
    saver->PaintDC = BeginPaint(child);
    saver->PreviewPaint();
    EndPaint(child, saver->PaintDC);
    saver->PaintDC = nullptr;
    sum = host.Frames().back().Checksum;
  }
  EXPECT_EQ(sums[0], sums[1]);
  EXPECT_EQ(host.WindowPixel(child, 0, 0), 0xFFC040u);
  EXPECT_EQ(host.WindowPixel(child, 29, 19), 0xFFC040u);
  saver->PreviewEnd();
}

TEST_F(Preview, NoWindowSizeLeavesTheBitmapEmpty) {
  WritePhoto(JoinPath(photos, "a.png"), 40, 30);
  auto saver = MakeSaver();
  saver->PreviewStart(); // 0 x 0: nothing to stretch to
  ASSERT_TRUE(saver->PreviewBitmap);
  EXPECT_EQ(saver->PreviewBitmap->Width(), 0);
  saver->PreviewPaint(); // no paint context: nothing happens
}

} // namespace
} // namespace lumivale::testing
