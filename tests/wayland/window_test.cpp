// The Wayland backend on headless sway: the outputs as monitors, full-screen
// surfaces on each, frames and their change lists as the compositor shows
// them (read back with grim), keys and pointer travel, the screen copy, the
// xdg toplevel where the layer shell is hidden, and dialogs of the dialog
// desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/dialog_service.h"
#include "support/environment.h"
#include "wayland/wayland_fixture.h"

namespace lumivale::testing {
namespace {

// A 24-bit frame of Width x Height whose colours vary with the position, so
// that a misplaced or stale pixel shows.
struct QFrame {
  QDibHeader Header;
  std::vector<uint8_t> Bits;
  QFrame(int32_t width, int32_t height) : Header(Header24(width, height)) {
    Bits.resize(size_t(width) * size_t(height) * 3);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        Set(x, y,
            uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 |
                uint32_t((x + y) & 0xFF));
  }
  int32_t Width() const { return Header.biWidth; }
  int32_t Height() const { return -Header.biHeight; }
  // Pixel (X, Y) as 0xRRGGBB.
  void Set(int32_t x, int32_t y, uint32_t rgb) {
    uint8_t* p = Bits.data() + (size_t(y) * size_t(Width()) + size_t(x)) * 3;
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
  }
  uint32_t Get(int32_t x, int32_t y) const {
    const uint8_t* p = Bits.data() + (size_t(y) * size_t(Width()) + size_t(x)) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  void Fill(uint32_t rgb) {
    for (int32_t y = 0; y < Height(); ++y)
      for (int32_t x = 0; x < Width(); ++x) Set(x, y, rgb);
  }
  QDibDraw Draw(int32_t left = 0, int32_t top = 0) const {
    QDibDraw d;
    d.Header = &Header;
    d.Bits = Bits.data();
    d.Source = Bounds(0, 0, Width(), Height());
    d.Dest = Bounds(left, top, Width(), Height());
    return d;
  }
};

// The pixels of Shot at (Left, Top) onward that differ from Frame; a few
// of them are named in Where.
int64_t Differences(const QScreenshot& shot, const QFrame& frame, std::string& where,
                    int32_t left = 0, int32_t top = 0) {
  int64_t n = 0;
  for (int32_t y = 0; y < frame.Height(); ++y)
    for (int32_t x = 0; x < frame.Width(); ++x) {
      const uint32_t got = shot.Pixel(left + x, top + y), want = frame.Get(x, y);
      if (got == want) continue;
      if (n++ < 3) {
        char text[96];
        std::snprintf(text, sizeof text, " (%d,%d): %06x not %06x", x, y, got, want);
        where += text;
      }
    }
  return n;
}

// A full-screen window of the recorder's class on the output with Bounds
// (the primary when empty), once it is on the screen.
QWindowId FullScreenWindow(QWaylandHost& host, QRecorder& recorder, const QRect& monitor = {}) {
  QWindowId w = host.CreateWindow(recorder.ClassName, "show", 0, QRect{}, 0);
  EXPECT_NE(w, 0u);
  EXPECT_TRUE(monitor == QRect{} ? host.SetFullScreen(w) : host.SetFullScreenOn(w, monitor));
  EXPECT_TRUE(PumpUntil(host, 5000, [&] { return host.WindowMapped(w); })) << "not on the screen";
  return w;
}

TEST(WaylandMonitors, TheOutputIsThePrimaryMonitorAtItsOwnPixels) {
  const std::vector<QMonitorInfo> m = TestHost().Monitors();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Bounds, Bounds(0, 0, ScreenW, ScreenH));
  EXPECT_TRUE(m[0].Primary);
  EXPECT_EQ(m[0].Dpi, 96u);
  EXPECT_EQ(m[0].Name, "HEADLESS-1");
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), m[0].Bounds);
  EXPECT_EQ(TestHost().DesktopRect(), m[0].Bounds);
  EXPECT_TRUE(TestHost().LayerShellActive());
}

// Scaled outputs keep their own pixels: the frame reaches the screen pixel
// for pixel, through the buffer scale (2) or the viewport (1.5).
class WaylandScaled : public ::testing::TestWithParam<const char*> {};

TEST_P(WaylandScaled, AFullScreenFrameCoversTheOutputPixelForPixel) {
  const std::string scale = GetParam();
  QRecorder recorder("WlScaled");
  ASSERT_EQ(TestSession().Message({"output", "HEADLESS-1", "scale", scale}), 0);
  const uint32_t dpi = uint32_t(96 * std::stod(scale) + 0.5);
  EXPECT_TRUE(PumpUntil(TestHost(), 5000, [&] {
    auto m = TestHost().Monitors();
    return m.size() == 1 && m[0].Dpi == dpi;
  }));
  EXPECT_EQ(TestHost().PrimaryMonitorRect(), Bounds(0, 0, ScreenW, ScreenH));
  QWindowId w = FullScreenWindow(TestHost(), recorder);
  QFrame frame(ScreenW, ScreenH);
  EXPECT_EQ(TestHost().DrawToWindow(w, frame.Draw(), nullptr), ScreenH);
  std::string where;
  // Filtering on the way may round a colour by a step or so where the scale
  // is not whole; every pixel must still be the one drawn there.
  const QScreenshot shot = Shot();
  ASSERT_EQ(shot.Width, ScreenW);
  int64_t far = 0;
  for (int32_t y = 0; y < ScreenH; y += 7)
    for (int32_t x = 0; x < ScreenW; x += 7) {
      const uint32_t got = shot.Pixel(x, y), want = frame.Get(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 2) {
          if (far++ < 3) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
          break;
        }
    }
  EXPECT_EQ(far, 0) << where;
  TestHost().DestroyWindow(w);
  ASSERT_EQ(TestSession().Message({"output", "HEADLESS-1", "scale", "1"}), 0);
  EXPECT_TRUE(PumpUntil(TestHost(), 5000, [] { return TestHost().Monitors()[0].Dpi == 96; }));
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandScaled, ::testing::Values("1", "2", "1.5"),
                         [](const auto& info) {
                           std::string s = info.param;
                           std::replace(s.begin(), s.end(), '.', '_');
                           return "x" + s;
                         });

// A dissolve's frames come with change lists; whichever buffer a frame goes
// into, the screen then shows the whole frame, and only the damaged part
// had to be sent.
TEST(WaylandFrames, ChangeListsBringEveryBufferToTheNewestFrame) {
  QRecorder recorder("WlFrames");
  QWindowId w = FullScreenWindow(TestHost(), recorder);
  QFrame frame(ScreenW, ScreenH);
  ASSERT_EQ(TestHost().DrawToWindow(w, frame.Draw(), nullptr), ScreenH);
  std::string where;
  EXPECT_EQ(Differences(Shot(), frame, where), 0) << "whole frame:" << where;
  std::mt19937 random(5);
  // Each step changes two runs, the first of them the second of the step
  // before, as a dissolve's frames do: scattered pixels and a block, each
  // run in increasing order.
  std::vector<uint32_t> runs[2];
  for (int step = 1; step <= 6; ++step) {
    runs[0] = std::move(runs[1]);
    std::vector<uint32_t>& fresh = runs[1];
    fresh.clear();
    for (int i = 0; i < 2000; ++i)
      fresh.push_back(uint32_t(random() % uint32_t(ScreenW * ScreenH)));
    for (int32_t y = 300; y < 340; ++y)
      for (int32_t x = 100 * step; x < 100 * step + 40; ++x)
        fresh.push_back(uint32_t(y * ScreenW + x));
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    const uint32_t colour = 0x102030u * uint32_t(step);
    QDrawChanges changes;
    for (const std::vector<uint32_t>& run : runs) {
      for (uint32_t p : run) frame.Set(int32_t(p % ScreenW), int32_t(p / ScreenW), colour);
      changes.Pixels[changes.Runs] = run.data();
      changes.Counts[changes.Runs++] = int64_t(run.size());
    }
    ASSERT_EQ(TestHost().DrawToWindow(w, frame.Draw(), &changes), ScreenH);
    where.clear();
    EXPECT_EQ(Differences(Shot(), frame, where), 0) << "step " << step << ":" << where;
  }
  // A draw of part of the window keeps the rest as it was.
  QFrame patch(64, 48);
  patch.Fill(0xFFFFFF);
  ASSERT_EQ(TestHost().DrawToWindow(w, patch.Draw(500, 600), nullptr), 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) frame.Set(500 + x, 600 + y, 0xFFFFFF);
  where.clear();
  EXPECT_EQ(Differences(Shot(), frame, where), 0) << "patch:" << where;
  // The window reads back what it shows.
  std::vector<uint8_t> px(16 * 4);
  QPixelTarget t{px.data(), 4, 4, 16};
  ASSERT_TRUE(TestHost().ReadWindowPixels(w, Bounds(498, 598, 4, 4), t));
  EXPECT_EQ(px[0] | px[1] << 8 | px[2] << 16, int(frame.Get(498, 598)));
  EXPECT_EQ(px[2 * 16 + 8] | px[2 * 16 + 9] << 8 | px[2 * 16 + 10] << 16, 0xFFFFFF);
  TestHost().DestroyWindow(w);
}

// Any key reaches the show's surface, which has the keyboard to itself.
struct QKeyCase {
  const char* Name;
  std::vector<std::string> Wtype;
  uint32_t Code;
};

void PrintTo(const QKeyCase& key, std::ostream* out) {
  *out << key.Name;
}

class WaylandKeys : public ::testing::TestWithParam<QKeyCase> {};

TEST_P(WaylandKeys, ReachTheFullScreenWindowUnderTheirCodes) {
  QRecorder recorder("WlKeys");
  QWindowId w = FullScreenWindow(TestHost(), recorder);
  std::vector<std::string> args{"wtype"};
  args.insert(args.end(), GetParam().Wtype.begin(), GetParam().Wtype.end());
  ASSERT_EQ(TestSession().Run(args), 0);
  QMessage m;
  ASSERT_TRUE(WaitFor(m, 5000, [&](const QMessage& x) { return x.Message == WM_KEYDOWN; }));
  EXPECT_EQ(m.Window, w);
  EXPECT_EQ(m.WParam, GetParam().Code);
  EXPECT_EQ(TestHost().GetForegroundWindow(), w);
  TestHost().DestroyWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Keys, WaylandKeys,
                         ::testing::Values(QKeyCase{"letter", {"v"}, 'V'},
                                           QKeyCase{"digit", {"7"}, '7'},
                                           QKeyCase{"escape", {"-k", "Escape"}, VK_ESCAPE},
                                           QKeyCase{"enter", {"-k", "Return"}, VK_RETURN},
                                           QKeyCase{"function", {"-k", "F13"}, 124},
                                           QKeyCase{"unnamed", {"-k", "Menu"}, 0xFC}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Wayland tells where the pointer is only over the program's own surfaces:
// the cursor the program sees moves by the pointer's travel there.
TEST(WaylandPointer, TravelOverTheShowMovesTheProgramsCursor) {
  QRecorder recorder("WlPointer");
  QWindowId w = FullScreenWindow(TestHost(), recorder);
  ASSERT_TRUE(TestHost().SetCursorPos(ScreenW - 1, ScreenH - 1));
  // The pointer comes onto the surface (wherever it stood): no travel yet.
  QMessage m;
  for (int i = 0; i < 20 && !recorder.Saw(WM_MOUSEMOVE, w); ++i) {
    ASSERT_TRUE(TestPointer().Move(1, 1));
    WaitFor(m, 100, [](const QMessage&) { return false; });
  }
  ASSERT_TRUE(recorder.Saw(WM_MOUSEMOVE, w));
  QPoint start;
  ASSERT_TRUE(TestHost().GetCursorPos(start));
  EXPECT_LE(std::abs(start.X - (ScreenW - 1)) + std::abs(start.Y - (ScreenH - 1)), 2);
  // Travel counts in every direction, also beyond the screen's edge: the
  // program's cursor is not the pointer.
  ASSERT_TRUE(TestPointer().Move(300, 40, 6));
  QPoint now;
  EXPECT_TRUE(PumpUntil(TestHost(), 5000, [&] {
    TestHost().GetCursorPos(now);
    return now.Y - start.Y == 40;
  }));
  EXPECT_EQ(now.X - start.X, 300);
  TestHost().DestroyWindow(w);
}

// Each output gets a surface of its own; the set changing is told to the
// windows, and a full-screen window follows its output. (On a compositor of
// its own: sway's headless outputs cannot be taken away again.)
TEST(WaylandOutputs, EveryOutputShowsItsOwnWindowAndTheWindowsFollowTheirOutputs) {
  QSwaySession session;
  ASSERT_TRUE(session.Start(ScreenW, ScreenH)) << session.Failure();
  QWaylandHost host;
  ASSERT_TRUE(host.Open(session.Socket().c_str()));
  QUseHost use(host);
  host.ShowCursor(false);
  QRecorder recorder("WlOutputs");
  QWindowId top = host.CreateWindow(recorder.ClassName, "main", 0, QRect{}, 0);
  const std::string second = session.AddOutput(1280, 720, ScreenW);
  ASSERT_FALSE(second.empty());
  QMessage m;
  ASSERT_TRUE(
      WaitForOn(host, m, 5000, [](const QMessage& x) { return x.Message == WM_DISPLAYCHANGE; }));
  EXPECT_EQ(m.Window, top);
  // The change may come in parts: the monitors are read once it settled.
  auto settled = [&](const QRect& bounds) {
    return PumpUntil(host, 5000, [&] {
      auto all = host.Monitors();
      return all.size() == 2 && all[1].Bounds == bounds;
    });
  };
  EXPECT_TRUE(settled(Bounds(ScreenW, 0, 1280, 720)));
  const std::vector<QMonitorInfo> all = host.Monitors();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Name, "HEADLESS-1");
  EXPECT_TRUE(all[0].Primary);
  EXPECT_EQ(all[1].Name, second);
  EXPECT_FALSE(all[1].Primary);
  EXPECT_EQ(host.DesktopRect(), Bounds(0, 0, ScreenW + 1280, ScreenH));
  EXPECT_FALSE(host.SetFullScreenOn(top, Bounds(1, 0, 1280, 720)));

  QWindowId a = FullScreenWindow(host, recorder, all[0].Bounds);
  QWindowId b = FullScreenWindow(host, recorder, all[1].Bounds);
  QFrame red(ScreenW, ScreenH), green(1280, 720);
  red.Fill(0xE00000);
  green.Fill(0x00C000);
  EXPECT_EQ(host.DrawToWindow(a, red.Draw(), nullptr), ScreenH);
  EXPECT_EQ(host.DrawToWindow(b, green.Draw(), nullptr), 720);
  host.Sync();
  QScreenshot one, two;
  ASSERT_TRUE(session.Screenshot(one, "HEADLESS-1"));
  ASSERT_TRUE(session.Screenshot(two, second));
  std::string where;
  EXPECT_EQ(Differences(one, red, where), 0) << where;
  EXPECT_EQ(Differences(two, green, where), 0) << where;

  // The second output moves below the first: its window goes along.
  ASSERT_EQ(session.Message({"output", second, "position", "0", std::to_string(ScreenH)}), 0);
  EXPECT_TRUE(WaitForOn(host, m, 5000, [&](const QMessage& x) {
    return x.Message == WM_DISPLAYCHANGE && x.Window == a;
  }));
  EXPECT_TRUE(settled(Bounds(0, ScreenH, 1280, 720)));
  QRect r;
  ASSERT_TRUE(host.GetWindowRect(b, r));
  EXPECT_EQ(r, Bounds(0, ScreenH, 1280, 720));
  EXPECT_TRUE(host.WindowMapped(b));
  for (QWindowId w : {a, b, top}) host.DestroyWindow(w);
}

// Where the compositor has no layer shell (here hidden by the switch), a
// full-screen toplevel serves: it shows the frame, hears the keys and the
// compositor's close.
TEST(WaylandToplevel, ServesWhereTheLayerShellIsHidden) {
  QScopedEnvironment env;
  env.Set("LUMIVALE_WAYLAND_SHELL", "xdg");
  QWaylandHost host;
  ASSERT_TRUE(host.Open(TestSession().Socket().c_str()));
  EXPECT_FALSE(host.LayerShellActive());
  QUseHost use(host);
  host.ShowCursor(false);
  QRecorder recorder("WlToplevel");
  QWindowId w = FullScreenWindow(host, recorder);
  QFrame frame(ScreenW, ScreenH);
  EXPECT_EQ(host.DrawToWindow(w, frame.Draw(), nullptr), ScreenH);
  // The pointer's image goes once the pointer comes onto the surface, which
  // here sway only tells when it moves.
  ASSERT_TRUE(TestPointer().Move(1, 1));
  PumpUntil(host, 200, [] { return false; });
  QScreenshot shot;
  ASSERT_TRUE(TestSession().Screenshot(shot));
  std::string where;
  EXPECT_EQ(Differences(shot, frame, where), 0) << where;
  ASSERT_EQ(TestSession().Run({"wtype", "x"}), 0);
  QMessage m;
  ASSERT_TRUE(WaitForOn(host, m, 5000, [](const QMessage& x) { return x.Message == WM_KEYDOWN; }));
  EXPECT_EQ(m.WParam, uint32_t('X'));
  ASSERT_EQ(TestSession().Message({"[app_id=lumivale]", "kill"}), 0);
  ASSERT_TRUE(WaitForOn(host, m, 5000, [](const QMessage& x) { return x.Message == WM_CLOSE; }));
  EXPECT_EQ(m.Window, w);
  host.DestroyWindow(w);
}

// The desktop's picture comes from the screen copy: here an ordinary
// window of the program covering the output; without the screen copy, black.
TEST(WaylandScreenCopy, TheDesktopReadsWhatTheOutputShowsElseBlack) {
  QRecorder recorder("WlDesktop");
  QWindowId w = TestHost().CreateWindow(recorder.ClassName, "desktop", WS_VISIBLE,
                                        Bounds(0, 0, ScreenW, ScreenH), 0);
  ASSERT_TRUE(PumpUntil(TestHost(), 5000, [&] { return TestHost().WindowMapped(w); }));
  QFrame blue(ScreenW, ScreenH);
  blue.Fill(0x0000C0);
  blue.Set(0, 0, 0x123456);
  ASSERT_EQ(TestHost().DrawToWindow(w, blue.Draw(), nullptr), ScreenH);
  TestHost().Sync();
  std::vector<uint8_t> px(size_t(ScreenW) * ScreenH * 4);
  QPixelTarget t{px.data(), ScreenW, ScreenH, ScreenW * 4};
  auto rgb = [&](int32_t x, int32_t y) {
    const uint8_t* p = px.data() + (size_t(y) * ScreenW + size_t(x)) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  ASSERT_TRUE(TestHost().ScreenCopyActive());
  ASSERT_TRUE(TestHost().ReadWindowPixels(TestHost().GetDesktopWindow(),
                                          TestHost().PrimaryMonitorRect(), t));
  EXPECT_EQ(rgb(0, 0), 0x123456u);
  EXPECT_EQ(rgb(ScreenW / 2, ScreenH / 2), 0x0000C0u);
  EXPECT_EQ(rgb(ScreenW - 1, ScreenH - 1), 0x0000C0u);

  QScopedEnvironment env;
  env.Set("LUMIVALE_WAYLAND_SCREENCOPY", "0");
  QWaylandHost blind;
  ASSERT_TRUE(blind.Open(TestSession().Socket().c_str()));
  EXPECT_FALSE(blind.ScreenCopyActive());
  ASSERT_TRUE(blind.ReadWindowPixels(blind.GetDesktopWindow(), blind.PrimaryMonitorRect(), t));
  EXPECT_EQ(rgb(ScreenW / 2, ScreenH / 2), 0u);
  TestHost().DestroyWindow(w);
}

// A dialog desktop whose dialog notes whether the show was on the screen
// while it was up.
class QDialogDesktop : public QHost, public QDialogService {
public:
  explicit QDialogDesktop(QWaylandHost& host) : Host(host) {}
  QWaylandHost& Host;
  QWindowId Show = 0;
  int Shown = 0;
  bool ShowWasMapped = true;
  QServices Services() override { return QServices{.Dialogs = this}; }
  int32_t ShowModal(QDialog&) override {
    ++Shown;
    Host.Sync();
    ShowWasMapped = Host.WindowMapped(Show);
    return mrOk;
  }
  void FatalMessageBox(const std::string&, const std::string&) override { ++Shown; }
  void MessageBeep(QIconKind) override {}
};

TEST(WaylandDialogs, TheShowStepsAsideWhileADialogOfTheDialogDesktopIsUp) {
  QWaylandHost host;
  ASSERT_TRUE(host.Open(TestSession().Socket().c_str()));
  auto desktop = std::make_unique<QDialogDesktop>(host);
  QDialogDesktop& dialogs = *desktop;
  host.UseDialogHost(std::move(desktop));
  QUseHost use(host);
  host.ShowCursor(false);
  QRecorder recorder("WlDialogs");
  dialogs.Show = FullScreenWindow(host, recorder);
  QFrame frame(ScreenW, ScreenH);
  frame.Fill(0x336699);
  ASSERT_EQ(host.DrawToWindow(dialogs.Show, frame.Draw(), nullptr), ScreenH);
  QDialog d;
  EXPECT_EQ(host.ShowModal(d), mrOk);
  EXPECT_EQ(dialogs.Shown, 1);
  EXPECT_FALSE(dialogs.ShowWasMapped);
  // Back on the screen with the frame it had.
  ASSERT_TRUE(PumpUntil(host, 5000, [&] { return host.WindowMapped(dialogs.Show); }));
  host.Sync();
  QScreenshot shot;
  ASSERT_TRUE(TestSession().Screenshot(shot));
  std::string where;
  EXPECT_EQ(Differences(shot, frame, where), 0) << where;
  host.DestroyWindow(dialogs.Show);
}

} // namespace
} // namespace lumivale::testing
