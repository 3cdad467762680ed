// The whole program on Xvfb: the show, the preview, the settings dialog and
// the message box, started as the desktop starts it and watched from outside
// through screenshots of single pixels.
#ifdef LUMIVALE_PROGRAM

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/product.h"
#include "platform/desktop/x11/x11_foreign.h"
#include "platform/profile.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "support/program_run.h"
#include "x11/x11_fixture.h"

extern char** environ;

namespace lumivale::testing {
namespace {

class X11Program : public ::testing::Test {
protected:
  QProgramData Program;
  QScopedEnvironment Environment;
  std::string Data = Program.Root();
  QForeignWindow Probe;

  void SetUp() override { ASSERT_TRUE(Probe.Connect()); }
  // A 4:3 photo of one colour: fitted to the screen it covers it whole.
  void Photo(const std::string& name, const std::string& colour) {
    ASSERT_TRUE(Program.Photo(name, colour, "400x300"))
        << "ImageMagick is missing: install it with tools/setup.sh";
  }
  void Delay(int seconds) { Program.Delay(seconds); }
  std::string SavedDelay() { return Program.SavedDelay(); }
  int Start(const std::string& args) { return QProgramData::Start(LUMIVALE_PROGRAM, args); }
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
  // Which of the red and the blue photo covers the screen; 0 for neither.
  uint32_t Covering() {
    return CoveringColour(
        [&](int32_t x, int32_t y, uint32_t& rgb) { return Probe.ScreenPixel(x, y, rgb); }, ScreenW,
        ScreenH, {0xE00000, 0x0000E0});
  }
  // Waits at most 15 s for Colour to cover the screen.
  bool CoversWithin15s(uint32_t colour) {
    for (int i = 0; i < 300; ++i, usleep(50000))
      if (Covering() == colour) return true;
    return false;
  }
  // The colour that first covers the screen within 15 s, 0 for none.
  uint32_t FirstCovering() {
    uint32_t first = 0;
    for (int i = 0; i < 300 && first == 0; ++i, usleep(50000)) first = Covering();
    return first;
  }
  // Starts the show on a red and a blue photo with Settings in [Main]:
  // Pid is the program, First the colour that came up first, 0 when none
  // did (the program is then ended).
  void StartRedAndBlue(const std::string& settings, int& pid, uint32_t& first) {
    Photo("red.jpg", "#E00000");
    Photo("blue.jpg", "#0000E0");
    std::ofstream(Data + "/config.ini") << "[Main]\n" << settings;
    pid = Start("/s");
    first = pid > 0 ? FirstCovering() : 0;
    if (first == 0 && pid > 0) WaitExit(pid, 0);
  }
  static uint32_t Other(uint32_t colour) { return colour == 0xE00000 ? 0x0000E0 : 0xE00000; }
  static void Key(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(WaitProgram(StartProgram(args)), 0);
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

// With StepKeys the arrows step through the show: next, back, and a key
// held down (whose repeats the server sends) steps once; another key ends
// the show.
TEST_F(X11Program, WithStepKeysTheArrowsStepThroughTheShowAndAHeldKeyStepsOnce) {
  int pid = 0;
  uint32_t first = 0;
  StartRedAndBlue("ImageDelay=30\nStepKeys=1\n", pid, first);
  ASSERT_NE(first, 0u) << "no photo came up";
  const uint32_t second = Other(first);
  Key({"key", "Right"});
  EXPECT_TRUE(CoversWithin15s(second));
  Key({"key", "Left"});
  EXPECT_TRUE(CoversWithin15s(first));
  // Forward again to the slide the show had. A repeat taken for a step
  // would end that transition and bring a new photo, the other one, and
  // so on while the key is held.
  const int held = StartProgram({"xdotool", "keydown", "Right", "sleep", "1.5", "keyup", "Right"});
  bool seen = false, again = false;
  for (int i = 0; i < 600; ++i, usleep(20000)) {
    const uint32_t now = Covering();
    seen = seen || now == second;
    again = again || (seen && now == first);
  }
  EXPECT_EQ(WaitProgram(held), 0);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(again) << "a repeat stepped on";
  EXPECT_EQ(Covering(), second);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the show ended on its own";
  Key({"key", "a"});
  EXPECT_EQ(WaitExit(pid, 10000), 0);
}

TEST_F(X11Program, WithStepKeysTheSpaceBarHoldsTheShowOnItsPhotoAndResumesIt) {
  // A new round: the photo after the first is the other one.
  int pid = 0;
  uint32_t first = 0;
  StartRedAndBlue("ImageDelay=4\nStepKeys=1\nResumeRound=0\n", pid, first);
  ASSERT_NE(first, 0u) << "no photo came up";
  Key({"key", "space"});
  // Held past its pause and a whole transition: the photo stays, whole.
  int heldMs = 0;
  while (heldMs < 12000 && Covering() == first) heldMs += 100, usleep(100000);
  EXPECT_GE(heldMs, 12000) << "the paused show went on";
  Key({"key", "space"});
  EXPECT_TRUE(CoversWithin15s(Other(first))) << "the show did not resume";
  Key({"key", "a"});
  EXPECT_EQ(WaitExit(pid, 10000), 0);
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

// The install says what it wrote and, as long as xscreensaver is not
// installed or not running, how to get it: first without it, then with a
// program of that name on the path, then with its daemon's window (the
// child of the root that carries its version) on the display.
TEST_F(X11Program, InstallSaysWhatItDidAndHowToGetXScreenSaverRunning) {
  const std::string home = Data + "/home", bin = Data + "/bin", output = Data + "/output";
  ASSERT_EQ(system(("mkdir -p '" + home + "' '" + bin + "'").c_str()), 0);
  Environment.Set("HOME", home);
  Environment.Set("PATH", bin);
  QForeignWindow daemon;
  const std::string entry = "\"Lumivale\"  " + std::string(LUMIVALE_PROGRAM) + " /s";
  const std::string start = "start it with \"xscreensaver --no-splash &\", or add that command "
                            "to the programs your desktop starts at login.\n";
  struct QCase {
    std::function<void()> Prepare;
    std::string Said;
  } cases[] = {
      {[] {}, "Lumivale: added the entry " + entry + " in " + home +
                  "/.xscreensaver and selected it (mode: one, selected: 0).\n"
                  "xscreensaver is not installed: install it with \"sudo apt-get install "
                  "xscreensaver\", then " +
                  start},
      {[&] {
         std::ofstream(bin + "/xscreensaver") << "#!/bin/sh\n";
         ASSERT_EQ(chmod((bin + "/xscreensaver").c_str(), 0755), 0);
       },
       "Lumivale: updated the entry " + entry + " in " + home +
           "/.xscreensaver and selected it (mode: one, selected: 0).\n"
           "xscreensaver is installed but not running: " +
           start},
      {[&] {
         ASSERT_TRUE(daemon.Create(Bounds(0, 0, 1, 1), 0, "xscreensaver"));
         ASSERT_TRUE(daemon.SetTextProperty("_SCREENSAVER_VERSION", "6.06"));
       },
       "Lumivale: updated the entry " + entry + " in " + home +
           "/.xscreensaver and selected it (mode: one, selected: 0).\n"
           "xscreensaver is running and reads the change itself.\n"},
  };
  for (const QCase& c : cases) {
    c.Prepare();
    EXPECT_EQ(WaitExit(StartProgram({LUMIVALE_PROGRAM, "/d"}, {.Output = output}), 5000), 0);
    std::ifstream in(output);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_EQ(said.str(), c.Said);
  }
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

// The settings dialog's rows below the designed boxes, with a home of the
// test's own: the user's settings file and the toolkit's preferences,
// which name the toolkit's own folder picker (the one a desktop without
// GTK shows), so that its layout is known.
class X11ProgramDialogRows : public X11Program {
protected:
  std::string Home = Data + "/home";
  void SetUp() override {
    X11Program::SetUp();
    ASSERT_EQ(system(("mkdir -p '" + Home + "/.fltk/fltk.org' '" + Data + "/photos/best'").c_str()),
              0);
    std::ofstream(Home + "/.fltk/fltk.org/fltk.prefs")
        << "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
           "[.]\n\n[./options]\nFNFCUsesGTK:0\n";
    Environment.Set("HOME", Home);
    Delay(6);
  }
  // Runs xdotool with Args; its exit code.
  int Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "15", "xdotool"});
    return WaitProgram(StartProgram(args));
  }
  // Waits for the settings dialog, focuses it and runs Then on it (%1).
  int OnSettings(const std::vector<std::string>& then) {
    std::vector<std::string> args{"search",     "--sync",      "--onlyvisible", "--name",
                                  "^Lumivale$", "windowfocus", "--sync",        "%1"};
    args.insert(args.end(), then.begin(), then.end());
    return Xdotool(args);
  }
};

TEST_F(X11ProgramDialogRows, AFolderPickedAndTheOptionsChosenAreKeptByOk) {
  int pid = Start("/c");
  ASSERT_GT(pid, 0);
  // Choose... at (222, 44) in the Photos box at (12, 209): the picker opens
  // at the default folder, its one sub-folder is picked (the second row of
  // the list) and taken with its OK button.
  ASSERT_EQ(OnSettings({"mousemove", "--window", "%1", "270", "265", "click", "1"}), 0);
  ASSERT_EQ(Xdotool({"search",
                     "--sync",
                     "--onlyvisible",
                     "--name",
                     "^Choose the photos folder$",
                     "windowfocus",
                     "--sync",
                     "%1",
                     "sleep",
                     "0.5",
                     "mousemove",
                     "--window",
                     "%1",
                     "40",
                     "74",
                     "click",
                     "1",
                     "sleep",
                     "0.3",
                     "mousemove",
                     "--window",
                     "%1",
                     "343",
                     "357",
                     "click",
                     "1"}),
            0);
  usleep(500000);
  // In the Show box at (12, 291): the caption's check box, the blurred
  // background, and the third monitor mode from the list; Enter then
  // presses OK, the list having the focus.
  ASSERT_EQ(OnSettings({"mousemove", "--window", "%1", "220", "348", "click", "1", "sleep", "0.2",
                        "mousemove", "--window", "%1", "242", "393", "click", "1", "sleep", "0.2",
                        "mousemove", "--window", "%1", "250", "321", "click", "1", "sleep", "0.5"}),
            0);
  ASSERT_EQ(
      Xdotool({"key", "--delay", "150", "Down", "Down", "Return", "sleep", "0.5", "key", "Return"}),
      0);
  EXPECT_EQ(WaitExit(pid, 10000), 0);
  const std::string config = Data + "/config.ini";
  EXPECT_EQ(ProfileReadString("Main", "Monitors", "(none)", config), "primary");
  EXPECT_EQ(ProfileReadString("Main", "DateCaption", "(none)", config), "1");
  EXPECT_EQ(ProfileReadString("Main", "Background", "(none)", config), "blur");
  EXPECT_EQ(ProfileReadString("Main", "ResumeRound", "(none)", config), "1");
  EXPECT_EQ(ProfileReadString("Software\\Lumivale", "PhotoFolder", "(none)",
                              Home + "/.config/lumivale/system.ini"),
            Data + "/photos/best");
}

TEST_F(X11ProgramDialogRows, ATerminationSignalEndsTheProgramWhileThePickerIsOpen) {
  int pid = Start("/c");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(OnSettings({"mousemove", "--window", "%1", "270", "265", "click", "1"}), 0);
  ASSERT_EQ(Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Choose the photos folder$"}),
            0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(SavedDelay(), "6");
}

TEST_F(X11ProgramDialogRows, EnterPressesTheFocusedCancelAndNothingIsSaved) {
  int pid = Start("/c");
  ASSERT_GT(pid, 0);
  // The caption's check box is ticked and the pause goes to 7 by the
  // scroll bar's arrow, which takes the focus; Shift+Tab moves it on to
  // Cancel, the last control, and Enter presses that.
  ASSERT_EQ(OnSettings({"mousemove", "--window", "%1", "220", "348", "click", "1", "sleep", "0.2",
                        "mousemove", "--window", "%1", "320", "65", "click", "1", "sleep", "0.2"}),
            0);
  ASSERT_EQ(Xdotool({"key", "--delay", "300", "shift+Tab", "Return"}), 0);
  EXPECT_EQ(WaitExit(pid, 10000), 0);
  EXPECT_EQ(SavedDelay(), "6");
  EXPECT_EQ(ProfileReadString("Main", "DateCaption", "(none)", Data + "/config.ini"), "(none)");
}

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

// --- hostile start conditions ---------------------------------------------------

// Waits at most 10 s for a visible window named Lumivale: the show's, the
// settings dialog or a message box. False when none came.
bool WaitVisibleWindow() {
  return WaitProgram(StartProgram({"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible",
                                   "--name", "^Lumivale$"},
                                  {.Output = "/dev/null"})) == 0;
}

// Seconds of processor time the process Pid has used so far.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The fields after the command name (in parentheses): the state is the
  // third field of the line, user and system time the 14th and 15th.
  std::istringstream fields(line.substr(std::min(line.size(), line.rfind(')') + 1)));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// The only photo is an AVIF whose decoder prints a complaint as the show
// prepares it. Started with descriptor 2 closed, the display connection
// would take that number and the complaint would go into it (the program
// then waits for ever for a reply, deaf to SIGTERM and keys); with 0, 1
// and 2 closed, the wake-up pipe would take 1 and 2 (and the show would
// spin a core). The show must idle and end on SIGTERM and on a key as it
// does with its descriptors open, where the complaint reaches its error
// stream.
TEST_F(X11Program, AShowStartedWithClosedStandardDescriptorsIdlesAndEnds) {
  QRgbaPicture picture;
  picture.Width = 64;
  picture.Height = 48;
  picture.Pixels.assign(64 * 48 * 3, 0x80);
  const std::vector<uint8_t> avif = AvifWithBrokenSequenceHeader(picture);
  if (avif.empty()) GTEST_SKIP() << "libheif has no AV1 encoder here";
  WriteFile(Data + "/photos/broken.avif", avif);
  Delay(30);
  const std::string errors = Data + "/errors";
  struct QCase {
    std::vector<int> Closed;
    const char* Key; // none: SIGTERM
  } cases[] = {{{}, nullptr}, {{2}, nullptr}, {{2}, "a"}, {{0, 1, 2}, nullptr}, {{0, 1, 2}, "a"}};
  for (const QCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Closed.size()) + " closed, " + (c.Key ? "a key" : "SIGTERM"));
    const int pid = StartProgram({LUMIVALE_PROGRAM, "/s"}, {.Errors = errors, .Closed = c.Closed});
    ASSERT_GT(pid, 0);
    EXPECT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u);
    usleep(1000000); // the photo is prepared, the first transition runs
    const double before = CpuSeconds(pid);
    usleep(1500000);
    EXPECT_LT(CpuSeconds(pid) - before, 0.75) << "the show spins";
    if (c.Closed.empty()) {
      std::ifstream in(errors);
      std::string said;
      EXPECT_TRUE(std::getline(in, said)) << "the decoder printed nothing: the test shows nothing";
    }
    if (c.Key)
      EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", c.Key})), 0);
    else
      EXPECT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, 5000), 0);
  }
}

// A SIGPIPE (a write into a pipe or socket whose reader has gone) neither
// ends the show nor the dialog: SIGTERM does, and the settings are saved.
TEST_F(X11Program, SigpipeEndsNeitherTheShowNorTheDialog) {
  Photo("red.jpg", "#E00000");
  for (const char* mode : {"/s", "/c"}) {
    SCOPED_TRACE(mode);
    unlink((Data + "/config.ini").c_str());
    const int pid = Start(mode);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitVisibleWindow());
    usleep(500000);
    ASSERT_EQ(kill(pid, SIGPIPE), 0);
    usleep(500000);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "SIGPIPE ended the program";
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 5000), 0);
    EXPECT_EQ(SavedDelay(), "6");
  }
}

// A settings file that is no regular file: a named pipe (an open() would
// wait for a writer), a link to a device that reads without end, or a file
// larger than a megabyte. Each is read as far as it can be without
// blocking (a pipe and a device as missing, a large file in its first
// megabyte); none is ever replaced or rewritten.
class X11ProgramSpecialSettings : public X11Program {
protected:
  enum TKind { skPipe, skEndless, skLarge };
  static std::string Named(TKind kind) {
    return kind == skPipe      ? "a named pipe"
           : kind == skEndless ? "a link to a zero device"
                               : "a large file";
  }
  std::string Large = "[Main]\nImageDelay=40\n" + std::string(2 << 20, ';') + "\n";
  // Makes Path such a file; a link to an endless device points into the
  // scratch folder where it can (root makes its own zero device there), so
  // that a faulty replacement could never reach the system's.
  void Make(TKind kind, const std::string& path) {
    if (kind == skPipe) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    if (kind == skLarge) std::ofstream(path, std::ios::binary) << Large;
    if (kind == skEndless) {
      std::string zero = Data + "/zero";
      if (access(zero.c_str(), F_OK) != 0 &&
          mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
        zero = "/dev/zero";
      ASSERT_EQ(symlink(zero.c_str(), path.c_str()), 0);
    }
  }
  // Path is still what Make made.
  void ExpectKept(TKind kind, const std::string& path) {
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    if (kind == skPipe) {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    if (kind == skEndless) {
      ASSERT_TRUE(S_ISLNK(st.st_mode));
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    if (kind == skLarge) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      EXPECT_TRUE(content.str() == Large) << "the large file was rewritten";
    }
  }
};

TEST_F(X11ProgramSpecialSettings, AShowWithSuchAConfigIniRunsEndsAndLeavesItAlone) {
  Photo("red.jpg", "#E00000");
  const std::string config = Data + "/config.ini";
  for (TKind kind : {skPipe, skEndless, skLarge}) {
    SCOPED_TRACE(Named(kind));
    unlink(config.c_str());
    Make(kind, config);
    const int pid = Start("/s");
    ASSERT_GT(pid, 0);
    EXPECT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u) << "the show did not come up";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, 5000), 0);
    ExpectKept(kind, config);
  }
}

TEST_F(X11ProgramSpecialSettings, InstallLeavesSuchAnXScreenSaverFileAndSystemIniAlone) {
  const std::string home = Data + "/home";
  ASSERT_EQ(system(("mkdir -p '" + home + "/.config/lumivale'").c_str()), 0);
  Environment.Set("HOME", home);
  Environment.Unset("XDG_CONFIG_HOME");
  const std::string xscreensaver = home + "/.xscreensaver";
  const std::string ini = home + "/.config/lumivale/system.ini";
  for (TKind kind : {skPipe, skEndless, skLarge}) {
    SCOPED_TRACE(Named(kind));
    unlink(xscreensaver.c_str());
    unlink(ini.c_str());
    Make(kind, xscreensaver);
    Make(kind, ini);
    EXPECT_EQ(WaitExit(StartProgram({LUMIVALE_PROGRAM, "/d"}, {.Output = "/dev/null"}), 5000), 0);
    ExpectKept(kind, xscreensaver);
    ExpectKept(kind, ini);
  }
}

TEST_F(X11ProgramSpecialSettings, ASystemIniThatIsAPipeReadsAsNoSetting) {
  const std::string ini = Data + "/pipe.ini";
  Make(skPipe, ini);
  Environment.Set("LUMIVALE_SYSTEM_SETTINGS", ini);
  const int pid = Start("/s");
  ASSERT_GT(pid, 0);
  // No data folder: the message says so, and Enter ends the program.
  EXPECT_TRUE(WaitVisibleWindow());
  usleep(300000);
  EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "key", "Return"})), 0);
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  ExpectKept(skPipe, ini);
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
  // Waits At ms, checks that the show Pid still runs, sends the xdotool
  // command Input (none: SIGTERM); the milliseconds until Pid has exited
  // (with code 0, as checked).
  double StopAfter(int pid, int at, const char* input) {
    usleep(useconds_t(at) * 1000);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the show ended on its own";
    int code = -1;
    const double ms = MsUntilExit(
        pid, 5000,
        [&] {
          if (input)
            Send(input);
          else
            kill(pid, SIGTERM);
        },
        code);
    EXPECT_EQ(code, 0);
    return ms;
  }

private:
  pid_t FPid = -1;
  int FWrite = -1;
};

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
  Program.LargePhotos();
  Delay(1);
  // xscreensaver's window, as its settings app shows it; the show's first
  // picture (the screen's corner) replaces its colour.
  const uint32_t paneColour = 0x123456;
  QForeignWindow pane;
  ASSERT_TRUE(pane.Create(Bounds(500, 400, 320, 240), paneColour, "xscreensaver"));
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(pane.Id()));
  QInputSession input;
  // Starts the show (in xscreensaver's window when Hosted), waits At ms
  // from the moment it is on the screen, sends the xdotool command Input
  // (none: SIGTERM); the time to its exit.
  auto trial = [&](bool hosted, const char* stopInput, int at) {
    if (hosted) setenv("XSCREENSAVER_WINDOW", id, 1);
    const int pid = Start("/s");
    unsetenv("XSCREENSAVER_WINDOW");
    EXPECT_GT(pid, 0);
    if (pid <= 0) return 0.0;
    if (hosted) {
      uint32_t rgb = paneColour;
      for (int i = 0; i < 500 && rgb == paneColour; ++i)
        if (!pane.ScreenPixel(660, 520, rgb) || rgb == paneColour) usleep(10000);
      EXPECT_NE(rgb, paneColour) << "the show did not come up";
    } else {
      EXPECT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u) << "the show did not come up";
    }
    return input.StopAfter(pid, at, stopInput);
  };
  // Counted from the moment the show is on the screen: the first photo's
  // preparation (some 0.4 s), the first transition (255 frames of 5 ms and
  // more), the pause of a second, the second preparation and the start of
  // the second transition.
  RunStopTrials(
      {{"SIGTERM, standalone", [&](int at) { return trial(false, nullptr, at); }},
       {"key, standalone", [&](int at) { return trial(false, "key a", at); }},
       {"SIGTERM, in xscreensaver's window", [&](int at) { return trial(true, nullptr, at); }}},
      50, 3600, 20261215);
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
  // The monitor's misfits on the screen (support/program_run.h).
  int Misfits(const QRect& monitor, const QRect& photo, uint32_t colour, bool exact = false) {
    auto pixel = [&](int32_t x, int32_t y) {
      uint32_t rgb = 0;
      Probe.ScreenPixel(x, y, rgb);
      return rgb;
    };
    return testing::Misfits(pixel, monitor, photo, colour, exact);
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
  Program.LargePhotos(3);
  Delay(1);
  QInputSession input;
  // Starts the show, waits At ms from the moment it is on the screen, sends
  // the xdotool command Input (none: SIGTERM); the time to its exit.
  auto trial = [&](const char* stopInput, int at) {
    // The pointer starts on the primary, away from the right monitor.
    EXPECT_EQ(WaitProgram(StartProgram({"xdotool", "mousemove", "900", "500"})), 0);
    const int pid = Start("/s");
    EXPECT_GT(pid, 0);
    if (pid <= 0) return 0.0;
    EXPECT_NE(Probe.WaitWindowNamed("Lumivale", 10000), 0u) << "the show did not come up";
    return input.StopAfter(pid, at, stopInput);
  };
  RunStopTrials({{"SIGTERM", [&](int at) { return trial(nullptr, at); }},
                 {"key", [&](int at) { return trial("key a", at); }},
                 {"mouse travel onto the right monitor",
                  [&](int at) { return trial("mousemove 2600 500", at); }}},
                15, 4500, 20270102);
}

} // namespace
} // namespace lumivale::testing

#endif
