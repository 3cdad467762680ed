// The whole program on headless sway with two outputs, watched from outside
// as in program_test.cpp: the primary HEADLESS-1 of 1920 x 1080 pixels and,
// left of it at scale 2, HEADLESS-2 of 2560 x 2048 pixels (1280 x 1024 in
// the compositor's layout, so at negative places in it). Each output first
// shows a desktop window of the test's own in two colours side by side, so
// that the first picture of each output can be told for its own piece of
// the screen. (A compositor of the test's own: the outputs that sway 1.7
// adds cannot be taken away again.)
#ifdef LUMIVALE_PROGRAM

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "platform/profile.h"
#include "support/environment.h"
#include "support/program_run.h"
#include "wayland/wayland_fixture.h"

namespace lumivale::testing {
namespace {

// An output of the test compositor, and the desktop it shows.
struct QTestOutput {
  const char* Name;
  int32_t Width, Height; // its own pixels
  int32_t Scale;
  uint32_t DesktopLeft, DesktopRight; // the desktop's colours, left and right half
};
const QTestOutput Outputs[2] = {{"HEADLESS-1", 1920, 1080, 1, 0x0000C0, 0x00A0A0},
                                {"HEADLESS-2", 2560, 2048, 2, 0xC0C000, 0xC000C0}};

// The desktop's colour at (X, Y) of the output.
uint32_t DesktopAt(const QTestOutput& o, int32_t x) {
  return x < o.Width / 2 ? o.DesktopLeft : o.DesktopRight;
}

// Where a 4:3 photo lies fitted to the output: 1440 x 1080 in the middle of
// the primary, 2560 x 1920 in the middle of the other.
QRect FittedPhoto(const QTestOutput& o) {
  if (o.Width * 3 > o.Height * 4) {
    const int32_t w = o.Height * 4 / 3;
    return Bounds((o.Width - w) / 2, 0, w, o.Height);
  }
  const int32_t h = o.Width * 3 / 4;
  return Bounds(0, (o.Height - h) / 2, o.Width, h);
}

uint32_t Mean(uint32_t a, uint32_t b) {
  return ((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F);
}

// The outputs the program made its full-screen surfaces for, by name, as
// its WAYLAND_DEBUG trace tells: "overlay" for a layer surface on the
// overlay layer, "layer N" on another, "toplevel" for a full-screen
// toplevel.
std::map<std::string, std::vector<std::string>> SurfacesByOutput(const std::string& traceFile) {
  static const std::regex name(R"re((wl_output@\d+)\.name\("([^"]*)"\))re");
  static const std::regex layer(R"re(-> zwlr_layer_shell_v1@\d+\.get_layer_surface\()re"
                                R"re(new id [^,]+, wl_surface@\d+, (wl_output@\d+), (\d+),)re");
  static const std::regex toplevel(R"re(-> xdg_toplevel@\d+\.set_fullscreen\((wl_output@\d+)\))re");
  std::map<std::string, std::string> names;
  std::map<std::string, std::vector<std::string>> surfaces;
  std::ifstream in(traceFile);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, name))
      names[m[1]] = m[2];
    else if (std::regex_search(line, m, layer))
      surfaces[names[m[1]]].push_back(m[2] == "3" ? "overlay" : "layer " + m[2].str());
    else if (std::regex_search(line, m, toplevel))
      surfaces[names[m[1]]].push_back("toplevel");
  }
  return surfaces;
}

class WaylandTwoOutputs : public ::testing::Test {
protected:
  QProgramData Program;
  QScopedEnvironment Environment;
  std::string Data = Program.Root();
  QSwaySession Session;
  QVirtualPointer Pointer;
  QWaylandHost Host;
  std::optional<QUseHost> Use;
  std::optional<QRecorder> Recorder;
  QWindowId Desktops[2] = {0, 0};

  void SetUp() override {
    ASSERT_TRUE(Session.Start(Outputs[0].Width, Outputs[0].Height)) << Session.Failure();
    const QTestOutput& left = Outputs[1];
    ASSERT_EQ(Session.AddOutput(left.Width, left.Height, -left.Width / left.Scale, 0, left.Scale),
              left.Name);
    Environment.Set("WAYLAND_DISPLAY", Session.Socket());
    Environment.Unset("DISPLAY");
    ASSERT_TRUE(Pointer.Connect(Session.Socket())) << "no virtual pointer";
    ASSERT_TRUE(Host.Open(Session.Socket().c_str()));
    Use.emplace(Host);
    Host.ShowCursor(false);
    Recorder.emplace("WlDesktops");
    // A desktop window over each output (a floating window of the output's
    // size lies in its middle), the second one with the keyboard.
    for (size_t i = 0; i < 2; ++i) {
      const QTestOutput& o = Outputs[i];
      ASSERT_EQ(Session.Message({"focus", "output", o.Name}), 0);
      const int32_t w = o.Width / o.Scale, h = o.Height / o.Scale;
      Desktops[i] =
          Host.CreateWindow(Recorder->ClassName, "desktop", WS_VISIBLE, Bounds(0, 0, w, h), 0);
      ASSERT_TRUE(PumpUntil(Host, 5000, [&] { return Host.WindowMapped(Desktops[i]); }));
      QDibHeader header = Header24(w, h);
      std::vector<uint8_t> bits(size_t(w) * size_t(h) * 3);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t rgb = DesktopAt(o, x * o.Scale);
          uint8_t* p = bits.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
          p[0] = uint8_t(rgb);
          p[1] = uint8_t(rgb >> 8);
          p[2] = uint8_t(rgb >> 16);
        }
      QDibDraw d;
      d.Header = &header;
      d.Bits = bits.data();
      d.Source = d.Dest = Bounds(0, 0, w, h);
      ASSERT_EQ(Host.DrawToWindow(Desktops[i], d, nullptr), h);
    }
    Host.Sync();
    ASSERT_TRUE(PumpUntil(Host, 5000, [&] { return HasKeyboard(); }))
        << "the desktop has no keyboard";
    ParkPointer();
    ASSERT_TRUE(PumpUntil(Host, 5000, [&] {
      Pointer.Move(1, 1);
      return Recorder->Saw(WM_MOUSEMOVE, Desktops[0]);
    })) << "the pointer is not on the primary";
  }

  void TearDown() override {
    for (QWindowId w : Desktops)
      if (w) Host.DestroyWindow(w);
    Recorder.reset();
    Use.reset();
    Host.Close();
  }

  bool HasKeyboard() {
    const QWindowId w = Host.GetForegroundWindow();
    return w != 0 && (w == Desktops[0] || w == Desktops[1]);
  }
  // The show is up once it took the keyboard from the desktop.
  bool WaitShowUp(int32_t timeoutMs = 10000) {
    return PumpUntil(Host, timeoutMs, [&] { return !HasKeyboard(); });
  }
  // The pointer to the middle of the primary, away from the other output
  // (sway places it from the layout's top left corner).
  void ParkPointer() {
    const std::string x = std::to_string(Outputs[1].Width / Outputs[1].Scale + 900);
    EXPECT_EQ(Session.Message({"seat", "-", "cursor", "set", x, "500"}), 0);
  }
  // Two 4:3 photos: in the first slide the primary gets the first of the
  // catalogue.
  void Photos() {
    ASSERT_TRUE(Program.Photo("a-red.jpg", "#E00000", "640x480"))
        << "ImageMagick is missing: install it with tools/setup.sh";
    ASSERT_TRUE(Program.Photo("b-green.jpg", "#00E000", "640x480"));
  }
  int Start(const std::string& args, const std::string& errors = std::string()) {
    std::vector<std::string> argv{LUMIVALE_PROGRAM};
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    return StartProgram(argv, QStandardStreams{.Errors = errors});
  }
};

// --- each mode on both outputs ----------------------------------------------------

struct QModeCase {
  const char* Name;
  const char* Mode;
  const char* Shell;   // "layer", or "xdg" where the layer shell is hidden
  uint32_t Colours[2]; // the photo each output ends with (0: none, black)
};

void PrintTo(const QModeCase& c, std::ostream* out) {
  *out << c.Name;
}

class WaylandTwoOutputModes : public WaylandTwoOutputs,
                              public ::testing::WithParamInterface<QModeCase> {};

// Each output starts from its own piece of the desktop and dissolves to
// what the mode gives it, fitted to its own shape at its own pixels: at
// every look at an output during the first transition every pixel of a
// grid is the output's desktop at that place, the photo there or the mean
// of the two (a pixel at its switching frame), and at some look both
// side by side; a dark output is black from the first look on. Each
// output has one full-screen surface of the program's own.
TEST_P(WaylandTwoOutputModes, EachOutputDissolvesFromItsOwnPieceToWhatTheModeGivesIt) {
  const QModeCase& c = GetParam();
  if (std::string(c.Shell) == "xdg") Environment.Set("LUMIVALE_WAYLAND_SHELL", "xdg");
  Photos();
  std::ofstream(Data + "/config.ini") << "[Main]\nImageDelay=30\nMonitors=" << c.Mode << "\n";
  const std::string trace = Data + "/trace.txt";
  Environment.Set("WAYLAND_DEBUG", "client");
  const int pid = Start("/s", trace);
  Environment.Unset("WAYLAND_DEBUG");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitShowUp());
  bool mixed[2] = {false, false}, done[2] = {false, false};
  int foreign[2] = {0, 0};
  std::string where[2];
  for (int look = 0; look < 120 && !(done[0] && done[1]); ++look) {
    const size_t i = size_t(look % 2);
    const QTestOutput& o = Outputs[i];
    const uint32_t colour = c.Colours[i];
    const QRect photo = FittedPhoto(o);
    QScreenshot shot;
    ASSERT_TRUE(Session.Screenshot(shot, o.Name));
    ASSERT_EQ(shot.Width, o.Width);
    ASSERT_EQ(shot.Height, o.Height);
    int desktop = 0, shown = 0;
    const QRect all = Bounds(0, 0, o.Width, o.Height);
    for (const QPoint& p : MonitorGrid(all)) {
      const uint32_t rgb = shot.Pixel(p.X, p.Y), was = DesktopAt(o, p.X);
      const bool inside =
          p.X >= photo.Left && p.X < photo.Right && p.Y >= photo.Top && p.Y < photo.Bottom;
      const uint32_t now = inside ? colour : 0;
      const bool fits = colour == 0 ? rgb == 0
                                    : Near(rgb, was) || Near(rgb, now, now ? 40 : 16) ||
                                          Near(rgb, Mean(was, now));
      desktop += Near(rgb, was) ? 1 : 0;
      shown += inside && Near(rgb, colour) ? 1 : 0;
      if (fits) continue;
      if (foreign[i]++ < 3) {
        char text[64];
        std::snprintf(text, sizeof text, " (%d, %d): %06x", p.X, p.Y, rgb);
        where[i] += text;
      }
    }
    mixed[i] = mixed[i] || (desktop > 0 && shown > 0);
    done[i] = Misfits([&](int32_t x, int32_t y) { return shot.Pixel(x, y); }, all, photo, colour,
                      colour == 0) == 0;
  }
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(Outputs[i].Name);
    EXPECT_EQ(foreign[i], 0) << where[i];
    EXPECT_TRUE(done[i]) << "never showed what the mode gives it";
    if (c.Colours[i] != 0) {
      EXPECT_TRUE(mixed[i]) << "did not start from its piece of the desktop";
    }
  }
  EXPECT_EQ(Session.Run({"wtype", "a"}), 0);
  EXPECT_EQ(WaitExit(pid, 10000), 0);
  const std::vector<std::string> one{std::string(c.Shell) == "xdg" ? "toplevel" : "overlay"};
  const std::map<std::string, std::vector<std::string>> surfaces{{Outputs[0].Name, one},
                                                                 {Outputs[1].Name, one}};
  EXPECT_EQ(SurfacesByOutput(trace), surfaces);
  // The key stays as it was written.
  EXPECT_EQ(ProfileReadString("Main", "Monitors", "", Data + "/config.ini"), c.Mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WaylandTwoOutputModes,
    ::testing::Values(QModeCase{"each", "each", "layer", {0xE00000, 0x00E000}},
                      QModeCase{"same", "same", "layer", {0xE00000, 0xE00000}},
                      QModeCase{"primary", "primary", "layer", {0xE00000, 0}},
                      QModeCase{"each_on_toplevels", "each", "xdg", {0xE00000, 0x00E000}}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- stops and changes ------------------------------------------------------------

// A key, pointer travel onto the other output and SIGTERM end a two-output
// show within 250 ms at any moment of its first two slides, each slide
// preparing two 6000 x 4000 photos; as the one-output test, a stop that
// takes longer is tried once more at the same moment.
TEST_F(WaylandTwoOutputs, EveryStopEndsTheProgramWithin250MsAtAnyMoment) {
  Program.LargePhotos(3);
  Program.Delay(1);
  // Each show starts with the pointer in the primary's middle.
  auto trial = [&](const std::function<void(int pid)>& stop, int at) {
    ParkPointer();
    return StopTrial(
        Host, Pointer, [&] { return Start("/s"); }, [&] { return HasKeyboard(); }, stop, at);
  };
  RunStopTrials(
      {{"SIGTERM", [&](int at) { return trial([](int pid) { kill(pid, SIGTERM); }, at); }},
       {"key (wtype)",
        [&](int at) {
          return trial([&](int) { Session.Run({"wtype", "a"}); }, at);
        }},
       // In one motion from the primary's middle to the other output.
       {"pointer travel onto the other output",
        [&](int at) { return trial([&](int) { Pointer.Move(-1100, 0); }, at); }}},
      15, 4500, 20270102);
  EXPECT_EQ(Program.SavedDelay(), "1");
}

struct QChangeCase {
  const char* Name;
  std::vector<std::string> Command; // for swaymsg
};

void PrintTo(const QChangeCase& c, std::ostream* out) {
  *out << c.Name;
}

class WaylandOutputChange : public WaylandTwoOutputs,
                            public ::testing::WithParamInterface<QChangeCase> {};

// The outputs changing while the show runs end it as a close request does:
// at once, with exit code 0 and the settings saved. (sway 1.7 can neither
// take a headless output away nor turn it off; a removed output goes the
// same way, through the same message.)
TEST_P(WaylandOutputChange, EndsTheShowCleanly) {
  Photos();
  Program.Delay(3);
  const int pid = Start("/s");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitShowUp());
  usleep(1500000); // well into the first dissolve
  ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the show ended on its own";
  int code = -1;
  const double ms = MsUntilExit(
      pid, 5000, [&] { EXPECT_EQ(Session.Message(GetParam().Command), 0); }, code);
  std::printf("%s: %.0f ms from the change to the program's end\n", GetParam().Name, ms);
  EXPECT_EQ(code, 0);
  EXPECT_LE(ms, 1000);
  EXPECT_EQ(Program.SavedDelay(), "3");
}

INSTANTIATE_TEST_SUITE_P(Changes, WaylandOutputChange,
                         ::testing::Values(QChangeCase{"an_output_added", {"create_output"}},
                                           QChangeCase{"a_new_resolution",
                                                       {"output", "HEADLESS-2", "resolution",
                                                        "1600x1200"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace lumivale::testing

#endif
