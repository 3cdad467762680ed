// Windows, drawing, capture and messages of the desktop backend on Xvfb.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/desktop/x11/x11_foreign.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "x11/x11_fixture.h"

namespace lumivale::testing {
namespace {

// The probe reads the screen through a connection of its own, and the
// server may not yet have carried out the drawing that the host's connection
// only flushed: look again for a while before calling the pixel wrong.
bool PixelBecomes(QForeignWindow& probe, int32_t x, int32_t y, uint32_t want, uint32_t& rgb) {
  // Two hundred tries with a 10 ms pause between them give the server about two seconds. Each try
  // overwrites rgb, so the caller always holds the colour read last.
  for (int i = 0; i < 200; ++i) {
    if (!probe.ScreenPixel(x, y, rgb)) return false;
    if (rgb == want) return true;
    usleep(10000);
  }
  // Running out of tries is still true: false means only that the screen could not be read.
  // Callers therefore compare rgb themselves afterwards, and a failure prints the colour that was
  // really there.
  return true;
}

// A recognisable colour for every pixel, so a shifted, flipped or
// mis-converted row shows.
uint8_t PatternByte(int32_t x, int32_t y, int32_t channel) {
  // The sum is cut to a byte, so large coordinates wrap modulo 256. Pixel (2, 3) gives 2 * 3 + 3 =
  // 9 for channel 0, 3 * 5 + 2 = 17 for channel 1 and (2 ^ 3) + 14 = 15 for channel 2.
  return uint8_t(channel == 0 ? x * 3 + y : channel == 1 ? y * 5 + x : (x ^ y) + 7 * channel);
}

struct QDib {
  QDibHeader Header;
  std::vector<uint8_t> Bits;
  uint32_t RowBytes = 0; // 0: DIB rows, padded to 4 bytes
};

// Fills a picture whose pixel (x, y), counted from the top left, holds PatternByte(x, y, c)
// whatever the row order in memory. With 32 bits the fourth byte of each pixel stays 0.
QDib Pattern(int32_t width, int32_t height, int32_t bits, bool topDown) {
  QDib d;
  d.Header = Header24(width, height, topDown);
  d.Header.biBitCount = uint16_t(bits);
  uint32_t stride = DibStride(width, bits);
  d.Bits.assign(size_t(stride) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y) {
    // Bottom-up pictures store the last row first: with a height of 23, y = 0 goes to row 22 and y
    // = 22 to row 0.
    int32_t row = topDown ? y : height - 1 - y;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < 3; ++c)
        d.Bits[size_t(row) * stride + size_t(x) * size_t(bits / 8) + size_t(c)] =
            PatternByte(x, y, c);
  }
  return d;
}

// Rows RowBytes apart, or padded to 4 bytes when that is 0.
QDib Solid(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red,
           uint32_t rowBytes = 0) {
  QDib d;
  d.Header = Header24(width, height);
  d.RowBytes = rowBytes;
  uint32_t stride = rowBytes ? rowBytes : DibStride(width, 24);
  d.Bits.assign(size_t(stride) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &d.Bits[size_t(y) * stride + size_t(x) * 3];
      p[0] = blue, p[1] = green, p[2] = red;
    }
  return d;
}

QDibDraw Request(const QDib& d, const QRect& source, const QRect& dest) {
  QDibDraw r;
  r.Header = &d.Header;
  r.Bits = d.Bits.data();
  r.RowBytes = d.RowBytes;
  r.Source = source;
  r.Dest = dest;
  return r;
}

// Goes through the desktop window, so rect is in screen coordinates and the result shows what is
// visible there, not what a window was asked to draw. Pixels are four bytes each, blue, green, red
// first, with rows packed from the top.
std::vector<uint8_t> ReadScreen(const QRect& rect) {
  // The 0xAB filling differs from black, so a test that expects 0 proves that the capture wrote
  // the pixel.
  std::vector<uint8_t> pixels(size_t(RectWidth(rect)) * size_t(RectHeight(rect)) * 4u, 0xAB);
  QPixelTarget t{pixels.data(), RectWidth(rect), RectHeight(rect), RectWidth(rect) * 4};
  EXPECT_TRUE(TestHost().ReadWindowPixels(TestHost().GetDesktopWindow(), rect, t));
  return pixels;
}

// Common ground of the window tests: a recorder whose class the windows are created with, so tests
// can ask which messages were dispatched to them.
class X11Window : public ::testing::Test {
protected:
  QRecorder Recorder{"TestWindowClass"};
  // A failed creation is reported but does not stop the test, since EXPECT_NE does not return; the
  // caller then goes on with id 0.
  QWindowId Make(const QRect& rect, const std::string& caption = "lumivale test window") {
    QWindowId w = TestHost().CreateWindow(Recorder.ClassName, caption, WS_VISIBLE, rect, 0);
    EXPECT_NE(w, 0u);
    return w;
  }
  // Tests switch shared memory off on the host, and the setting would otherwise carry over into
  // the next test.
  void TearDown() override { TestHost().SetSharedMemory(true); }
};

TEST_F(X11Window, FullScreenWindowCoversExactlyThePrimaryDisplay) {
  QWindowId w = Make(Bounds(40, 30, 200, 100));
  ASSERT_TRUE(TestHost().SetFullScreen(w));
  QRect r;
  ASSERT_TRUE(TestHost().GetWindowRect(w, r));
  EXPECT_EQ(r, Bounds(0, 0, ScreenW, ScreenH));
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), Bounds(0, 0, ScreenW, ScreenH));
  QDib red = Solid(ScreenW, ScreenH, 0, 0, 255);
  QRect all = Bounds(0, 0, ScreenW, ScreenH);
  EXPECT_EQ(TestHost().DrawToWindow(w, Request(red, all, all), nullptr), ScreenH);
  // Read through another connection: the corners and the middle are the window's.
  TestHost().Sync();
  QForeignWindow probe;
  ASSERT_TRUE(probe.Connect());
  // Right and bottom edges are exclusive, so the last pixel is (ScreenW - 1, ScreenH - 1). A
  // window one pixel short or shifted by one would leave a corner in another colour.
  for (QPoint p : {QPoint{0, 0}, QPoint{ScreenW - 1, 0}, QPoint{0, ScreenH - 1},
                   QPoint{ScreenW - 1, ScreenH - 1}, QPoint{ScreenW / 2, ScreenH / 2}}) {
    uint32_t rgb = 0;
    ASSERT_TRUE(PixelBecomes(probe, p.X, p.Y, 0xFF0000u, rgb));
    EXPECT_EQ(rgb, 0xFF0000u) << p.X << "," << p.Y;
  }
  // Ordinary bounds end the full-screen mode.
  ASSERT_TRUE(TestHost().SetWindowBounds(w, Bounds(10, 10, 50, 40)));
  ASSERT_TRUE(TestHost().GetWindowRect(w, r));
  EXPECT_EQ(r, Bounds(10, 10, 50, 40));
}

// One combination of transfer path, pixel depth, row order and geometry for X11Draw. The members
// are filled by position in the list of cases below, so their order matters.
struct QDrawCase {
  bool Shared;
  int32_t Bits;
  bool TopDown;
  bool Stretch;
  bool PastEdge = false; // the source rectangle starts left of and above the picture
};

// googletest finds this overload by argument-dependent lookup and prints it when a case fails, in
// place of the raw bytes of the struct.
void PrintTo(const QDrawCase& c, std::ostream* out) {
  *out << (c.Shared ? "shared " : "plain ") << c.Bits << (c.TopDown ? " top-down" : " bottom-up")
       << (c.Stretch ? " stretched" : "") << (c.PastEdge ? " past the edge" : "");
}

class X11Draw : public X11Window, public ::testing::WithParamInterface<QDrawCase> {};

TEST_P(X11Draw, DrawnDibAppearsExactlyOnTheScreen) {
  QDrawCase c = GetParam();
  TestHost().SetSharedMemory(c.Shared);
  // An odd width pads every 24-bit row.
  const int32_t width = 37, height = 23;
  // The 90 by 60 size is repeated as plain numbers in the buffers and index sums below; change
  // them together.
  QRect screenRect = Bounds(120, 90, 90, 60);
  QWindowId w = Make(screenRect);
  QDib d = Pattern(width, height, c.Bits, c.TopDown);
  // Starting at (-3, -2) puts three columns and two rows of the source outside the picture, so
  // clipping has to shift the destination as well.
  QRect source = c.PastEdge ? Bounds(-3, -2, 30, 18) : Bounds(2, 3, 30, 18);
  // The stretched target enlarges 30 by 18 to 75 by 50, a factor of 2.5 across and about 2.8 down.
  // It ends at (80, 54), still inside the window.
  QRect dest = c.Stretch ? Bounds(5, 4, 75, 50) : Bounds(5, 4, 30, 18);
  // The result counts source rows: 18 is expected even when they are stretched over 50 window rows
  // or partly lie outside the picture.
  ASSERT_EQ(TestHost().DrawToWindow(w, Request(d, source, dest), nullptr), 18);
  EXPECT_EQ(TestHost().SharedMemoryActive(), c.Shared);

  // The reference is the platform's own rendering of the same request.
  std::vector<uint8_t> expected(size_t(90 * 60 * 4), 0);
  QPixelTarget t{expected.data(), 90, 60, 90 * 4};
  ASSERT_TRUE(DibRender(Request(d, source, dest), t));
  std::vector<uint8_t> seen = ReadScreen(screenRect);
  int32_t wrong = 0;
  // Only the destination is compared, because the reference buffer is zero elsewhere while the
  // window shows its own background. The fourth byte of each pixel is left out.
  for (int32_t y = dest.Top; y < dest.Bottom; ++y)
    for (int32_t x = dest.Left; x < dest.Right; ++x)
      for (int32_t k = 0; k < 3; ++k)
        if (seen[size_t(y * 90 + x) * 4 + size_t(k)] !=
            expected[size_t(y * 90 + x) * 4 + size_t(k)])
          ++wrong;
  EXPECT_EQ(wrong, 0);
  // Screen and reference could agree on the same mistake, so two channels are also checked against
  // the formula: 9 for blue and 15 for red. Stretching or a shifted source would map another pixel
  // to (5, 4).
  if (!c.Stretch && !c.PastEdge) {
    // Spot check against the source itself: destination (5, 4) is source (2, 3).
    EXPECT_EQ(seen[size_t(4 * 90 + 5) * 4 + 0], PatternByte(2, 3, 0));
    EXPECT_EQ(seen[size_t(4 * 90 + 5) * 4 + 2], PatternByte(2, 3, 2));
  }
  TestHost().DestroyWindow(w);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, X11Draw,
    ::testing::Values(QDrawCase{true, 24, true, false}, QDrawCase{false, 24, true, false},
                      QDrawCase{true, 24, false, false}, QDrawCase{false, 32, true, false},
                      QDrawCase{true, 32, false, false}, QDrawCase{true, 24, true, true},
                      QDrawCase{false, 24, false, true}, QDrawCase{true, 24, true, false, true},
                      QDrawCase{false, 32, false, false, true}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores and must differ within the suite,
      // so PrintTo's text will not do. The case {true, 24, true, false, true} becomes
      // Shm24TopDownPastEdge.
      const QDrawCase& c = info.param;
      return std::string(c.Shared ? "Shm" : "Plain") + std::to_string(c.Bits) +
             (c.TopDown ? "TopDown" : "BottomUp") + (c.Stretch ? "Stretched" : "") +
             (c.PastEdge ? "PastEdge" : "");
    });

TEST_F(X11Window, SharedAndPlainImagesGiveTheSamePixels) {
  QRect screenRect = Bounds(300, 200, 64, 48);
  QWindowId w = Make(screenRect);
  QDib d = Pattern(64, 48, 24, true);
  QRect all = Bounds(0, 0, 64, 48);
  TestHost().SetSharedMemory(true);
  ASSERT_TRUE(TestHost().SharedMemoryActive()) << "Xvfb offers shared memory";
  TestHost().DrawToWindow(w, Request(d, all, all), nullptr);
  std::vector<uint8_t> shared = ReadScreen(screenRect);
  // Paints over the first picture; otherwise a second draw that did nothing would leave the old
  // pixels and pass.
  TestHost().DrawToWindow(w, Request(Solid(64, 48, 9, 9, 9), all, all), nullptr);
  TestHost().SetSharedMemory(false);
  TestHost().DrawToWindow(w, Request(d, all, all), nullptr);
  std::vector<uint8_t> plain = ReadScreen(screenRect);
  EXPECT_EQ(shared, plain);
  TestHost().DestroyWindow(w);
}

TEST_F(X11Window, AChangeListContinuingTheLastDrawConvertsOnlyTheListedPixels) {
  // In DIB rows, and in rows of 39 pixels as a raster keeps them (117
  // bytes, which no DIB row is).
  for (int32_t width : {40, 39}) {
    SCOPED_TRACE(width);
    const uint32_t rowBytes = width == 39 ? 117 : 0;
    QRect screenRect = Bounds(600, 100, width, 30);
    QWindowId w = Make(screenRect);
    QDib d = Solid(width, 30, 10, 20, 30, rowBytes);
    QRect all = Bounds(0, 0, width, 30);
    ASSERT_EQ(TestHost().DrawToWindow(w, Request(d, all, all), nullptr), 30);
    // Two pixels change and are listed; a third changes unlisted.
    uint32_t stride = rowBytes ? rowBytes : DibStride(width, 24);
    auto set = [&](int32_t x, int32_t y, uint8_t v) {
      for (int k = 0; k < 3; ++k) d.Bits[size_t(y) * stride + size_t(x) * 3 + size_t(k)] = v;
    };
    set(3, 2, 200);
    set(width - 1, 29, 201);
    set(20, 15, 202);
    std::vector<uint32_t> listed{uint32_t(2 * width + 3), uint32_t(29 * width + width - 1)};
    QDrawChanges changes;
    changes.Runs = 1;
    changes.Pixels[0] = listed.data();
    changes.Counts[0] = int64_t(listed.size());
    ASSERT_EQ(TestHost().DrawToWindow(w, Request(d, all, all), &changes), 30);
    std::vector<uint8_t> seen = ReadScreen(screenRect);
    auto at = [&](int32_t x, int32_t y) { return seen[size_t(y * width + x) * 4]; };
    EXPECT_EQ(at(3, 2), 200);
    EXPECT_EQ(at(width - 1, 29), 201);
    EXPECT_EQ(at(20, 15), 10); // not listed: the window keeps the last frame's pixel
    EXPECT_EQ(at(0, 0), 10);
    // A change list with another buffer than the last draw's is no promise:
    // the whole picture is drawn.
    QDib other = d;
    ASSERT_EQ(TestHost().DrawToWindow(w, Request(other, all, all), &changes), 30);
    seen = ReadScreen(screenRect);
    EXPECT_EQ(at(20, 15), 202);
    TestHost().DestroyWindow(w);
  }
}

TEST_F(X11Window, ACoveredWindowGetsItsPictureBackAndAPaintMessage) {
  QRect screenRect = Bounds(500, 300, 80, 60);
  QWindowId w = Make(screenRect);
  QRect all = Bounds(0, 0, 80, 60);
  TestHost().DrawToWindow(w, Request(Solid(80, 60, 200, 100, 50), all, all), nullptr);
  // Empties the queue first, so that a paint message left from creating the window cannot satisfy
  // the wait below.
  QMessage m;
  while (TestHost().PeekMessage(m)) DispatchMessage(m);
  {
    // The cover overlaps the window's top left 50 by 40 pixels and goes away at the end of this
    // scope, which exposes them again.
    QForeignWindow cover;
    ASSERT_TRUE(cover.Create(Bounds(490, 290, 60, 50), 0x00FF00, "cover"));
  }
  ASSERT_TRUE(
      WaitFor(m, 5000, [&](const QMessage& x) { return x.Message == WM_PAINT && x.Window == w; }));
  // The paint message has been fetched but not dispatched, so the picture on the screen was
  // restored by the host and not by the program's paint handler. The first pixel, at (500, 300),
  // lay under the cover.
  std::vector<uint8_t> seen = ReadScreen(screenRect);
  EXPECT_EQ(seen[0], 200);
  EXPECT_EQ(seen[1], 100);
  EXPECT_EQ(seen[2], 50);
  TestHost().DestroyWindow(w);
}

TEST_F(X11Window, CaptureReadsTheScreenAndLeavesWhatLiesOutsideBlack) {
  QForeignWindow other;
  ASSERT_TRUE(other.Create(Bounds(ScreenW - 30, 100, 30, 20), 0x3366CC, "other program"));
  // Half of the rectangle lies beyond the right edge of the screen.
  QRect rect = Bounds(ScreenW - 30, 100, 60, 20);
  std::vector<uint8_t> seen = ReadScreen(rect);
  EXPECT_EQ(seen[0], 0xCC);
  EXPECT_EQ(seen[1], 0x66);
  EXPECT_EQ(seen[2], 0x33);
  // Row 19, column 45 of a 60 pixel wide capture: columns 30 to 59 lie off the screen, so this is
  // well inside the missing half.
  size_t outside = size_t(19 * 60 + 45) * 4;
  EXPECT_EQ(seen[outside], 0);
  EXPECT_EQ(seen[outside + 1], 0);
  EXPECT_EQ(seen[outside + 2], 0);
}

TEST_F(X11Window, PreviewChildFillsItsForeignParentAndHearsOfItsDestruction) {
  QForeignWindow parent;
  ASSERT_TRUE(parent.Create(Bounds(200, 150, 152, 112), 0x000080, "control panel"));
  QRect pr;
  ASSERT_TRUE(TestHost().GetWindowRect(parent.Id(), pr));
  EXPECT_EQ(pr, Bounds(200, 150, 152, 112));
  QWindowId child =
      TestHost().CreateWindow(Recorder.ClassName, "SSaver_Preview_Window", WS_CHILD | WS_VISIBLE,
                              Bounds(0, 0, 152, 112), parent.Id());
  ASSERT_NE(child, 0u);
  QRect cr;
  // The child was placed at (0, 0) inside its parent, yet the rectangle comes back in screen
  // coordinates and so equals the parent's.
  ASSERT_TRUE(TestHost().GetWindowRect(child, cr));
  EXPECT_EQ(cr, pr);
  QRect all = Bounds(0, 0, 152, 112);
  ASSERT_EQ(TestHost().DrawToWindow(child, Request(Solid(152, 112, 0, 200, 0), all, all), nullptr),
            112);
  TestHost().Sync();
  uint32_t rgb = 0;
  ASSERT_TRUE(PixelBecomes(parent, 200 + 151, 150 + 111, 0x00C800u, rgb));
  EXPECT_EQ(rgb, 0x00C800u);

  parent.Destroy();
  QMessage m;
  ASSERT_TRUE(WaitFor(
      m, 5000, [&](const QMessage& x) { return x.Message == WM_DESTROY && x.Window == child; }));
  // The id is already invalid when WM_DESTROY is taken from the queue, but the message must still
  // reach the window procedure when dispatched.
  EXPECT_FALSE(TestHost().IsWindow(child));
  DispatchMessage(m);
  EXPECT_TRUE(Recorder.Saw(WM_DESTROY, child));
  // The window is gone: drawing and destroying fail quietly.
  EXPECT_EQ(TestHost().DrawToWindow(child, Request(Solid(4, 4, 1, 1, 1), all, all), nullptr), 0);
  EXPECT_FALSE(TestHost().DestroyWindow(child));
}

TEST_F(X11Window, WindowIdsThatNameNoWindowMakeCallsFailWithoutACrash) {
  // The last id needs 40 bits, more than an X window id can have; cutting it down could name some
  // other window. Xlib's default error handler ends the process, so reaching the end of this test
  // is part of what it checks.
  for (QWindowId bad : {QWindowId(0x1FFFFFF0), QWindowId(12345), QWindowId(0xFFFFFFFFFFull)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(TestHost().CreateWindow(Recorder.ClassName, "child", WS_CHILD | WS_VISIBLE,
                                      Bounds(0, 0, 10, 10), bad),
              0u);
    QRect r;
    EXPECT_FALSE(TestHost().GetWindowRect(bad, r));
    EXPECT_FALSE(TestHost().IsWindow(bad));
    EXPECT_FALSE(TestHost().PostMessage(bad, WM_USER, 0, 0));
    std::vector<uint8_t> px(16);
    QPixelTarget t{px.data(), 2, 2, 8};
    EXPECT_FALSE(TestHost().ReadWindowPixels(bad, Bounds(0, 0, 2, 2), t));
  }
  // A child needs a parent.
  EXPECT_EQ(TestHost().CreateWindow(Recorder.ClassName, "child", WS_CHILD, Bounds(0, 0, 5, 5), 0),
            0u);
  // The connection still works.
  QWindowId w = Make(Bounds(0, 0, 10, 10));
  EXPECT_TRUE(TestHost().IsWindow(w));
}

TEST_F(X11Window, KeysReachTheQueueAsKeyDownMessagesWithTheProgramsCodes) {
  QWindowId w = Make(Bounds(60, 60, 200, 100), "lumivale key test");
  int pid = StartProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                          "^lumivale key test$", "windowfocus", "--sync", "%1", "key", "v",
                          "Escape", "Return", "F5", "Prior", "Next", "Left", "Right", "space"});
  ASSERT_GT(pid, 0) << "xdotool is missing: install it with tools/setup.sh";
  std::vector<uintptr_t> keys;
  QMessage m;
  while (keys.size() < 9 &&
         WaitFor(m, 10000, [&](const QMessage& x) { return x.Message == WM_KEYDOWN; })) {
    EXPECT_EQ(m.Window, w);
    keys.push_back(m.WParam);
  }
  EXPECT_EQ(WaitProgram(pid), 0);
  EXPECT_EQ(keys, (std::vector<uintptr_t>{86, VK_ESCAPE, VK_RETURN, 116, VK_PRIOR, VK_NEXT, VK_LEFT,
                                          VK_RIGHT, VK_SPACE}));
}

TEST_F(X11Window, AKeyHeldDownRepeatsAsKeyDownsMarkedAsRepeatsAndIsReleasedOnce) {
  QWindowId w = Make(Bounds(60, 60, 200, 100), "lumivale repeat test");
  // Held for more than the server's repeat delay (660 ms), then pressed
  // once more.
  int pid =
      StartProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                    "^lumivale repeat test$", "windowfocus", "--sync", "%1", "keydown", "Right",
                    "sleep", "1.2", "keyup", "Right", "sleep", "0.2", "key", "Right"});
  ASSERT_GT(pid, 0);
  std::vector<QMessage> keys;
  QMessage m;
  auto isKey = [](const QMessage& x) { return x.Message == WM_KEYDOWN || x.Message == WM_KEYUP; };
  while (WaitFor(m, 3000, isKey)) keys.push_back(m);
  EXPECT_EQ(WaitProgram(pid), 0);
  // Down, its repeats, up; down, up.
  ASSERT_GE(keys.size(), 6u);
  EXPECT_EQ(keys.front(), (QMessage{w, WM_KEYDOWN, VK_RIGHT, 0}));
  for (size_t i = 1; i + 3 < keys.size(); ++i)
    EXPECT_EQ(keys[i], (QMessage{w, WM_KEYDOWN, VK_RIGHT, KeyWasDown})) << i;
  const std::vector<QMessage> end(keys.end() - 3, keys.end());
  EXPECT_EQ(end, (std::vector<QMessage>{{w, WM_KEYUP, VK_RIGHT, 0},
                                        {w, WM_KEYDOWN, VK_RIGHT, 0},
                                        {w, WM_KEYUP, VK_RIGHT, 0}}));
}

// A key held when the show window goes is released elsewhere: the next
// show's first press of it is a new press, not a repeat.
TEST_F(X11Window, AKeyReleasedAfterTheShowWentIsNotARepeatInTheNext) {
  auto isKeyDown = [](const QMessage& x) { return x.Message == WM_KEYDOWN; };
  QMessage m;
  QWindowId show = Make(Bounds(10, 10, 20, 20), "lumivale show");
  ASSERT_TRUE(TestHost().SetFullScreen(show));
  ASSERT_EQ(WaitProgram(StartProgram({"xdotool", "keydown", "Right"})), 0);
  ASSERT_TRUE(WaitFor(m, 5000, isKeyDown));
  TestHost().DestroyWindow(show);
  ASSERT_EQ(WaitProgram(StartProgram({"xdotool", "keyup", "Right"})), 0);
  WaitFor(m, 300, [](const QMessage&) { return false; });
  QWindowId next = Make(Bounds(10, 10, 20, 20), "lumivale next show");
  ASSERT_TRUE(TestHost().SetFullScreen(next));
  ASSERT_EQ(WaitProgram(StartProgram({"xdotool", "key", "Right"})), 0);
  ASSERT_TRUE(WaitFor(m, 5000, isKeyDown));
  EXPECT_EQ(m, (QMessage{next, WM_KEYDOWN, VK_RIGHT, 0}));
  TestHost().DestroyWindow(next);
}

TEST_F(X11Window, TheFullScreenWindowTakesTheKeyboardItself) {
  QWindowId other = Make(Bounds(0, 0, 100, 100), "lumivale other window");
  QWindowId show = Make(Bounds(10, 10, 20, 20), "lumivale show");
  // Another window has the keyboard when the show starts.
  ASSERT_EQ(WaitProgram(StartProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                      "^lumivale other window$", "windowfocus", "--sync", "%1"})),
            0);
  ASSERT_TRUE(TestHost().SetFullScreen(show));
  // No focusing by the helper: keys typed anywhere reach the show.
  int pid = StartProgram({"xdotool", "key", "a"});
  QMessage m;
  // The helper names no window, so the key goes wherever the focus is. It reaches show only if
  // SetFullScreen took the focus away from the other window.
  ASSERT_TRUE(WaitFor(m, 5000, [](const QMessage& x) { return x.Message == WM_KEYDOWN; }));
  EXPECT_EQ(m, (QMessage{show, WM_KEYDOWN, 'A', 0}));
  EXPECT_EQ(WaitProgram(pid), 0);
  TestHost().DestroyWindow(show);
  TestHost().DestroyWindow(other);
}

TEST_F(X11Window, CloseBoxAndTerminationSignalBecomeCloseRequests) {
  QWindowId w = Make(Bounds(60, 200, 120, 80), "lumivale close test");
  QForeignWindow manager;
  ASSERT_TRUE(manager.CloseWindowNamed("lumivale close test", 5000));
  QMessage m;
  ASSERT_TRUE(WaitFor(m, 5000, [](const QMessage& x) { return x.Message == WM_CLOSE; }));
  EXPECT_EQ(m.Window, w);
  // SIGTERM closes the main window (the first top-level window there is).
  raise(SIGTERM);
  ASSERT_TRUE(WaitFor(m, 5000, [](const QMessage& x) { return x.Message == WM_CLOSE; }));
  EXPECT_EQ(m.Window, w);
  // Its default handling destroys the window.
  DispatchMessage(m);
  EXPECT_FALSE(TestHost().IsWindow(w));
  EXPECT_TRUE(Recorder.Saw(WM_DESTROY, w));
}

TEST_F(X11Window, PostedMessagesComeFirstThenQuitThenPaint) {
  QWindowId w = Make(Bounds(10, 10, 30, 30));
  QMessage m;
  // What the server says of the new window (its mapping, its first paint)
  // may come a while later, more so on a busy machine: all of it is taken
  // before the order is looked at.
  WaitFor(m, 300, [](const QMessage&) { return false; });
  while (TestHost().PeekMessage(m)) {
  }
  TestHost().InvalidateWindow(w);
  TestHost().PostQuitMessage(3);
  TestHost().PostMessage(w, WM_SAVERSTART, 1, 2);
  ASSERT_TRUE(TestHost().PeekMessage(m));
  EXPECT_EQ(m, (QMessage{w, WM_SAVERSTART, 1, 2}));
  EXPECT_FALSE(TestHost().GetMessage(m));
  EXPECT_EQ(m.Message, WM_QUIT);
  EXPECT_EQ(m.WParam, 3u);
  ASSERT_TRUE(TestHost().PeekMessage(m));
  EXPECT_EQ(m, (QMessage{w, WM_PAINT, 0, 0}));
  EXPECT_FALSE(TestHost().PeekMessage(m));
}

TEST_F(X11Window, CursorIsClampedOntoTheScreenAndCountedForHiding) {
  // One past the last pixel in both directions, the smallest position that needs clamping.
  ASSERT_TRUE(TestHost().SetCursorPos(ScreenW, ScreenH));
  QPoint p;
  ASSERT_TRUE(TestHost().GetCursorPos(p));
  EXPECT_EQ(p, (QPoint{ScreenW - 1, ScreenH - 1}));
  ASSERT_TRUE(TestHost().SetCursorPos(ScreenW / 2, ScreenH / 2));
  ASSERT_TRUE(TestHost().GetCursorPos(p));
  EXPECT_EQ(p, (QPoint{ScreenW / 2, ScreenH / 2}));
  // ShowCursor returns the counter after the change, so subtracting 1 gives its value before the
  // call. Starting from 0 the four calls return 1, 0, -1 and 0, which leaves the counter as it was
  // found.
  int32_t start = TestHost().ShowCursor(true) - 1;
  EXPECT_EQ(TestHost().ShowCursor(false), start);
  EXPECT_EQ(TestHost().ShowCursor(false), start - 1);
  EXPECT_EQ(TestHost().ShowCursor(true), start);
}

TEST_F(X11Window, TheHostsWindowBecomesTheMainWindowAndTheScreen) {
  QForeignWindow saver;
  ASSERT_TRUE(saver.Create(Bounds(400, 100, 320, 240), 0x000000, "xscreensaver pane"));
  ASSERT_TRUE(TestHost().AdoptHostWindow(saver.Id()));
  // With a host window adopted, creating the main window hands back that window's id and
  // disregards the requested rectangle.
  QWindowId w = TestHost().CreateWindow(Recorder.ClassName, "-", 0, Bounds(256, 208, 412, 265), 0);
  EXPECT_EQ(w, saver.Id());
  // The pane stands at (400, 100) on the real screen, but the program sees a screen of the pane's
  // size starting at (0, 0).
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), Bounds(0, 0, 320, 240));
  // The program's own sizing does not move the host's window.
  EXPECT_TRUE(TestHost().SetWindowBounds(w, Bounds(0, 0, 0, 0)));
  // Both sizing calls report success so that the program carries on, while the rectangle read next
  // is still the pane's own.
  EXPECT_TRUE(TestHost().SetFullScreen(w));
  QRect r;
  ASSERT_TRUE(TestHost().GetWindowRect(w, r));
  EXPECT_EQ(r, Bounds(400, 100, 320, 240));
  QRect all = Bounds(0, 0, 320, 240);
  ASSERT_EQ(TestHost().DrawToWindow(w, Request(Solid(320, 240, 255, 0, 0), all, all), nullptr),
            240);
  TestHost().Sync();
  uint32_t rgb = 0;
  ASSERT_TRUE(PixelBecomes(saver, 400 + 319, 100 + 239, 0x0000FFu, rgb));
  EXPECT_EQ(rgb, 0x0000FFu);
  // The mouse belongs to the host there: moving it does not move the
  // program's cursor.
  QPoint before, after;
  ASSERT_TRUE(TestHost().GetCursorPos(before));
  int pid = StartProgram({"xdotool", "mousemove", "5", "5"});
  // Waiting for the helper to exit makes sure the pointer has been moved before the position is
  // read again.
  EXPECT_EQ(WaitProgram(pid), 0);
  ASSERT_TRUE(TestHost().GetCursorPos(after));
  EXPECT_EQ(before, after);
  // Destroying the main window lets go of the host's window without destroying it.
  EXPECT_TRUE(TestHost().DestroyWindow(w));
  EXPECT_TRUE(TestHost().IsWindow(saver.Id()));
  // An id of 0 ends the adoption, and the primary monitor is the real screen again.
  EXPECT_TRUE(TestHost().AdoptHostWindow(0));
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), Bounds(0, 0, ScreenW, ScreenH));
}

// Takes the monitors LEFT and RIGHT that a test added away again, so that
// the server's monitors are as before for the tests that follow.
struct QRestoreMonitors {
  QForeignWindow& R;
  ~QRestoreMonitors() {
    R.RemoveMonitor("LEFT");
    R.RemoveMonitor("RIGHT");
    TestHost().AdoptHostWindow(0);
  }
};

TEST_F(X11Window, WithSeveralMonitorsTheShowCoversThePrimaryOneOnly) {
  QForeignWindow randr;
  QRestoreMonitors restore{randr};
  ASSERT_TRUE(randr.AddMonitor("LEFT", Bounds(0, 0, 400, ScreenH), false));
  ASSERT_TRUE(randr.AddMonitor("RIGHT", Bounds(400, 0, ScreenW - 400, 600), true));
  ASSERT_TRUE(TestHost().AdoptHostWindow(0)); // measures the monitors again
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), Bounds(400, 0, ScreenW - 400, 600));
  QWindowId w = Make(Bounds(0, 0, 50, 50));
  ASSERT_TRUE(TestHost().SetFullScreen(w));
  QRect r;
  ASSERT_TRUE(TestHost().GetWindowRect(w, r));
  EXPECT_EQ(r, Bounds(400, 0, ScreenW - 400, 600));
  TestHost().DestroyWindow(w);
  randr.RemoveMonitor("LEFT");
  randr.RemoveMonitor("RIGHT");
  ASSERT_TRUE(TestHost().AdoptHostWindow(0));
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), Bounds(0, 0, ScreenW, ScreenH));
}

TEST_F(X11Window, EveryMonitorCanBeCoveredAndAChangeOfThemIsPostedToTheWindows) {
  QForeignWindow randr;
  QRestoreMonitors restore{randr};
  // The primary is the right one: listed first, in the root's coordinates.
  const QRect left = Bounds(0, 0, 400, ScreenH), right = Bounds(400, 0, ScreenW - 400, 600);
  ASSERT_TRUE(randr.AddMonitor("LEFT", left, false));
  ASSERT_TRUE(randr.AddMonitor("RIGHT", right, true));
  ASSERT_TRUE(TestHost().AdoptHostWindow(0)); // measures the monitors again
  // Beside the server's own monitor of the whole screen.
  auto listed = [](const std::string& name) {
    for (const QMonitorInfo& m : TestHost().Monitors())
      if (m.Name == name) return m;
    return QMonitorInfo{};
  };
  const std::vector<QMonitorInfo> monitors = TestHost().Monitors();
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[0].Bounds, right);
  EXPECT_TRUE(monitors[0].Primary);
  EXPECT_EQ(monitors[0].Name, "RIGHT");
  EXPECT_EQ(listed("LEFT").Bounds, left);
  EXPECT_FALSE(listed("LEFT").Primary);

  // One window over each; only the primary's takes the keyboard.
  QWindowId onRight = Make(Bounds(10, 10, 50, 50)), onLeft = Make(Bounds(70, 10, 50, 50));
  ASSERT_TRUE(TestHost().SetFullScreenOn(onRight, right));
  ASSERT_TRUE(TestHost().SetFullScreenOn(onLeft, left));
  EXPECT_FALSE(TestHost().SetFullScreenOn(onLeft, Bounds(0, 0, 400, 600))); // no such monitor
  QRect r;
  ASSERT_TRUE(TestHost().GetWindowRect(onRight, r));
  EXPECT_EQ(r, right);
  ASSERT_TRUE(TestHost().GetWindowRect(onLeft, r));
  EXPECT_EQ(r, left);
  EXPECT_EQ(TestHost().GetForegroundWindow(), onRight);

  // A monitor going away reaches both windows.
  randr.RemoveMonitor("LEFT");
  std::vector<QWindowId> told;
  QMessage m;
  while (told.size() < 2 &&
         WaitFor(m, 3000, [](const QMessage& m) { return m.Message == WM_DISPLAYCHANGE; }))
    told.push_back(m.Window);
  std::sort(told.begin(), told.end());
  std::vector<QWindowId> both{onRight, onLeft};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(told, both);
  EXPECT_EQ(TestHost().Monitors().size(), 2u);
  EXPECT_EQ(listed("LEFT").Name, "");
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), right);
  TestHost().DestroyWindow(onRight);
  TestHost().DestroyWindow(onLeft);
}

TEST(X11WindowIds, AreReadInHexOrDecimalAndTheArgumentBeatsTheEnvironment) {
  EXPECT_EQ(ParseWindowId("0x1a00005"), 0x1a00005u);
  EXPECT_EQ(ParseWindowId("0X2A"), 42u);
  EXPECT_EQ(ParseWindowId("12345"), 12345u);
  // Text that is not wholly a number gives 0, the value for no window, and so does a number too
  // large for a window id: nothing is cut short at the first bad character or wrapped round.
  for (const char* bad : {"", "0x", "zz", "-5", "12ab", "0xFFFFFFFFFF", "99999999999999999999"})
    EXPECT_EQ(ParseWindowId(bad), 0u) << bad;
  setenv("XSCREENSAVER_WINDOW", "0x100", 1);
  EXPECT_EQ(XScreenSaverWindowId("/s"), 0x100u);
  EXPECT_EQ(XScreenSaverWindowId("/s --window-id 0x200"), 0x200u);
  // Clears the process-wide variable for later tests and leaves neither source of an id for the
  // last check.
  unsetenv("XSCREENSAVER_WINDOW");
  EXPECT_EQ(XScreenSaverWindowId("/s"), 0u);
}

} // namespace
} // namespace lumivale::testing
