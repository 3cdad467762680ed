// The whole program on headless sway, started as an idle tool or a user
// starts it and watched from outside: grim's screenshots, wtype's keys, a
// virtual pointer, termination signals, and the keyboard focus of a
// "desktop" window of the test's own (the show takes the keyboard when it
// comes up and gives it back when it ends).
#ifdef LUMIVALE_PROGRAM

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop/x11/x11_foreign.h"
#include "platform/profile.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "support/program_run.h"
#include "support/xvfb.h"
#include "wayland/wayland_fixture.h"

namespace lumivale::testing {
namespace {

constexpr uint32_t DesktopColour = 0x0000C0;
constexpr uint32_t PhotoColour = 0xE00000;

class WaylandProgram : public ::testing::Test {
protected:
  QProgramData Program;
  QScopedEnvironment Environment;
  std::string Data = Program.Root();
  QRecorder Recorder{"WlDesktop"};
  QWindowId Desktop = 0;

  void SetUp() override {
    Environment.Unset("DISPLAY");
    // The desktop: an ordinary window of one colour over the whole output,
    // with the keyboard.
    Desktop = TestHost().CreateWindow(Recorder.ClassName, "desktop", WS_VISIBLE,
                                      Bounds(0, 0, ScreenW, ScreenH), 0);
    ASSERT_TRUE(PumpUntil(TestHost(), 5000, [&] { return TestHost().WindowMapped(Desktop); }));
    PaintDesktop(DesktopColour);
    ASSERT_TRUE(PumpUntil(TestHost(), 5000, [&] { return HasKeyboard(); }))
        << "the desktop window has no keyboard";
  }
  void TearDown() override { TestHost().DestroyWindow(Desktop); }

  void PaintDesktop(uint32_t rgb) {
    QDibHeader h = Header24(ScreenW, ScreenH);
    std::vector<uint8_t> bits(size_t(ScreenW) * ScreenH * 3);
    for (size_t i = 0; i < bits.size(); i += 3) {
      bits[i] = uint8_t(rgb);
      bits[i + 1] = uint8_t(rgb >> 8);
      bits[i + 2] = uint8_t(rgb >> 16);
    }
    QDibDraw d;
    d.Header = &h;
    d.Bits = bits.data();
    d.Source = d.Dest = Bounds(0, 0, ScreenW, ScreenH);
    TestHost().DrawToWindow(Desktop, d, nullptr);
    TestHost().Sync();
  }
  bool HasKeyboard() { return TestHost().GetForegroundWindow() == Desktop; }
  // The show is up once it took the keyboard from the desktop.
  bool WaitShowUp(int32_t timeoutMs = 10000) {
    return PumpUntil(TestHost(), timeoutMs, [&] { return !HasKeyboard(); });
  }
  // A 16:9 photo of one colour: fitted to the screen it covers it whole.
  void Photo(const std::string& name, const std::string& colour) {
    ASSERT_TRUE(Program.Photo(name, colour, "480x270"))
        << "ImageMagick is missing: install it with tools/setup.sh";
  }
  void Delay(int seconds) { Program.Delay(seconds); }
  std::string SavedDelay() { return Program.SavedDelay(); }
  int Start(const std::string& args) { return QProgramData::Start(LUMIVALE_PROGRAM, args); }
  // Counts the pixels of an 8 x 6 grid over the screen near each colour.
  void Grid(QSwaySession& session, int& desktop, int& photo, int& other) {
    desktop = photo = other = 0;
    QScreenshot shot;
    if (!session.Screenshot(shot)) {
      other = 48;
      return;
    }
    for (int gy = 0; gy < 6; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        const uint32_t rgb = shot.Pixel(gx * ScreenW / 8 + 37, gy * ScreenH / 6 + 29);
        if (Near(rgb, DesktopColour))
          ++desktop;
        else if (Near(rgb, PhotoColour))
          ++photo;
        // A pixel at its switching frame shows the mean of the two pictures.
        else if (!Near(rgb, 0x700060))
          ++other;
      }
  }
  // Watches the first transition: the screen holds the captured desktop and
  // the photo side by side (and pixels passing between them), nothing else;
  // at its end, the photo.
  void ExpectDissolveToThePhoto(QSwaySession& session) {
    bool mixed = false, foreign = false, done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      int d, p, o;
      Grid(session, d, p, o);
      if (d > 0 && p > 0) mixed = true;
      if (o > 0) foreign = true;
      done = p == 48;
      usleep(30000);
    }
    EXPECT_TRUE(mixed);
    EXPECT_FALSE(foreign);
    EXPECT_TRUE(done);
  }
};

// The show on either shell: the layer shell, and the full-screen toplevel
// where the compositor has none (hidden here by the program's switch).
class WaylandProgramShells : public WaylandProgram,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(WaylandProgramShells, TheShowDissolvesFromTheDesktopToThePhotoAndAKeyEndsIt) {
  if (std::string(GetParam()) == "xdg") Environment.Set("LUMIVALE_WAYLAND_SHELL", "xdg");
  Photo("red.jpg", "#E00000");
  Delay(30);
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitShowUp());
  ExpectDissolveToThePhoto(TestSession());
  EXPECT_EQ(TestSession().Run({"wtype", "a"}), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_EQ(SavedDelay(), "30");
  // The desktop has the keyboard again.
  EXPECT_TRUE(PumpUntil(TestHost(), 5000, [&] { return HasKeyboard(); }));
}

INSTANTIATE_TEST_SUITE_P(Shells, WaylandProgramShells, ::testing::Values("layer", "xdg"),
                         [](const auto& info) { return std::string(info.param); });

// With StepKeys the arrows step through the show on Wayland too (keys as
// the compositor sends them, through the keymap); another key ends it.
TEST_F(WaylandProgram, WithStepKeysTheArrowsStepThroughTheShow) {
  Photo("red.jpg", "#E00000");
  Photo("blue.jpg", "#0000E0");
  std::ofstream(Data + "/config.ini") << "[Main]\nImageDelay=30\nStepKeys=1\n";
  auto covering = [&] {
    QScreenshot shot;
    if (!TestSession().Screenshot(shot)) return 0u;
    return CoveringColour(
        [&](int32_t x, int32_t y, uint32_t& rgb) {
          rgb = shot.Pixel(x, y);
          return true;
        },
        ScreenW, ScreenH, {0xE00000, 0x0000E0});
  };
  auto comesUp = [&](uint32_t colour) {
    for (int i = 0; i < 300; ++i, usleep(50000))
      if (covering() == colour) return true;
    return false;
  };
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitShowUp());
  uint32_t first = 0;
  for (int i = 0; i < 300 && first == 0; ++i, usleep(50000)) first = covering();
  ASSERT_NE(first, 0u) << "no photo came up";
  const uint32_t second = first == 0xE00000 ? 0x0000E0 : 0xE00000;
  EXPECT_EQ(TestSession().Run({"wtype", "-k", "Right"}), 0);
  EXPECT_TRUE(comesUp(second));
  EXPECT_EQ(TestSession().Run({"wtype", "-k", "Prior"}), 0);
  EXPECT_TRUE(comesUp(first));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the show ended on its own";
  EXPECT_EQ(TestSession().Run({"wtype", "a"}), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_TRUE(PumpUntil(TestHost(), 5000, [&] { return HasKeyboard(); }));
}

TEST_F(WaylandProgram, TheCompositorClosingTheShowEndsIt) {
  // sway closes only toplevels when asked; the layer surface's close (its
  // output unplugged) goes the same way through the backend.
  Environment.Set("LUMIVALE_WAYLAND_SHELL", "xdg");
  Photo("red.jpg", "#E00000");
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitShowUp());
  EXPECT_EQ(TestSession().Message({"[app_id=lumivale]", "kill"}), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_EQ(SavedDelay(), "6");
}

TEST_F(WaylandProgram, ATerminationSignalEndsTheShowAndTheSettingsAreSaved) {
  Photo("red.jpg", "#E00000");
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitShowUp());
  usleep(500000);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_EQ(SavedDelay(), "6");
}

TEST_F(WaylandProgram, WithoutAnXServerTheMessageGoesToTheErrorStream) {
  const std::string errors = Data + "/errors.txt";
  int pid = -1;
  {
    // The program's error stream goes to the file.
    const int saved = dup(2);
    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    pid = Start("/s");
    dup2(saved, 2);
    close(saved);
    close(file);
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("No pictures in the photo folder (\"" + Data + "/photos"), std::string::npos)
      << text;
}

// Beside the compositor an X server (XWayland in a session, Xvfb here)
// shows the message box; the show steps aside while it is up.
TEST_F(WaylandProgram, WithAnXServerTheMessageBoxShowsThereAndTheShowStepsAside) {
  QXvfb xvfb("1024x768x24");
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb could not be started";
  Environment.Set("DISPLAY", xvfb.Display());
  QForeignWindow probe;
  ASSERT_TRUE(probe.Connect());
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  EXPECT_NE(probe.WaitWindowNamed("Lumivale", 10000), 0u) << "no message box";
  // Were the show still up, it would show the desktop as it was captured.
  PaintDesktop(0x00A000);
  QScreenshot shot;
  ASSERT_TRUE(TestSession().Screenshot(shot));
  EXPECT_EQ(shot.Pixel(ScreenW / 2, ScreenH / 2), 0x00A000u);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "Return"})), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
}

// xscreensaver's window is an X window: X11 serves that show, whatever
// compositor the session has.
TEST_F(WaylandProgram, AWindowHandedOverByXScreenSaverIsServedByX11) {
  Photo("red.jpg", "#E00000");
  QXvfb xvfb("640x480x24");
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb could not be started";
  Environment.Set("DISPLAY", xvfb.Display());
  QForeignWindow pane;
  ASSERT_TRUE(pane.Create(Bounds(100, 100, 200, 150), 0x000000, "xscreensaver"));
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(pane.Id()));
  Environment.Set("XSCREENSAVER_WINDOW", id);
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  bool shown = false;
  for (int i = 0; i < 300 && !shown; ++i) {
    uint32_t rgb = 0;
    shown = pane.ScreenPixel(150, 150, rgb) && Near(rgb, PhotoColour);
    usleep(50000);
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(HasKeyboard()) << "the show came up on the compositor";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
}

TEST_F(WaylandProgram, TheCompositorGoingAwayEndsTheShowWithoutAHang) {
  Photo("red.jpg", "#E00000");
  QSwaySession own;
  ASSERT_TRUE(own.Start(640, 480)) << own.Failure();
  Environment.Set("WAYLAND_DISPLAY", own.Socket());
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  usleep(1500000); // well into the first dissolve
  own.Stop();
  EXPECT_EQ(WaitExit(pid, 5000), 0) << "the program hung after its compositor went away";
  EXPECT_EQ(SavedDelay(), "6");
}

// The idle tool of the README's recipe starts the show; the show holds no
// idle inhibitor, so the tool's later timeout (which would power the
// outputs off) still comes while the show runs; a key ends the show.
TEST_F(WaylandProgram, SwayidleStartsTheShowAndItsLaterTimeoutStillComes) {
  Photo("red.jpg", "#E00000");
  const std::string marker = Data + "/powered-off";
  const int idle = StartProgram({"swayidle", "timeout", "1", std::string(LUMIVALE_PROGRAM) + " /s",
                                 "timeout", "4", "touch '" + marker + "'"});
  ASSERT_GT(idle, 0) << "swayidle could not be started";
  EXPECT_TRUE(WaitShowUp(15000)) << "the idle tool did not start the show";
  bool later = false;
  for (int i = 0; i < 100 && !later; ++i) {
    later = std::filesystem::exists(marker);
    usleep(100000);
  }
  EXPECT_TRUE(later) << "the later timeout did not come while the show ran";
  EXPECT_FALSE(HasKeyboard()) << "the show ended on its own";
  EXPECT_EQ(TestSession().Run({"wtype", "a"}), 0);
  // The key ends the show; the idle tool is stopped before it could start
  // another one.
  EXPECT_TRUE(PumpUntil(TestHost(), 5000, [&] { return HasKeyboard(); }));
  kill(idle, SIGTERM);
  EXPECT_EQ(WaitExit(idle, 5000), 0);
}

// A key, pointer travel of more than an eighth of the output's width, or
// SIGTERM ends the show within 250 ms at any moment: while it prepares a
// 6000 x 4000 photo, during the first transition, in the pause, during the
// second preparation and the second transition. Measured from the moment
// the stop is sent (wtype's own start included) to the moment the process
// has ended.
TEST_F(WaylandProgram, EveryStopEndsTheProgramWithin250MsAtAnyMoment) {
  Program.LargePhotos();
  Delay(1);
  // Starts the show, waits At ms from the moment it is up, stops it.
  auto trial = [&](const std::function<void(int pid)>& stop, int at) {
    return StopTrial(
        TestHost(), TestPointer(), [&] { return Start("/s"); }, [&] { return HasKeyboard(); }, stop,
        at);
  };
  // The pointer travels right and left by turns, so that it never runs
  // into the output's edge.
  double travel = ScreenW / 8 + 20;
  auto move = [&](int) {
    TestPointer().Move(travel, 0);
    travel = -travel;
  };
  RunStopTrials(
      {{"SIGTERM", [&](int at) { return trial([](int pid) { kill(pid, SIGTERM); }, at); }},
       {"key (wtype)",
        [&](int at) {
          return trial([](int) { TestSession().Run({"wtype", "a"}); }, at);
        }},
       {"pointer travel", [&](int at) { return trial(move, at); }}},
      30, 3600, 20270102);
  EXPECT_EQ(SavedDelay(), "1");
}

} // namespace
} // namespace lumivale::testing

#endif
