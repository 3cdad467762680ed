/*
 * Draws small pictures with known colours and compares the resulting pixels with the values that
 * went in. The first tests go through device contexts, into bitmaps or into windows of a headless
 * host whose screen and frame log can be read back. The later ones hand a QDibDraw straight to the
 * renderer with plain memory as the target, and check that redrawing just the changed pixels gives
 * the same window as a whole draw. The last test covers QBitmap itself: row lengths, format
 * conversion, resizing and refused sizes.
 */
#include "platform/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/desktop/headless/headless.h"

namespace lumivale {
namespace {

// Builds an uncompressed header unless told otherwise. A negative height marks the rows as
// top-down, a positive one as bottom-up. Colour tables and masks are added afterwards by the tests
// that need them.
QDibHeader Header(int32_t width, int32_t height, int bits, uint32_t compression = BI_RGB) {
  QDibHeader h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(bits);
  h.biCompression = compression;
  return h;
}

// A 3 × 2 picture, colours 0x00RRGGBB, top row first.
const uint32_t Picture[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x102030, 0x405060, 0xFFFFFF}};

// The picture as packed 24-bit rows, top-down, no padding (9 bytes a row).
std::vector<uint8_t> Packed24() {
  std::vector<uint8_t> v;
  // A DIB stores blue first, so the red pixel 0xFF0000 becomes the bytes 00 00 FF.
  for (auto& row : Picture)
    for (uint32_t c : row) v.insert(v.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
  return v;
}

// The same rows bottom-up, each padded to 12 bytes.
std::vector<uint8_t> Padded24BottomUp() {
  // The 0xEE filler occurs in none of the picture's colours, so a draw that reads padding as
  // pixels shows up in the comparison. Picture row 0 goes to byte 12 and row 1 to byte 0.
  std::vector<uint8_t> p = Packed24(), v(24, 0xEE);
  for (int r = 0; r < 2; ++r) std::memcpy(&v[size_t(1 - r) * 12], &p[size_t(r) * 9], 9);
  return v;
}

class DrawTest : public ::testing::Test {
protected:
  // The host must be declared before the guard that refers to it: members are built in this order
  // and destroyed in reverse, so the guard ends while its host still exists.
  QHeadlessHost host;
  QUseHost use{host};
  // The window starts out visible, so what is drawn into it also reaches the host's screen.
  QWindowId MakeWindow(const QRect& r) {
    host.RegisterWindowClass("W", nullptr);
    return host.CreateWindow("W", "", WS_VISIBLE, r, 0);
  }
};

TEST_F(DrawTest, TopDownBottomUpAndUnpaddedRowsDrawTheSamePicture) {
  QBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  // Three pixels of 3 bytes are 9 bytes, rounded up to the next multiple of 4.
  EXPECT_EQ(b.Stride(), 12);
  std::vector<uint8_t> packed = Packed24(), padded = Padded24BottomUp();
  QDibHeader top = Header(3, -2, 24), bottom = Header(3, 2, 24);

  // DIB rows are always padded to 4 bytes, top-down ones included.
  std::vector<uint8_t> aligned(24, 0);
  // Spreads the 9-byte rows to 12 bytes, the spacing the draw assumes when no row length is
  // passed.
  for (int r = 0; r < 2; ++r) std::memcpy(&aligned[size_t(r) * 12], &packed[size_t(r) * 9], 9);
  EXPECT_EQ(
      SetDIBitsToDevice(b.Canvas(), 0, 0, 3, 2, 0, 0, 0, 2, aligned.data(), &top, DIB_RGB_COLORS),
      2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.PixelColor(x, y), Picture[y][x]) << x << "," << y;

  QBitmap c;
  c.SetPixelFormat(pf32bit);
  c.SetSize(3, 2);
  // The same picture again, this time bottom-up and into 32-bit pixels, so both the row order and
  // the pixel size change on the way. The result is the number of source rows, 2.
  EXPECT_EQ(StretchDIBits(c.Canvas(), 0, 0, 3, 2, 0, 0, 3, 2, padded.data(), &bottom,
                          DIB_RGB_COLORS, SRCCOPY),
            2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(c.PixelColor(x, y), Picture[y][x]);

  // Rows as a raster keeps them, 9 bytes apart, when the row length is
  // given; a length shorter than a row of pixels is refused.
  QBitmap d;
  d.SetPixelFormat(pf32bit);
  d.SetSize(3, 2);
  EXPECT_EQ(SetDIBitsToDevice(d.Canvas(), 0, 0, 3, 2, 0, 0, 0, 2, packed.data(), &top,
                              DIB_RGB_COLORS, nullptr, 9),
            2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(d.PixelColor(x, y), Picture[y][x]);
  // One byte less than the 9 that three pixels need, so the call reports 0 rows.
  EXPECT_EQ(SetDIBitsToDevice(d.Canvas(), 0, 0, 3, 2, 0, 0, 0, 2, packed.data(), &top,
                              DIB_RGB_COLORS, nullptr, 8),
            0);
}

TEST_F(DrawTest, SourceRowsAreCountedFromTheBottomEdge) {
  std::vector<uint8_t> padded = Padded24BottomUp();
  QDibHeader h = Header(3, 2, 24);
  QBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 1);
  // The piece (1, 0, 2 × 1) in top-row terms has its bottom edge 1 row up.
  ASSERT_EQ(
      SetDIBitsToDevice(b.Canvas(), 0, 0, 2, 1, 1, 1, 0, 2, padded.data(), &h, DIB_RGB_COLORS), 2);
  // The source y is height minus top minus rows, here 2 - 0 - 1 = 1, and the source x of 1 skips
  // the red pixel. The call reports 2 because that many rows were handed over, although the bitmap
  // has room for one.
  EXPECT_EQ(b.PixelColor(0, 0), Picture[0][1]);
  EXPECT_EQ(b.PixelColor(1, 0), Picture[0][2]);
}

TEST_F(DrawTest, EveryDepthReadsItsColours) {
  QBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(1, 1);
  uint32_t pixel = 0;
  { // 8 bits through an RGB table
    QDibHeader h = Header(1, -1, 8);
    DibSetRgb(h, 7, 0x12, 0x34, 0x56);
    // The draw reads the index from the first byte in memory, so this relies on a little-endian
    // machine, where the low byte of the integer comes first.
    pixel = 7;
    ASSERT_GT(
        StretchDIBits(b.Canvas(), 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &h, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(b.PixelColor(0, 0), 0x123456u);
  }
  { // 8 bits through palette indices and the selected palette
    QDibHeader h = Header(1, -1, 8);
    // Two lookups follow each other here: pixel value 7, still set from the block above, leads to
    // slot 2 of the selected palette, and that slot holds the colour.
    DibSetPalIndex(h, 7, 2);
    QLogPalette block;
    block.palNumEntries = 3;
    block.palPalEntry[2] = QPaletteEntry{0xAA, 0xBB, 0xCC, 0};
    QPalette pal = CreatePalette(&block);
    SelectPalette(b.Canvas(), pal, true);
    StretchDIBits(b.Canvas(), 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &h, DIB_PAL_COLORS, SRCCOPY);
    // The palette is taken out of the context before it is deleted, so the canvas, which later
    // blocks draw on again, does not keep a deleted palette.
    SelectPalette(b.Canvas(), nullptr, true);
    DeletePalette(pal);
    EXPECT_EQ(b.PixelColor(0, 0), 0xAABBCCu);
  }
  { // 16 bits 5-6-5 through bit fields
    QDibHeader h = Header(1, -1, 16, BI_BITFIELDS);
    DibSetMask(h, 0, 0xF800);
    DibSetMask(h, 1, 0x07E0);
    DibSetMask(h, 2, 0x001F);
    // Red and blue are at their 5-bit maximum of 31 and must widen to the full 0xFF, not to the
    // 0xF8 that a plain shift would give.
    pixel = 0xF800 | 0x001F;
    StretchDIBits(b.Canvas(), 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &h, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(b.PixelColor(0, 0), 0xFF00FFu);
  }
  { // 16 bits without masks are 5-5-5
    QDibHeader h = Header(1, -1, 16);
    // These are the five green bits of 5-5-5, all set. Read as 5-6-5 the same value would be 31 of
    // 63, about half green, so the check tells the two layouts apart.
    pixel = 0x03E0;
    StretchDIBits(b.Canvas(), 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &h, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(b.PixelColor(0, 0), 0x00FF00u);
  }
  { // 32 bits
    QDibHeader h = Header(1, -1, 32);
    pixel = 0x00ABCDEF;
    StretchDIBits(b.Canvas(), 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &h, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(b.PixelColor(0, 0), 0xABCDEFu);
  }
  // Headers the draw cannot read draw nothing and report 0.
  QDibHeader bad = Header(1, -1, 12);
  EXPECT_EQ(
      StretchDIBits(b.Canvas(), 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &bad, DIB_RGB_COLORS, SRCCOPY), 0);
  // Bit fields are announced but no mask is set, so there is no way to find the colours in a
  // pixel.
  QDibHeader noMasks = Header(1, -1, 16, BI_BITFIELDS);
  EXPECT_EQ(
      StretchDIBits(b.Canvas(), 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &noMasks, DIB_RGB_COLORS, SRCCOPY),
      0);
  // This header can be drawn, which leaves the null context, and then the destination width of 0,
  // as the cause of the 0 result.
  QDibHeader ok = Header(1, -1, 32);
  EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &ok, DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(StretchDIBits(b.Canvas(), 0, 0, 0, 1, 0, 0, 1, 1, &pixel, &ok, DIB_RGB_COLORS, SRCCOPY),
            0);
}

TEST_F(DrawTest, WindowDrawsReachTheScreenAndTheFrameLog) {
  QWindowId w = MakeWindow(Bounds(10, 20, 6, 4));
  ASSERT_NE(w, 0u);
  std::vector<uint8_t> padded = Padded24BottomUp();
  QDibHeader h = Header(3, 2, 24);
  QDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  // Stretched twice in each direction.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 6, 4, 0, 0, 3, 2, padded.data(), &h, DIB_RGB_COLORS, SRCCOPY),
            2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // Each source pixel covers a 2 × 2 block: window column 3 and row 1 show source column 1 and
      // row 0. The screen shows the same pixel, moved by the window's position (10, 20).
      EXPECT_EQ(host.WindowPixel(w, x, y), Picture[y / 2][x / 2]);
      EXPECT_EQ(host.ScreenPixel(10 + x, 20 + y), Picture[y / 2][x / 2]);
    }
  // The column just left of the window still shows the desktop, so the draw stayed within the
  // window's bounds.
  EXPECT_EQ(host.ScreenPixel(9, 20), QHeadlessHost::DesktopPixel(9, 20, 1024, 768));
  SetDIBitsToDevice(dc, 3, 0, 3, 2, 0, 0, 0, 2, padded.data(), &h, DIB_RGB_COLORS);
  // The two draws added one frame apiece. The second repainted the right half of the top two rows
  // unstretched, which changes the window's content and with it the checksum.
  ASSERT_EQ(host.Frames().size(), 2u);
  EXPECT_EQ(host.Frames()[0].Window, w);
  EXPECT_NE(host.Frames()[0].Checksum, host.Frames()[1].Checksum);
  ReleaseDC(w, dc);

  // A hidden window keeps its pixels but leaves the screen alone.
  uint64_t screen = host.ScreenChecksum();
  // The screen checksum was taken before this call, so the comparison below shows that neither
  // hiding the window nor drawing into it altered the screen.
  host.ShowWindow(w, false);
  dc = GetDC(w);
  // A single black pixel, stretched, serves as a fill for the hidden window and later for the full
  // screen.
  QDibHeader one = Header(1, -1, 32);
  uint32_t black = 0;
  StretchDIBits(dc, 0, 0, 6, 4, 0, 0, 1, 1, &black, &one, DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(w, dc);
  EXPECT_EQ(host.WindowPixel(w, 5, 3), 0u);
  EXPECT_EQ(host.ScreenChecksum(), screen);

  // Full screen shows the window over the whole display.
  ASSERT_TRUE(host.SetFullScreen(w));
  // Going full screen also shows the window that was hidden above and, as its rectangle shows
  // further down, resizes it to the display's 1024 × 768.
  EXPECT_TRUE(host.IsWindowVisible(w));
  dc = GetDC(w);
  StretchDIBits(dc, 0, 0, 1024, 768, 0, 0, 1, 1, &black, &one, DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(w, dc);
  EXPECT_EQ(host.ScreenPixel(0, 0), 0u);
  EXPECT_EQ(host.ScreenPixel(1023, 767), 0u);
  QRect r;
  host.GetWindowRect(w, r);
  EXPECT_EQ(r, (QRect{0, 0, 1024, 768}));
}

TEST_F(DrawTest, MemoryContextFallbackDrawsThroughASection) {
  QWindowId w = MakeWindow(Bounds(0, 0, 3, 2));
  QDC dc = GetDC(w);
  QDC mem = CreateCompatibleDC(dc);
  ASSERT_NE(mem, nullptr);
  QDibHeader h = Header(3, 2, 24);
  void* bits = nullptr;
  // The section hands back a pointer to its own pixel memory, so the picture can be written
  // directly without a draw call.
  QBitmap* section = CreateDIBSection(mem, &h, DIB_RGB_COLORS, &bits);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(bits, nullptr);
  std::vector<uint8_t> padded = Padded24BottomUp();
  // The 24 bytes are two rows of 12, which is the size of the section for this header. The filler
  // in the padding is copied too but must not appear in the window.
  std::memcpy(bits, padded.data(), padded.size()); // bottom-up rows, as the header says
  QBitmap* old = SelectObject(mem, section);
  EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 2, mem, 0, 0, SRCCOPY));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(host.WindowPixel(w, x, y), Picture[y][x]);
  // The earlier bitmap goes back into the context first, so the section is no longer selected when
  // it is deleted.
  SelectObject(mem, old);
  DeleteObject(section);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  // A failed call must also clear the output pointer: until here it still holds the address of the
  // deleted section's pixels.
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST_F(DrawTest, CaptureCopiesTheScreenIntoABitmap) {
  QBitmap b; // a fresh bitmap is in the device's format
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  b.SetSize(1024, 768);
  QDC desk = GetDC(host.GetDesktopWindow());
  ASSERT_NE(desk, nullptr);
  EXPECT_TRUE(BitBlt(b.Canvas(), 0, 0, 1024, 768, desk, 0, 0, SRCCOPY));
  ReleaseDC(host.GetDesktopWindow(), desk);
  // Two opposite corners and two inner points stand for the whole screen. The expected colour is
  // computed from the position, so a shifted or flipped copy would not match.
  for (auto [x, y] : {std::pair{0, 0}, {1023, 767}, {500, 300}, {33, 700}})
    EXPECT_EQ(b.PixelColor(x, y), QHeadlessHost::DesktopPixel(x, y, 1024, 768));
  // Converting to 24 bits must keep the captured colours and gives the fixed byte order that the
  // row checks below depend on.
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.PixelColor(500, 300), QHeadlessHost::DesktopPixel(500, 300, 1024, 768));
  const uint8_t* row = b.ScanLine(0);
  // Pixel 1 starts at byte 3 of the row, so its blue is byte 3 and its red byte 5.
  uint32_t c = QHeadlessHost::DesktopPixel(1, 0, 1024, 768);
  EXPECT_EQ(row[3], uint8_t(c));       // blue first
  EXPECT_EQ(row[5], uint8_t(c >> 16)); // red last
}

TEST_F(DrawTest, StretchDrawFillsTheRectangle) {
  QWindowId w = MakeWindow(Bounds(0, 0, 8, 8));
  QBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 1);
  b.SetPixelColor(0, 0, 0x112233);
  b.SetPixelColor(1, 0, 0x445566);
  QDC dc = BeginPaint(w);
  // Two pixels become a 4 × 4 square: columns 2 and 3 take the left colour, 4 and 5 the right one.
  // The points (1, 1) and (6, 6) lie just outside and stay at the window's initial 0.
  StretchDraw(dc, Bounds(2, 2, 4, 4), b);
  EndPaint(w, dc);
  EXPECT_EQ(host.WindowPixel(w, 2, 2), 0x112233u);
  EXPECT_EQ(host.WindowPixel(w, 5, 5), 0x445566u);
  EXPECT_EQ(host.WindowPixel(w, 1, 1), 0u);
  EXPECT_EQ(host.WindowPixel(w, 6, 6), 0u);
  // A bitmap that was given no size has nothing to stretch, so the draw must not add a frame to
  // the log either.
  QBitmap empty;
  size_t frames = host.Frames().size();
  dc = GetDC(w);
  StretchDraw(dc, Bounds(0, 0, 8, 8), empty);
  ReleaseDC(w, dc);
  EXPECT_EQ(host.Frames().size(), frames);
}

TEST_F(DrawTest, PaletteDisplayIsReportedAndRealized) {
  QWindowId w = MakeWindow(Bounds(0, 0, 2, 2));
  QDC dc = GetDC(w);
  QLogPalette block;
  block.palNumEntries = 256;
  QPalette pal = CreatePalette(&block);
  SelectPalette(dc, pal, true);
  EXPECT_EQ(RealizePalette(dc), 0u); // true colour: nothing to map
  // The context was opened before this change, yet it reports the palette display from here on. A
  // bitmap's canvas does not, as it is no display.
  host.SetPaletteDisplay(true);
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(QBitmap().Canvas(), RASTERCAPS), 0);
  EXPECT_EQ(RealizePalette(dc), 256u);
  // The earlier realize on the true colour display left no entry, so the one recorded here belongs
  // to the second call.
  EXPECT_EQ(host.RealizedPalettes().size(), 1u);
  QPaletteEntry entries[256];
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, entries), 256u);
  // The request is cut at the end of the table: 256 - 250 leaves 6 entries.
  EXPECT_EQ(GetSystemPaletteEntries(dc, 250, 256, entries), 6u);
  DeletePalette(pal);
  ReleaseDC(w, dc);
}

// A W x H 24-bit picture of distinct colours, rows padded to 4 bytes or,
// when Unpadded, as a raster keeps them.
struct QPicture24 {
  int32_t W, H;
  bool TopDown;
  QDibHeader Header;
  // Zero means rows padded to 4 bytes, as DibStride counts them. Any other value is the distance
  // between rows in bytes, 111 for 37 unpadded pixels.
  uint32_t RowBytes;
  // Must stay declared after RowBytes, because its initializer reads that member and members are
  // initialized in declaration order.
  std::vector<uint8_t> Bits;
  QPicture24(int32_t w, int32_t h, bool topDown, uint32_t seed, bool unpadded = false)
      : W(w), H(h), TopDown(topDown), Header(::lumivale::Header(w, topDown ? -h : h, 24)),
        RowBytes(unpadded ? uint32_t(w) * 3 : 0),
        Bits(size_t(unpadded ? RowBytes : DibStride(w, 24)) * size_t(h)) {
    // The multiplier is odd, so different pixel numbers give different values even after Set drops
    // the top byte, as long as there are fewer than 2^24 pixels. A pixel taken from the wrong
    // place is therefore noticed.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        Set(x, y, seed * 0x9E3779B1u + uint32_t(y * w + x) * 2654435761u);
  }
  void Set(int32_t x, int32_t y, uint32_t colour) {
    // Callers count y from the top. Bottom-up pictures store that row mirrored: with 23 rows, y 0
    // is stored as row 22.
    int32_t row = TopDown ? y : H - 1 - y;
    uint8_t* p = &Bits[size_t(row) * (RowBytes ? RowBytes : DibStride(W, 24)) + size_t(x) * 3];
    p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16);
  }
  // Describes an unstretched draw, with the destination as large as the source. The result points
  // at this picture's header and pixels, so the picture must outlive it and its Bits must not be
  // reallocated meanwhile.
  QDibDraw Draw(const QRect& source, int32_t xDest, int32_t yDest) const {
    QDibDraw d;
    d.Header = &Header;
    d.Bits = Bits.data();
    d.RowBytes = RowBytes;
    d.Source = source;
    d.Dest = Bounds(xDest, yDest, RectWidth(source), RectHeight(source));
    return d;
  }
};

TEST(DibRenderChanges, ListedPixelsBringTheWindowToTheNewFrame) {
  // The picture changes at the listed pixels; a window holding the last
  // frame then shows exactly what a whole draw of the new frame shows, for
  // every placement, and reports the rows it touched.
  struct Case {
    // The name is put in the trace, so a failure tells which placement it came from.
    const char* Name;
    int32_t W, H; // the picture; 37 pixels pad every row, 36 do not
    bool TopDown;
    bool Unpadded; // rows of 37 pixels as a raster keeps them, 111 bytes
    QRect Source;
    int32_t XDest, YDest;
    int32_t TW, TH; // the window
  };
  const Case cases[] = {
      {"a window the picture fills", 36, 23, true, false, Bounds(0, 0, 36, 23), 0, 0, 36, 23},
      {"the same, bottom-up", 36, 23, false, false, Bounds(0, 0, 36, 23), 0, 0, 36, 23},
      {"a wider window", 36, 23, true, false, Bounds(0, 0, 36, 23), 0, 0, 40, 26},
      {"padded rows", 37, 23, true, false, Bounds(0, 0, 37, 23), 0, 0, 40, 26},
      {"a piece, moved", 37, 23, true, false, Bounds(5, 3, 20, 12), 9, 11, 40, 26},
      {"clipped on every side", 37, 23, true, false, Bounds(0, 0, 37, 23), -6, -4, 40, 26},
      {"clipped right and bottom", 37, 23, false, false, Bounds(2, 1, 35, 22), 14, 10, 40, 26},
      {"unpadded rows, the window filled", 37, 23, true, true, Bounds(0, 0, 37, 23), 0, 0, 37, 23},
      {"unpadded bottom-up rows, moved", 37, 23, false, true, Bounds(5, 3, 20, 12), 9, 11, 40, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t W = c.W, H = c.H, TW = c.TW, TH = c.TH;
    // Runs as a dissolve makes them (increasing, over many rows, with gaps
    // of one and of several rows), one in no order at all, and indices past
    // the picture that must be ignored.
    std::vector<uint32_t> rising, jumbled{uint32_t(W * H - 1), 0, 500, 499, 37, 36, 812, 3},
        past{uint32_t(W * H), uint32_t(W * H + 5), 0xFFFFFFFFu};
    // The step is 1 to 61 pixels, so the loop always moves on and sometimes skips rows: 1, 9, 12,
    // 36 and so forth.
    for (uint32_t p = 1; p < uint32_t(W * H); p += 1 + (p * 7) % 61) rising.push_back(p);
    // The copy has pixels of its own, so next can take the changes while last keeps the old frame
    // until the window has been drawn from it.
    QPicture24 last(W, H, c.TopDown, 1, c.Unpadded), next = last;
    for (const auto* list : {&rising, &jumbled})
      for (uint32_t p : *list) next.Set(int32_t(p % W), int32_t(p / W), 0x123456u ^ p);
    QDibDraw lastDraw = last.Draw(c.Source, c.XDest, c.YDest);
    QDibDraw nextDraw = next.Draw(c.Source, c.XDest, c.YDest);
    // The header still points into next, so the check further down has to accept an equal header
    // at another address.
    nextDraw.Bits = lastDraw.Bits; // the same buffer, drawn again after a change
    // The filler marks the parts of the window outside the draw. The second buffer is copied from
    // the first after the old frame is drawn, so any difference at the end comes from the changed
    // pixels.
    std::vector<uint8_t> window(size_t(TW) * TH * 4, 0xCD), whole;
    QPixelTarget target{window.data(), TW, TH, TW * 4};
    ASSERT_TRUE(DibRender(lastDraw, target));
    whole = window;
    QPixelTarget wholeTarget{whole.data(), TW, TH, TW * 4};
    ASSERT_TRUE(DibRender(next.Draw(c.Source, c.XDest, c.YDest), wholeTarget));

    // This has to wait until the old frame is in the window. Copying in place keeps the buffer's
    // address, on which both draw descriptions rely.
    std::copy(next.Bits.begin(), next.Bits.end(), last.Bits.begin());
    // The changes hold pointers into the lists and not the numbers themselves, so the lists must
    // stay alive and unchanged until the render is done.
    QDrawChanges changes;
    changes.Runs = 3;
    changes.Pixels[0] = rising.data(), changes.Counts[0] = int64_t(rising.size());
    changes.Pixels[1] = jumbled.data(), changes.Counts[1] = int64_t(jumbled.size());
    changes.Pixels[2] = past.data(), changes.Counts[2] = int64_t(past.size());
    ASSERT_TRUE(ContinuesLastDraw(nextDraw, &changes, LastDrawOf(lastDraw)));
    QRect shown = DibRenderChanges(nextDraw, changes, target);
    EXPECT_EQ(window, whole);

    // The rows to show again run from the first to the last pixel that
    // landed in the window, across the columns the draw covers.
    int32_t top = TH, bottom = 0;
    for (const auto* list : {&rising, &jumbled})
      for (uint32_t p : *list) {
        // Works out where a pixel lands. For the moved piece, 37 wide, pixel 500 is column 19 and
        // row 13; less the source corner (5, 3) and plus the destination (9, 11) it lands at (23,
        // 21).
        int32_t sx = int32_t(p % W), sy = int32_t(p / W);
        int32_t x = sx - c.Source.Left + c.XDest, y = sy - c.Source.Top + c.YDest;
        if (sx < c.Source.Left || sx >= c.Source.Right || sy < c.Source.Top ||
            sy >= c.Source.Bottom || x < 0 || x >= TW || y < 0 || y >= TH)
          continue;
        // The bottom is exclusive, hence the 1 added to the last row touched.
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
    EXPECT_EQ(shown.Top, top);
    EXPECT_EQ(shown.Bottom, bottom);
    // The columns depend on the placement alone, not on which pixels changed: a 37-pixel draw
    // placed at -6 covers columns 0 to 30, so the right edge is 31.
    EXPECT_EQ(shown.Left, std::max(c.XDest, 0));
    EXPECT_EQ(shown.Right, std::min(c.XDest + RectWidth(c.Source), TW));
  }
}

TEST(DibRenderChanges, OnlyAnUnchangedUnstretched24BitDrawIsContinued) {
  QPicture24 p(8, 4, true, 2);
  QDibDraw draw = p.Draw(Bounds(0, 0, 8, 4), 0, 0);
  QLastDraw last = LastDrawOf(draw);
  QDrawChanges changes;
  EXPECT_TRUE(ContinuesLastDraw(draw, &changes, last));
  EXPECT_FALSE(ContinuesLastDraw(draw, nullptr, last));
  EXPECT_FALSE(ContinuesLastDraw(draw, &changes, QLastDraw{})); // nothing drawn yet
  QDibDraw moved = p.Draw(Bounds(0, 0, 8, 4), 1, 0);
  EXPECT_FALSE(ContinuesLastDraw(moved, &changes, last));
  QDibDraw stretched = draw;
  stretched.Dest = Bounds(0, 0, 16, 8);
  // The draw is compared with a record of itself, so nothing differs from last time and the
  // stretching alone must cause the refusal. The 32-bit draw below is tested in the same way.
  EXPECT_FALSE(ContinuesLastDraw(stretched, &changes, LastDrawOf(stretched)));
  QDibHeader deeper = p.Header;
  deeper.biBitCount = 32;
  QDibDraw wide = draw;
  wide.Header = &deeper;
  EXPECT_FALSE(ContinuesLastDraw(wide, &changes, LastDrawOf(wide)));
  QDibDraw unpadded = draw;
  // The buffer address is unchanged, but rows 28 bytes apart instead of the padded 24 put other
  // bytes under the same pixel numbers.
  unpadded.RowBytes = 8 * 3 + 4; // the same buffer read with other rows
  EXPECT_FALSE(ContinuesLastDraw(unpadded, &changes, last));
}

TEST(DibRender, AnUnscaledSourceReachingPastThePictureDrawsOnlyThePicture) {
  // Source columns and rows outside the picture keep the target's pixels.
  QPicture24 p(6, 4, true, 3);
  std::vector<uint8_t> window(8 * 6 * 4, 0xCD);
  QPixelTarget target{window.data(), 8, 6, 8 * 4};
  ASSERT_TRUE(DibRender(p.Draw(Bounds(-2, -1, 10, 7), 0, 0), target));
  QPicture24 alone(6, 4, true, 3);
  std::vector<uint8_t> expected(8 * 6 * 4, 0xCD);
  QPixelTarget at{expected.data(), 8, 6, 8 * 4};
  // With the source starting at (-2, -1), picture pixel (0, 0) falls on window pixel (2, 1).
  // Drawing an equal picture whole at that spot must therefore give the same window, filler
  // included.
  ASSERT_TRUE(DibRender(alone.Draw(Bounds(0, 0, 6, 4), 2, 1), at));
  EXPECT_EQ(window, expected);
}

TEST(Bitmap, FormatsSizesAndScanLines) {
  QBitmap b;
  b.SetPixelFormat(pf16bit);
  b.SetSize(3, 2);
  EXPECT_EQ(b.Stride(), 8); // 6 bytes padded to 8
  // The colour has no bits that 5-6-5 would lose: red is 31 of 31 and green 63 of 63. Both widen
  // to 0xFF on conversion, which is why 0xFFFF00 is expected and not the value set here.
  b.SetPixelColor(2, 1, 0xF8FC00);
  b.SetPixelFormat(pf24bit); // converts the pixels
  EXPECT_EQ(b.PixelColor(2, 1), 0xFFFF00u);
  EXPECT_EQ(b.Stride(), 12);
  // Pixel 2 starts at byte 6: blue there, red at byte 8.
  EXPECT_EQ(b.ScanLine(1)[6], 0x00);
  EXPECT_EQ(b.ScanLine(1)[8], 0xFF);
  b.SetSize(4, 3); // pixels that fit stay
  EXPECT_EQ(b.PixelColor(2, 1), 0xFFFF00u);
  EXPECT_EQ(b.PixelColor(3, 2), 0u);

  // Choosing 8 bits gives the bitmap a full palette without one being set.
  QBitmap p;
  p.SetPixelFormat(pf8bit);
  EXPECT_TRUE(p.HasPalette());
  EXPECT_EQ(p.Palette().palNumEntries, 256);

  EXPECT_THROW(b.SetSize(-1, 5), EPlatform);
  EXPECT_THROW(b.SetSize(100000, 100000), EPlatform);
  // The sizes must be checked before any member is touched, so that the bitmap is still usable
  // after the exception.
  EXPECT_EQ(b.Width(), 4); // a refused size changes nothing
  EXPECT_THROW(b.SetPixelFormat(pfCustom), EPlatform);
  uint64_t bytes = 0;
  // The product is 2^34 bytes, which would wrap to 0 in 32-bit arithmetic and pass as a tiny
  // bitmap.
  EXPECT_FALSE(CheckedBitmapSize(65536, 65536, 32, bytes));
  EXPECT_TRUE(CheckedBitmapSize(3, 2, 24, bytes));
  EXPECT_EQ(bytes, 24u);
}

} // namespace
} // namespace lumivale
