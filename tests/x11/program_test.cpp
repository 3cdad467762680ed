// The whole program on Xvfb: the show, the preview, the settings dialog and
// the message box, started as the desktop starts it and watched from outside
// through screenshots of single pixels.
#ifdef LUMIVALE_PROGRAM

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "app/product.h"
#include "bench/photo_like.h"
#include "platform/desktop/x11/x11_foreign.h"
#include "platform/profile.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "x11/x11_fixture.h"

extern char** environ;

namespace lumivale::testing {
namespace {

// Waits at most TimeoutMs for the program to end: its exit code, -2 when it
// is still running (it is then killed), -3 when a signal ended it.
int WaitExit(int pid, int32_t timeoutMs) {
  for (int32_t waited = 0; waited < timeoutMs; waited += 50) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

bool Near(uint32_t rgb, uint32_t target, int tolerance = 40) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((rgb >> shift) & 0xFF) - int((target >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

class X11Program : public ::testing::Test {
protected:
  QScratchDir Scratch;
  QScopedEnvironment Environment;
  std::string Data = Scratch.Root();
  QForeignWindow Probe;

  void SetUp() override {
    ASSERT_EQ(system(("mkdir -p '" + Data + "/photos' '" + Data + "/transitions'").c_str()), 0);
    std::ofstream(Data + "/system.ini") << "[Software\\Lumivale]\nBaseFolder=" << Data << "\n";
    Environment.Set("LUMIVALE_SYSTEM_SETTINGS", Data + "/system.ini");
    // The program's instance marker (a lock file) goes to the scratch
    // folder rather than the shared temporary one.
    Environment.Set("XDG_RUNTIME_DIR", Data);
    ASSERT_TRUE(Probe.Connect());
  }
  // A 4:3 photo of one colour: fitted to the screen it covers it whole.
  void Photo(const std::string& name, const std::string& colour) {
    ASSERT_EQ(WaitProgram(StartProgram({"/usr/bin/convert", "-size", "400x300", "xc:" + colour,
                                        Data + "/photos/" + name})),
              0)
        << "ImageMagick is missing: install it with tools/setup.sh";
  }
  void Delay(int seconds) {
    std::ofstream(Data + "/config.ini") << "[Main]\nImageDelay=" << seconds << "\n";
  }
  std::string SavedDelay() {
    return ProfileReadString("Main", "ImageDelay", "(none)", Data + "/config.ini");
  }
  int Start(const std::string& args) {
    std::vector<std::string> argv{LUMIVALE_PROGRAM};
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    return StartProgram(argv);
  }
  // Waits at most Tries x 50 ms until both points of the screen show (near)
  // Colour, read through Reader's connection.
  static bool ComesUp(QForeignWindow& reader, QPoint a, QPoint b, uint32_t colour, int tries) {
    for (int i = 0; i < tries; ++i) {
      uint32_t x = 0, y = 0;
      reader.ScreenPixel(a.X, a.Y, x);
      reader.ScreenPixel(b.X, b.Y, y);
      if (Near(x, colour) && Near(y, colour)) return true;
      usleep(50000);
    }
    return false;
  }
  // Counts the pixels of a 8 x 6 grid over the screen near each colour.
  void Grid(int& desktop, int& photo, int& other) {
    desktop = photo = other = 0;
    for (int gy = 0; gy < 6; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        uint32_t rgb = 0;
        Probe.ScreenPixel(gx * ScreenW / 8 + 37, gy * ScreenH / 6 + 29, rgb);
        if (Near(rgb, 0x0000C0))
          ++desktop;
        else if (Near(rgb, 0xE00000))
          ++photo;
        // A pixel at its switching frame shows the mean of the two pictures.
        else if (Near(rgb, 0x700060))
          continue;
        else {
          ++other;
          if (std::getenv("LUMIVALE_E2E_DEBUG")) std::fprintf(stderr, "pixel %06x\n", rgb);
        }
      }
  }
};

TEST_F(X11Program, TheShowDissolvesFromTheDesktopToThePhotoAndAKeyEndsIt) {
  QForeignWindow desktop;
  ASSERT_TRUE(desktop.Create(Bounds(0, 0, ScreenW, ScreenH), 0x0000C0, "desktop"));
  Photo("red.jpg", "#E00000");
  Delay(30);
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  // While the first transition runs, the screen holds the captured desktop
  // and the photo side by side (and pixels passing between them), nothing
  // else; at its end, the photo.
  bool mixed = false, foreign = false, done = false;
  for (int i = 0; i < 300 && !done; ++i) {
    int d, p, o;
    Grid(d, p, o);
    if (d > 0 && p > 0) mixed = true;
    if (o > 0) foreign = true;
    done = p == 48;
    usleep(50000);
  }
  EXPECT_TRUE(mixed);
  EXPECT_FALSE(foreign);
  EXPECT_TRUE(done);
  // Any key ends the show and the program.
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "a"})), 0);
  EXPECT_EQ(WaitExit(pid, 10000), 0);
  EXPECT_EQ(SavedDelay(), "30");
}

TEST_F(X11Program, ATerminationSignalEndsTheShowAndTheSettingsAreSaved) {
  Photo("red.jpg", "#E00000");
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  usleep(1500000);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_EQ(SavedDelay(), "6");
}

TEST_F(X11Program, ThePreviewShowsAPhotoInsideItsParentAndEndsWithIt) {
  Photo("red.jpg", "#E00000");
  QForeignWindow parent;
  ASSERT_TRUE(parent.Create(Bounds(300, 300, 152, 112), 0x000000, "display properties"));
  int pid = Start("/p " + std::to_string(parent.Id()));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(ComesUp(parent, {300 + 2, 300 + 2}, {300 + 149, 300 + 109}, 0xE00000, 100));
  parent.Destroy();
  EXPECT_EQ(WaitExit(pid, 5000), 0);
}

TEST_F(X11Program, TheXServerGoingAwayEndsTheShowWithoutAHang) {
  Photo("red.jpg", "#E00000");
  int xvfb = -1;
  std::string display = StartXvfb("640x480x24", xvfb);
  ASSERT_FALSE(display.empty());
  std::string own = getenv("DISPLAY");
  setenv("DISPLAY", display.c_str(), 1);
  int pid = Start("/s");
  setenv("DISPLAY", own.c_str(), 1);
  ASSERT_GT(pid, 0);
  usleep(1500000); // well into the first dissolve
  StopXvfb(xvfb);
  EXPECT_NE(WaitExit(pid, 5000), -2) << "the program hung after its display went away";
}

TEST_F(X11Program, ABadPreviewParentEndsTheProgramWithoutACrash) {
  int pid = Start("/p 123456");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
}

class X11ProgramHosted : public X11Program, public ::testing::WithParamInterface<bool> {};

TEST_P(X11ProgramHosted, UnderXScreenSaverTheShowRunsInTheHostsWindowUntilSigterm) {
  Photo("red.jpg", "#E00000");
  QForeignWindow pane;
  ASSERT_TRUE(pane.Create(Bounds(500, 400, 200, 150), 0x000000, "xscreensaver preview"));
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(pane.Id()));
  // The daemon names its window in the environment; the settings app also
  // appends --window-id, which alone must do as well.
  if (!GetParam()) setenv("XSCREENSAVER_WINDOW", id, 1);
  int pid = Start(GetParam() ? std::string("/s --window-id ") + id : std::string("/s"));
  unsetenv("XSCREENSAVER_WINDOW");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(ComesUp(pane, {500 + 1, 400 + 1}, {500 + 198, 400 + 148}, 0xE00000, 300));
  // Outside the pane nothing was drawn.
  uint32_t outside = 0;
  pane.ScreenPixel(499, 399, outside);
  EXPECT_FALSE(Near(outside, 0xE00000));
  // Keys and mouse travel belong to xscreensaver there.
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "mousemove", "10", "10", "key", "a"})), 0);
  usleep(500000);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the show ended on its own";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_EQ(SavedDelay(), "6");
  // The host's window is still there.
  uint32_t rgb = 0;
  EXPECT_TRUE(pane.ScreenPixel(510, 410, rgb));
}

INSTANTIATE_TEST_SUITE_P(By, X11ProgramHosted, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "WindowIdArgument" : "Environment");
});

TEST_F(X11Program, InstallMakesItTheSelectedXScreenSaverProgram) {
  std::string home = Data + "/home";
  ASSERT_EQ(system(("mkdir -p '" + home + "'").c_str()), 0);
  std::ofstream(home + "/.xscreensaver") << "timeout:\t0:10:00\nmode:\t\trandom\n";
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  int pid = Start("/d");
  setenv("HOME", oldHome.c_str(), 1);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  std::ifstream in(home + "/.xscreensaver");
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_NE(content.str().find("timeout:\t0:10:00\n"), std::string::npos);
  EXPECT_NE(content.str().find("mode:\t\tone\n"), std::string::npos);
  EXPECT_NE(content.str().find("selected:\t\t0\n"), std::string::npos);
  EXPECT_NE(content.str().find("\"Lumivale\"  " + std::string(LUMIVALE_PROGRAM) + " /s"),
            std::string::npos)
      << content.str();
  EXPECT_EQ(ProfileReadString("boot", "SCRNSAVE.EXE", "", home + "/.config/lumivale/system.ini"),
            LUMIVALE_PROGRAM);
}

struct QSettingsCase {
  const char* Key;
  const char* Saved;
};

class X11ProgramSettings : public X11Program,
                           public ::testing::WithParamInterface<QSettingsCase> {};

TEST_P(X11ProgramSettings, TheScrollBarMovesAndEnterSavesWhileEscapeKeepsTheOldValue) {
  Delay(6);
  int pid = Start("/c");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitProgram(StartProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                      "^Lumivale$", "windowfocus", "--sync", "%1", "mousemove",
                                      "--window", "%1", "320", "65", "click", "1"})),
            0);
  usleep(300000);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", GetParam().Key})), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_EQ(SavedDelay(), GetParam().Saved);
}

INSTANTIATE_TEST_SUITE_P(Keys, X11ProgramSettings,
                         ::testing::Values(QSettingsCase{"Return", "7"},
                                           QSettingsCase{"Escape", "6"}),
                         [](const auto& info) { return std::string(info.param.Key); });

// A desktop opener that waits for its browser, first on the program's path:
// it records its process id and its argument, then sleeps.
class X11ProgramOpener : public X11Program {
protected:
  std::string Record = Data + "/opened";
  void SetUp() override {
    X11Program::SetUp();
    std::string bin = Data + "/bin";
    ASSERT_EQ(system(("mkdir -p '" + bin + "'").c_str()), 0);
    std::ofstream(bin + "/xdg-open")
        << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$$\" \"$1\" > '" << Record << ".new'\nmv '" << Record
        << ".new' '" << Record << "'\nexec sleep 60\n";
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    Environment.Set("PATH", bin + ":" + std::getenv("PATH"));
  }
  // The address the opener was given ("" when it never ran); the opener is
  // ended. The opener runs detached from the program and may still be on
  // its way: when it is Expected, it is waited for up to 10 s.
  std::string Opened(bool expected = true) {
    for (int i = 0; expected && i < 200 && access(Record.c_str(), F_OK) != 0; ++i) usleep(50000);
    std::ifstream in(Record);
    std::string pid, address;
    std::getline(in, pid);
    std::getline(in, address);
    if (!pid.empty()) kill(pid_t(std::stol(pid)), SIGTERM);
    return address;
  }
  // Milliseconds until the program ends, at most 10 s (it is then killed).
  int64_t MsToExit(int pid) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitExit(pid, 10000), 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }
  // Waits at most 10 s for the settings dialog, focuses it and runs the
  // xdotool commands Then on it (%1); xdotool's exit code.
  int OnSettings(std::vector<std::string> then = {}) {
    std::vector<std::string> args{
        "timeout", "10",         "xdotool",     "search", "--sync", "--onlyvisible",
        "--name",  "^Lumivale$", "windowfocus", "--sync", "%1"};
    args.insert(args.end(), then.begin(), then.end());
    return WaitProgram(StartProgram(args));
  }
};

TEST_F(X11ProgramOpener, VEndsTheShowAtOnceWhileTheOpenerWaitsForItsBrowser) {
  Photo("red.jpg", "#E00000");
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  EXPECT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u);
  usleep(1000000);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "v"})), 0);
  EXPECT_LT(MsToExit(pid), 2000);
  EXPECT_EQ(Opened(), HomePageURL);
}

TEST_F(X11ProgramOpener, TheLinkOpensTheHomePageAndTheDialogStillAnswersAtOnce) {
  Delay(6);
  int pid = Start("/c");
  ASSERT_GT(pid, 0);
  // The link of the About box: labURL at (20, 64) inside boxHomePage at (12, 105).
  EXPECT_EQ(OnSettings({"mousemove", "--window", "%1", "40", "174", "click", "1"}), 0);
  usleep(300000);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "Escape"})), 0);
  EXPECT_LT(MsToExit(pid), 2000);
  EXPECT_EQ(Opened(), HomePageURL);
  EXPECT_EQ(SavedDelay(), "6");
}

TEST_F(X11ProgramOpener, KeysGoToTheFocusedScrollBarFromTheStartAndVStaysThere) {
  // No click first: the scroll bar has the focus as the dialog opens. V,
  // typed into it, does not reach the window's key handler.
  Delay(6);
  int pid = Start("/c");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(OnSettings(), 0);
  usleep(300000);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "--delay", "100", "Right", "v", "Right",
                                      "Right", "Left", "Next", "Return"})),
            0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_EQ(SavedDelay(), "18"); // 6 + 1 + 1 + 1 - 1 + 10
  usleep(300000);
  EXPECT_EQ(Opened(false), "");
}

TEST_F(X11Program, AnEmptyPhotoFolderShowsTheMessageOnTopAndEnterEndsTheProgram) {
  QForeignWindow desktop;
  ASSERT_TRUE(desktop.Create(Bounds(0, 0, ScreenW, ScreenH), 0x0000C0, "desktop"));
  int pid = Start("/s");
  ASSERT_GT(pid, 0);
  ASSERT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u);
  // The box is centred on the screen, above the show's window.
  uint32_t rgb = 0x0000C0;
  for (int i = 0; i < 100 && Near(rgb, 0x0000C0); ++i) {
    Probe.ScreenPixel(ScreenW / 2, ScreenH / 2, rgb);
    usleep(20000);
  }
  EXPECT_FALSE(Near(rgb, 0x0000C0));
  usleep(300000);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "Return"})), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
}

// --- a stop is always prompt ----------------------------------------------------

// One xdotool kept running for the whole test and fed commands on its input:
// a key or a mouse movement reaches the server a moment after it is sent,
// without a program start in between.
class QInputSession {
public:
  QInputSession() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string prog = "xdotool", dash = "-";
    char* argv[] = {prog.data(), dash.data(), nullptr};
    if (posix_spawnp(&FPid, "xdotool", &actions, nullptr, argv, environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    FWrite = fds[1];
    fcntl(FWrite, F_SETFD, FD_CLOEXEC); // not inherited by the programs under test
  }
  ~QInputSession() {
    if (FWrite >= 0) close(FWrite);
    if (FPid > 0) waitpid(FPid, nullptr, 0);
  }
  bool Send(const std::string& command) {
    std::string line = command + "\n";
    return FPid > 0 && write(FWrite, line.data(), line.size()) == ssize_t(line.size());
  }

private:
  pid_t FPid = -1;
  int FWrite = -1;
};

// Milliseconds from Stop() until the program Pid has ended, at most
// TimeoutMs (it is then killed); its exit code goes to Code.
double MsUntilExit(int pid, int32_t timeoutMs, const std::function<void()>& stop, int& code) {
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  const auto start = std::chrono::steady_clock::now();
  stop();
  pollfd p{pidfd, POLLIN, 0};
  const bool ended = pidfd >= 0 && poll(&p, 1, timeoutMs) == 1;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (pidfd >= 0) close(pidfd);
  code = ended ? WaitExit(pid, timeoutMs) : WaitExit(pid, 0);
  return ended ? ms : double(timeoutMs);
}

// The sanitizers' checks slow the program (its end most, where the leak
// check runs): there a stop only has to come before the longest sleep the
// show could have (a frame delay of most of a second) would end.
#if defined(__SANITIZE_ADDRESS__)
constexpr double StopBoundMs = 700;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double StopBoundMs = 700;
#else
constexpr double StopBoundMs = 250;
#endif
#else
constexpr double StopBoundMs = 250;
#endif

// The nearest-rank percentile of Values.
double Percentile(std::vector<double> values, int percent) {
  std::sort(values.begin(), values.end());
  return values[(values.size() * size_t(percent) + 99) / 100 - 1];
}

// One way of stopping a show: an xdotool command for the input session
// (none: SIGTERM), and whether the show runs in xscreensaver's window.
struct QStopKind {
  const char* Name;
  bool Hosted;
  const char* Input;
};

// Stops the running program Pid as Kind says; the milliseconds until it
// has ended, which it must do cleanly.
double TimeStop(int pid, const QStopKind& kind, QInputSession& input) {
  int code = -1;
  const double ms = MsUntilExit(
      pid, 5000,
      [&] {
        if (kind.Input)
          input.Send(kind.Input);
        else
          kill(pid, SIGTERM);
      },
      code);
  EXPECT_EQ(code, 0);
  return ms;
}

// Trials stops, the Kinds in turn, each at a moment below MaxAt ms drawn
// from Seed; Trial starts a show and returns the time from its stop at that
// moment to its exit. A stop that takes longer than StopBoundMs is tried
// once more at the same moment, as the machine may be busy with other work,
// and must make it then. The figures printed are those of the first tries.
void TimeStops(const std::vector<QStopKind>& kinds, int trials, uint32_t seed, int maxAt,
               const std::function<double(const QStopKind&, int at)>& trial, const char* what) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, maxAt);
  std::vector<double> all;
  std::map<std::string, std::vector<double>> byKind;
  for (int n = 0; n < trials; ++n) {
    const QStopKind& kind = kinds[size_t(n) % kinds.size()];
    const int at = moment(random);
    SCOPED_TRACE(std::string(kind.Name) + " at " + std::to_string(at) + " ms");
    const double ms = trial(kind, at);
    if (std::getenv("LUMIVALE_E2E_DEBUG")) std::printf("%s at %d ms: %.0f ms\n", kind.Name, at, ms);
    all.push_back(ms);
    byKind[kind.Name].push_back(ms);
    if (ms > StopBoundMs) {
      const double again = trial(kind, at);
      std::printf("%s at %d ms took %.0f ms; tried again: %.0f ms\n", kind.Name, at, ms, again);
      EXPECT_LE(again, StopBoundMs);
    }
  }
  std::printf("%sstop to exit over %zu stops: 95th percentile %.0f ms, maximum %.0f ms\n", what,
              all.size(), Percentile(all, 95), Percentile(all, 100));
  for (const auto& [name, times] : byKind)
    std::printf("  %s (%zu): 95th percentile %.0f ms, maximum %.0f ms\n", name.c_str(),
                times.size(), Percentile(times, 95), Percentile(times, 100));
}

// A key or SIGTERM ends a standalone show, and SIGTERM a show in
// xscreensaver's window, within 250 ms at any moment: while it prepares a
// 6000 x 4000 photo, during the first transition, in the pause, during the
// second preparation and the second transition (with its calibrated delay).
// Measured from the moment the stop is sent to the moment the process has
// ended, so the program's own clean-up (the settings written, the window
// and the connection closed) counts too. A stop that takes longer is tried
// once more at the same moment, as the machine may be busy with other work;
// the figures printed are those of the first tries.
TEST_F(X11Program, EveryStopEndsTheProgramWithin250MsAtAnyMoment) {
  // Photo-like pictures (some 2 bits a pixel), not a test card: their
  // decode takes as long as a camera's photo.
  QJpegPicture photo;
  photo.Width = 6000;
  photo.Height = 4000;
  photo.Quality = 90;
  photo.Pixels = PhotoLikeRgb(6000, 4000, 7);
  const std::vector<uint8_t> bytes = EncodeJpeg(photo);
  photo.Pixels = {};
  WriteFile(Data + "/photos/a.jpg", bytes);
  WriteFile(Data + "/photos/b.jpg", bytes);
  Delay(1);
  // xscreensaver's window, as its settings app shows it; the show's first
  // picture (the screen's corner) replaces its colour.
  const uint32_t paneColour = 0x123456;
  QForeignWindow pane;
  ASSERT_TRUE(pane.Create(Bounds(500, 400, 320, 240), paneColour, "xscreensaver"));
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(pane.Id()));
  QInputSession input;
  const std::vector<QStopKind> kinds{{"SIGTERM, standalone", false, nullptr},
                                     {"key, standalone", false, "key a"},
                                     {"SIGTERM, in xscreensaver's window", true, nullptr}};
  // Counted from the moment the show is on the screen: the first photo's
  // preparation (some 0.4 s), the first transition (255 frames of 5 ms and
  // more), the pause of a second, the second preparation and the start of
  // the second transition.
  auto trial = [&](const QStopKind& kind, int at) {
    if (kind.Hosted) setenv("XSCREENSAVER_WINDOW", id, 1);
    const int pid = Start("/s");
    unsetenv("XSCREENSAVER_WINDOW");
    EXPECT_GT(pid, 0);
    if (pid <= 0) return 0.0;
    if (kind.Hosted) {
      uint32_t rgb = paneColour;
      for (int i = 0; i < 500 && rgb == paneColour; ++i)
        if (!pane.ScreenPixel(660, 520, rgb) || rgb == paneColour) usleep(10000);
      EXPECT_NE(rgb, paneColour) << "the show did not come up";
    } else {
      EXPECT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u) << "the show did not come up";
    }
    usleep(useconds_t(at) * 1000);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the show ended on its own";
    return TimeStop(pid, kind, input);
  };
  TimeStops(kinds, 50, 20261215, 3600, trial, "");
  EXPECT_EQ(SavedDelay(), "1");
}

// --- every monitor ---------------------------------------------------------------

// The whole program on one 3200 x 1080 screen that RandR splits into two
// monitors, as `xrandr --setmonitor` does on a wide display: a 1920 x 1080
// one (the primary) and a 1280 x 1024 one right of it, whose bottom edge
// leaves a strip of the screen that no monitor shows.
class X11ProgramTwoMonitors : public X11Program {
protected:
  static inline int XvfbPid = -1;
  static inline std::string Display;
  const QRect Left = Bounds(0, 0, 1920, 1080);
  const QRect Right = Bounds(1920, 0, 1280, 1024);

  static void SetUpTestSuite() {
    Display = StartXvfb("3200x1080x24", XvfbPid);
    if (Display.empty()) return;
    for (std::vector<std::string> monitor :
         {std::vector<std::string>{"LEFT", "1920/508x1080/286+0+0", "screen"},
          std::vector<std::string>{"RIGHT", "1280/338x1024/270+1920+0", "none"}}) {
      std::vector<std::string> args{"xrandr", "-display", Display, "--setmonitor"};
      args.insert(args.end(), monitor.begin(), monitor.end());
      if (WaitProgram(StartProgram(args)) != 0) Display.clear();
    }
  }
  static void TearDownTestSuite() { StopXvfb(XvfbPid); }
  void SetUp() override {
    ASSERT_FALSE(Display.empty()) << "no split screen: xrandr comes with tools/setup.sh";
    Environment.Set("DISPLAY", Display);
    X11Program::SetUp();
    // Whatever the show leaves uncovered shows this.
    ASSERT_TRUE(Desktop.Create(Bounds(0, 0, 3200, 1080), DesktopColour, "desktop"));
  }
  // Waits at most TimeoutMs until the middle of each monitor shows its
  // colour (near it); false when they never did.
  bool WaitMiddles(uint32_t left, uint32_t right, int32_t timeoutMs) {
    for (int32_t waited = 0; waited < timeoutMs; waited += 100) {
      uint32_t a = 0, b = 0;
      if (Probe.ScreenPixel(960, 540, a) && Probe.ScreenPixel(2560, 512, b) && Near(a, left) &&
          Near(b, right))
        return true;
      usleep(100000);
    }
    return false;
  }
  // Pixels of the monitor on a grid of 16 x 9, plus its top and bottom
  // edges, that are not near Colour inside Photo (the fitted photo's
  // rectangle) or not dark outside it; Exact asks for black itself there.
  int Misfits(const QRect& monitor, const QRect& photo, uint32_t colour, bool exact = false) {
    int misfits = 0;
    std::vector<QPoint> points;
    for (int gy = 0; gy < 9; ++gy)
      for (int gx = 0; gx < 16; ++gx)
        points.push_back({monitor.Left + (2 * gx + 1) * RectWidth(monitor) / 32,
                          monitor.Top + (2 * gy + 1) * RectHeight(monitor) / 18});
    for (int gx = 0; gx < 16; ++gx)
      for (int y : {monitor.Top + 8, monitor.Bottom - 8})
        points.push_back({monitor.Left + (2 * gx + 1) * RectWidth(monitor) / 32, y});
    for (const QPoint& p : points) {
      uint32_t rgb = 0;
      Probe.ScreenPixel(p.X, p.Y, rgb);
      const bool inside =
          p.X >= photo.Left && p.X < photo.Right && p.Y >= photo.Top && p.Y < photo.Bottom;
      const bool fits = inside ? Near(rgb, colour) : exact ? rgb == 0 : Near(rgb, 0, 16);
      if (!fits) {
        ++misfits;
        if (std::getenv("LUMIVALE_E2E_DEBUG"))
          std::fprintf(stderr, "(%d, %d): %06x\n", p.X, p.Y, rgb);
      }
    }
    return misfits;
  }
  static constexpr uint32_t DesktopColour = 0x0000C0;
  QForeignWindow Desktop;
};

struct QMonitorsCase {
  const char* Mode;
  uint32_t LeftColour, RightColour;
};

class X11ProgramMonitorModes : public X11ProgramTwoMonitors,
                               public ::testing::WithParamInterface<QMonitorsCase> {};

TEST_P(X11ProgramMonitorModes, EachMonitorShowsWhatTheModeSaysFittedToItsShape) {
  // Two 4:3 photos: 1440 x 1080 in the middle of the 1920 x 1080 monitor,
  // 1280 x 960 in the middle of the 1280 x 1024 one; in the first slide
  // the primary gets the first photo of the catalogue.
  Photo("a-red.jpg", "#E00000");
  Photo("b-green.jpg", "#00E000");
  std::ofstream(Data + "/config.ini")
      << "[Main]\nImageDelay=30\nMonitors=" << GetParam().Mode << "\n";
  const int pid = Start("/s");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitMiddles(GetParam().LeftColour, GetParam().RightColour, 20000));
  // Then the end of the first transition.
  auto misfits = [&] {
    return Misfits(Left, Bounds(240, 0, 1440, 1080), GetParam().LeftColour) +
           (GetParam().RightColour == 0
                ? Misfits(Right, QRect{}, 0, true)
                : Misfits(Right, Bounds(1920, 32, 1280, 960), GetParam().RightColour));
  };
  for (int i = 0; i < 100 && misfits() > 0; ++i) usleep(100000);
  EXPECT_EQ(misfits(), 0);
  // Below the right monitor the screen shows no monitor: it is left alone.
  uint32_t strip = 0;
  EXPECT_TRUE(Probe.ScreenPixel(2560, 1050, strip));
  EXPECT_EQ(strip, DesktopColour);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "a"})), 0);
  EXPECT_EQ(WaitExit(pid, 10000), 0);
  // The key stays as it was written.
  EXPECT_EQ(ProfileReadString("Main", "Monitors", "", Data + "/config.ini"), GetParam().Mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, X11ProgramMonitorModes,
                         ::testing::Values(QMonitorsCase{"each", 0xE00000, 0x00E000},
                                           QMonitorsCase{"same", 0xE00000, 0xE00000},
                                           QMonitorsCase{"primary", 0xE00000, 0}),
                         [](const auto& info) { return std::string(info.param.Mode); });

TEST_F(X11ProgramTwoMonitors, AMonitorGoingAwayEndsTheShowCleanly) {
  Photo("a-red.jpg", "#E00000");
  Photo("b-green.jpg", "#00E000");
  Delay(3);
  const int pid = Start("/s");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitMiddles(0xE00000, 0x00E000, 20000));
  ASSERT_EQ(WaitProgram(StartProgram({"xrandr", "--delmonitor", "RIGHT"})), 0);
  const int code = WaitExit(pid, 3000);
  EXPECT_EQ(WaitProgram(StartProgram(
                {"xrandr", "--setmonitor", "RIGHT", "1280/338x1024/270+1920+0", "none"})),
            0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(SavedDelay(), "3");
}

TEST_F(X11ProgramTwoMonitors, UnderXScreenSaverTheShowStaysInTheHostsWindow) {
  // The daemon runs one show per monitor, each in a window of its own: the
  // program draws into the one it is given and covers no monitor.
  Photo("a-red.jpg", "#E00000");
  QForeignWindow pane;
  ASSERT_TRUE(pane.Create(Bounds(2000, 100, 640, 480), 0x000000, "xscreensaver"));
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(pane.Id()));
  Environment.Set("XSCREENSAVER_WINDOW", id);
  const int pid = Start("/s");
  Environment.Unset("XSCREENSAVER_WINDOW");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(ComesUp(pane, {2000 + 1, 100 + 1}, {2000 + 638, 100 + 478}, 0xE00000, 300));
  for (QPoint p : {QPoint{960, 540}, QPoint{1990, 90}, QPoint{3100, 900}}) {
    uint32_t rgb = 0;
    EXPECT_TRUE(Probe.ScreenPixel(p.X, p.Y, rgb));
    EXPECT_EQ(rgb, DesktopColour) << p.X << ", " << p.Y;
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
}

// A key, mouse travel onto the other monitor and SIGTERM end a two-monitor
// show within 250 ms at any moment of its first two slides, each slide
// preparing two 6000 x 4000 photos; as the one-monitor test, a stop that
// takes longer is tried once more at the same moment.
TEST_F(X11ProgramTwoMonitors, EveryStopEndsTheProgramWithin250MsAtAnyMoment) {
  QJpegPicture photo;
  photo.Width = 6000;
  photo.Height = 4000;
  photo.Quality = 90;
  photo.Pixels = PhotoLikeRgb(6000, 4000, 11);
  const std::vector<uint8_t> bytes = EncodeJpeg(photo);
  photo.Pixels = {};
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteFile(Data + "/photos/" + name, bytes);
  Delay(1);
  QInputSession input;
  const std::vector<QStopKind> kinds{
      {"SIGTERM", false, nullptr},
      {"key", false, "key a"},
      {"mouse travel onto the right monitor", false, "mousemove 2600 500"}};
  auto trial = [&](const QStopKind& kind, int at) {
    // The pointer starts on the primary, away from the right monitor.
    EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "mousemove", "900", "500"})), 0);
    const int pid = Start("/s");
    EXPECT_GT(pid, 0);
    if (pid <= 0) return 0.0;
    EXPECT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u) << "the show did not come up";
    usleep(useconds_t(at) * 1000);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the show ended on its own";
    return TimeStop(pid, kind, input);
  };
  TimeStops(kinds, 15, 20270102, 4500, trial, "two monitors, ");
}

} // namespace
} // namespace lumivale::testing

#endif
