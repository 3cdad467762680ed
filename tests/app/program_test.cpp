// The whole program on the headless backend: a command line, the real
// start-up through the main window, the mode, the close and what it wrote.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/product.h"
#include "app/program.h"
#include "input/codecs.h"
#include "platform/desktop/headless/headless.h"
#include "platform/files.h"
#include "platform/window.h"
#ifdef _WIN32
#include "platform/win32/win32_system.h"
#endif
#include "slideshow/photosaver.h"
#include "support/fixtures.h"

namespace lumivale::testing {
namespace {

constexpr uint32_t WM_PROBE_RAISE = WM_USER + 1;

// A close request of the system as the host's own services take them: a
// termination signal on POSIX hosts, on Windows what a console control
// event raises.
void RaiseClose(int sig) {
#ifdef _WIN32
  (void)sig;
  RaiseCloseRequest();
#else
  raise(sig);
#endif
}

#ifdef _WIN32
constexpr int CloseSignals[] = {SIGTERM};
#else
constexpr int CloseSignals[] = {SIGTERM, SIGINT, SIGHUP};
#endif

void WritePhoto(const std::string& path, uint32_t width, uint32_t height) {
  QPngPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.ColorType = 2;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      picture.Rows.push_back(uint8_t(x * 255 / (width - 1)));
      picture.Rows.push_back(uint8_t(y * 255 / (height - 1)));
      picture.Rows.push_back(90);
    }
  WriteFile(path, EncodePng(picture));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The text of the message box among the recorded dialogs, in order.
std::vector<std::string> Messages(const QHeadlessHost& host) {
  std::vector<std::string> texts;
  for (const QDialogRecord& r : host.Dialogs()) {
    QDialog d = r.Shown;
    if (QControl* m = FindControl(d, "Message")) texts.push_back(m->Caption);
  }
  return texts;
}

class Program : public ::testing::Test {
protected:
  Program() : host(160, 120), use(host) {
    base = dir.Path("data");
    std::filesystem::create_directory(base);
    std::filesystem::create_directory(JoinPath(base, "photos"));
    std::filesystem::create_directory(JoinPath(base, "transitions"));
    host.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    FrameDelay = 5;
  }
  void AddPhotos() {
    WritePhoto(JoinPath(base, "photos/a.png"), 40, 30);
    WritePhoto(JoinPath(base, "photos/b.png"), 30, 40);
  }
  int Run(const std::string& line) {
    host.SetCommandLine(line);
    return RunProgram();
  }
  // The program ended by itself: its window is gone and its loop never ran
  // dry waiting for a message that could not come.
  void ExpectCleanEnd(int code) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host.StarvedCount(), 0);
    for (QWindowId w : host.Windows()) EXPECT_NE(host.WindowCaption(w), ProductName);
  }
  // The settings file with LF line ends (Windows writes its profile lines
  // with CR LF).
  std::string Config() {
    std::string text = ReadText(JoinPath(base, "config.ini"));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
  void WriteConfig(const std::string& text) {
    std::ofstream(JoinPath(base, "config.ini"), std::ios::binary) << text;
  }
  // A window of the test itself whose procedure raises the signal carried by
  // a scripted message, so that a signal arrives at a chosen virtual moment.
  QWindowId MakeProbe() {
    host.RegisterWindowClass("Probe", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      if (m == WM_PROBE_RAISE) RaiseClose(int(wp));
      return DefWindowProc(w, m, wp, lp);
    });
    return host.CreateWindow("Probe", "probe", 0, Bounds(0, 0, 1, 1), 0);
  }

  QHeadlessHost host;
  QUseHost use;
  QScratchDir dir;
  std::string base;
};

// --- the show -------------------------------------------------------------------

TEST_F(Program, ShowRunsUntilAKeyAndOnlyVOpensTheHomePage) {
  for (uint32_t key : {uint32_t('A'), uint32_t(VK_SPACE), uint32_t('V')}) {
    SCOPED_TRACE(key);
    QHeadlessHost h(160, 120);
    QUseHost u(h);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    AddPhotos();
    h.ScriptKey(20000, key);
    h.SetCommandLine("/s");
    int code = RunProgram();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(h.StarvedCount(), 0);
    EXPECT_TRUE(h.Windows().empty());
    // The show ran, full screen, until the key: its waits end as the key
    // comes, so no virtual time passes after it.
    EXPECT_GT(h.Frames().size(), 255u);
    EXPECT_EQ(h.Frames().back().Rows, 120);
    EXPECT_EQ(h.Elapsed(), 20000u);
    // The cursor was hidden in the corner and is back, visible, in the centre.
    EXPECT_EQ(h.CursorCount(), 0);
    QPoint p;
    h.GetCursorPos(p);
    EXPECT_EQ(p, (QPoint{80, 60}));
    EXPECT_EQ(h.ApplicationTitle(), "Lumivale");
    std::vector<std::string> opened;
    if (key == 'V') opened.push_back(HomePageURL);
    EXPECT_EQ(h.OpenedAddresses(), opened);
    EXPECT_TRUE(h.Dialogs().empty());
  }
  // The first close wrote the pause, creating the file.
  EXPECT_NE(Config().find("ImageDelay=6"), std::string::npos);
}

TEST_F(Program, TheMonitorsSettingDecidesWhatTheOtherMonitorShows) {
  AddPhotos();
  struct {
    const char* Line; // of config.ini's [Main]
    TMonitorMode Mode;
  } cases[] = {{"", mmEach},
               {"Monitors=same\n", mmSame},
               {"Monitors=PRIMARY\n", mmPrimary},
               {"Monitors=all of them\n", mmEach}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    QHeadlessHost h(160, 120);
    QUseHost u(h);
    QMonitorInfo left, right;
    left.Bounds = Bounds(0, 0, 160, 120);
    right.Bounds = Bounds(160, 0, 160, 120);
    h.SetMonitors({left, right});
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    WriteConfig(std::string("[Main]\nImageDelay=1\n") + c.Line);
    h.ScriptKey(2000, 'A'); // in the pause after the first transition
    h.SetCommandLine("/s");
    FrameDelay = 5;
    ExpectCleanEnd(RunProgram());
    // The main window came first.
    std::map<QWindowId, std::vector<uint64_t>> drawn;
    for (const QFrameRecord& f : h.Frames()) drawn[f.Window].push_back(f.Checksum);
    ASSERT_EQ(drawn.size(), 2u);
    const std::vector<uint64_t>& primary = drawn.begin()->second;
    const std::vector<uint64_t>& other = std::next(drawn.begin())->second;
    if (c.Mode == mmPrimary) {
      // Black when covered and painted; nothing more.
      EXPECT_EQ(other.size(), 2u);
    } else {
      ASSERT_GT(other.size(), 255u);
      // The same picture, fitted to the same size, or one of its own.
      EXPECT_EQ(other.back() == primary.back(), c.Mode == mmSame);
    }
    // The key stays in the file as it was.
    EXPECT_NE(Config().find(c.Line), std::string::npos);
  }
}

TEST_F(Program, TheStepKeysAndTheBlackScreenAreTheSettingsOfConfigIni) {
  AddPhotos();
  struct {
    const char* Lines; // of config.ini's [Main]
    bool On;
  } cases[] = {
      {"", false}, {"StepKeys=1\nBlackAfter=1\n", true}, {"StepKeys=2\nBlackAfter=1441\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines);
    QHeadlessHost h(160, 120);
    QUseHost u(h);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    WriteConfig(std::string("[Main]\nImageDelay=30\n") + c.Lines);
    // The first transition is over at 1.3 s. The release of a key ends
    // nothing; the right arrow steps (or ends the show), and its repeat
    // does nothing.
    h.ScriptMessage(2500, {0, WM_KEYUP, VK_RIGHT, 0});
    h.ScriptKey(3000, VK_RIGHT);
    h.ScriptMessage(3100, {0, WM_KEYDOWN, VK_RIGHT, KeyWasDown});
    // Later the show's window is uncovered and painted.
    constexpr uint32_t WM_PROBE_UNCOVER = WM_USER + 3;
    h.RegisterWindowClass("Probe", [&](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      if (m == WM_PROBE_UNCOVER)
        for (QWindowId shown : h.Windows())
          if (h.IsFullScreen(shown)) h.InvalidateWindow(shown);
      return DefWindowProc(w, m, wp, lp);
    });
    const QWindowId probe = h.CreateWindow("Probe", "probe", 0, Bounds(0, 0, 1, 1), 0);
    h.ScriptMessage(100000, {probe, WM_PROBE_UNCOVER, 0, 0});
    h.ScriptKey(200000, 'A');
    h.SetCommandLine("/s");
    FrameDelay = 5;
    ExpectCleanEnd(RunProgram());
    h.DestroyWindow(probe);
    EXPECT_EQ(h.Elapsed(), c.On ? 200000u : 3000u);
    if (!c.On) continue;
    // The transition the key started ran whole, 255 frames of 31 ms; a
    // minute in the show drew black once, the paint black again, and
    // nothing else came.
    const uint32_t t0 = h.TickCount() - uint32_t(h.Elapsed());
    int stepped = 0;
    std::vector<QFrameRecord> late;
    for (const QFrameRecord& f : h.Frames()) {
      stepped += f.Tick >= t0 + 3000 && f.Tick < t0 + 11000;
      if (f.Tick >= t0 + 60000) late.push_back(f);
    }
    EXPECT_EQ(stepped, 255);
    ASSERT_EQ(late.size(), 2u);
    EXPECT_LT(late[0].Tick, t0 + 60050);
    EXPECT_EQ(late[1].Tick, t0 + 100000);
    EXPECT_EQ(late[1].Checksum, late[0].Checksum);
    // The keys stay in the file as they were.
    EXPECT_NE(Config().find(c.Lines), std::string::npos);
  }
}

TEST_F(Program, AChangeOfTheMonitorsEndsTheShowCleanly) {
  // The change comes 5 s in; the show on the old monitors ends at once,
  // whether a monitor went away or the only one changed its size.
  AddPhotos();
  QMonitorInfo small, wide, beside;
  small.Bounds = Bounds(0, 0, 160, 120);
  wide.Bounds = Bounds(0, 0, 200, 120);
  beside.Bounds = Bounds(160, 0, 160, 120);
  struct {
    const char* Name;
    std::vector<QMonitorInfo> Before, After;
  } cases[] = {{"a monitor unplugged", {small, beside}, {small}},
               {"the only monitor resized", {small}, {wide}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QHeadlessHost h(160, 120);
    QUseHost u(h);
    h.SetMonitors(c.Before);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    constexpr uint32_t WM_PROBE_MONITORS = WM_USER + 2;
    QPoint parked;
    h.RegisterWindowClass("Probe", [&](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      if (m == WM_PROBE_MONITORS) {
        h.GetCursorPos(parked);
        h.SetMonitors(c.After);
      }
      return DefWindowProc(w, m, wp, lp);
    });
    QWindowId probe = h.CreateWindow("Probe", "probe", 0, Bounds(0, 0, 1, 1), 0);
    h.ScriptMessage(5000, {probe, WM_PROBE_MONITORS, 0, 0});
    h.ScriptKey(60000, 'A');
    h.SetCommandLine("/s");
    FrameDelay = 5;
    ExpectCleanEnd(RunProgram());
    EXPECT_LE(h.Elapsed(), 5000u + 40u); // within a frame
    EXPECT_EQ(h.Windows(), std::vector<QWindowId>{probe});
    // The show parked the cursor in the primary's corner, not on the edge
    // of the monitor beside it.
    EXPECT_EQ(parked, (QPoint{159, 119}));
    h.DestroyWindow(probe);
  }
}

TEST_F(Program, MessagesThatMustNotEndTheShow) {
  // A second start message, and the system commands that the message filter
  // drops, arrive during the show; only the key at 20 s ends it.
  const QMessage messages[] = {{0, WM_SAVERSTART, 0, 0},
                               {0, WM_SYSCOMMAND, SC_CLOSE, 0},
                               {0, WM_SYSCOMMAND, SC_SCREENSAVE, 0}};
  AddPhotos();
  for (const QMessage& m : messages) {
    SCOPED_TRACE(m.Message + m.WParam);
    QHeadlessHost h(160, 120);
    QUseHost u(h);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    h.ScriptMessage(3000, m);
    h.ScriptMessage(12000, m);
    h.ScriptKey(20000, 'A');
    h.SetCommandLine("/s");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_GE(h.Elapsed(), 20000u);
    EXPECT_LT(h.Elapsed(), 21000u);
    EXPECT_TRUE(h.Windows().empty());
    // Every frame went to the whole screen: a second start-up would have
    // shrunk the window to nothing.
    for (const QFrameRecord& f : h.Frames()) ASSERT_EQ(f.Rows, 120);
  }
}

TEST_F(Program, CloseRequestDuringTheShowOnlyStopsItThenTheWindowCloses) {
  AddPhotos();
  WriteConfig("[Main]\nImageDelay=4\n");
  host.ScriptClose(5000);
  int code = Run("/s");
  ExpectCleanEnd(code);
  EXPECT_EQ(host.Elapsed(), 5000u);
  EXPECT_EQ(host.CursorCount(), 0); // the after-show hook ran before the close
  EXPECT_NE(Config().find("ImageDelay=4"), std::string::npos);
}

TEST_F(Program, TheShowKeepsItsRoundInTheStateFolderUnlessTheSettingIsOff) {
  AddPhotos();
  const std::string state = dir.Path("state");
  std::filesystem::create_directory(state);
  host.SetStateFolder(state);
  WriteConfig("[Main]\nImageDelay=1\nResumeRound=0\n");
  host.ScriptClose(5000);
  ExpectCleanEnd(Run("/s"));
  EXPECT_EQ(FolderEntries(state), std::vector<std::string>{});
  EXPECT_NE(Config().find("ResumeRound=0"), std::string::npos); // kept as it was
  WriteConfig("[Main]\nImageDelay=1\n");
  host.ScriptClose(host.Elapsed() + 5000);
  ExpectCleanEnd(Run("/s"));
  EXPECT_EQ(FolderEntries(state), std::vector<std::string>{"round"});
}

TEST_F(Program, CloseRequestBeforeTheShowRunsStillStopsIt) {
  // The close arrives while the show takes over the screen, before its loop
  // runs (and clears the stop request); it must not be lost.
  AddPhotos();
  host.ScriptClose(0);
  int code = Run("/s");
  ExpectCleanEnd(code);
  EXPECT_LT(host.Elapsed(), 3000u);
  EXPECT_EQ(host.CursorCount(), 0);
}

TEST_F(Program, EmptyPhotoFolderIsReportedAndTheProgramEnds) {
  int code = Run("/s");
  ExpectCleanEnd(code);
  EXPECT_EQ(Messages(host), std::vector<std::string>{"No pictures in the photo folder (\"" +
                                                     JoinPath(base, "photos") + PathDelim + "\")"});
  EXPECT_NE(Config().find("ImageDelay=6"), std::string::npos);
}

TEST_F(Program, WithoutTheCodecLibrariesTheirPhotosAreNotListed) {
  // A WebP photo is all the folder holds; the libraries of the optional
  // formats are pointed at files that do not exist.
#ifdef _WIN32
  // No WebP encoder here: the signature is enough for the listing.
  WriteFile(JoinPath(base, "photos/only.webp"),
            {'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P'});
#else
  QRgbaPicture picture;
  picture.Pixels = {10, 20, 30};
  WriteFile(JoinPath(base, "photos/only.webp"), EncodeWebp(picture));
#endif
  for (TCodecLibrary library : {clTiff, clWebp, clHeif, clGif})
    SetCodecLibraryFileName(library, "liblumivale-missing.so.0");
  const int code = Run("/s");
  for (TCodecLibrary library : {clTiff, clWebp, clHeif, clGif})
    SetCodecLibraryFileName(library, "");
  ExpectCleanEnd(code);
  EXPECT_EQ(Messages(host), std::vector<std::string>{"No pictures in the photo folder (\"" +
                                                     JoinPath(base, "photos") + PathDelim + "\")"});
}

// --- the data folder ---------------------------------------------------------------

TEST_F(Program, InvalidDataFolderIsReportedAndNothingIsWritten) {
  std::string file = dir.Path("plain-file");
  WriteFile(file, {'x'});
  struct Case {
    const char* what;
    bool present;
    std::string value;
    std::string shown;
  } cases[] = {
      {"no setting", false, "", ""},
      {"blank setting", true, " \t ", ""},
      {"a file", true, file, file + PathDelim},
      {"missing folder", true, dir.Path("nowhere/"), dir.Path("nowhere/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QHeadlessHost h(160, 120);
    QUseHost u(h);
    if (c.present) h.SetSystemString("Software\\Lumivale", "BaseFolder", c.value);
    h.SetCommandLine("/s");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(h.StarvedCount(), 0);
    EXPECT_TRUE(h.Windows().empty());
    EXPECT_EQ(Messages(h), std::vector<std::string>{"Invalid data folder: \"" + c.shown +
                                                    "\". Please reinstall Lumivale"});
    EXPECT_TRUE(h.Frames().empty());
  }
  EXPECT_EQ(FolderEntries(dir.Root()), (std::vector<std::string>{"data", "plain-file"}));
  EXPECT_EQ(ReadText(file), "x");
}

TEST_F(Program, APreviewWithoutAFolderStaysDarkAndSaysNothing) {
  host.SetSystemString("Software\\Lumivale", "BaseFolder", dir.Path("nowhere"));
  host.AddForeignWindow(1234, Bounds(4, 4, 152, 112));
  for (const char* line : {"/p 1234", "/p", "-p:1234"}) {
    SCOPED_TRACE(line);
    ExpectCleanEnd(Run(line));
    EXPECT_TRUE(host.Dialogs().empty());
    EXPECT_TRUE(host.Frames().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(JoinPath(base, "config.ini")));
}

TEST_F(Program, WithoutASettingTheUsersOwnFolderShowsItsPhotos) {
  // The user's own folder has no photos of its own: the host names another
  // folder for them.
  const std::string pictures = dir.Path("pictures");
  std::filesystem::create_directory(pictures);
  WritePhoto(JoinPath(pictures, "a.png"), 40, 30);
  host.RemoveSystemString("Software\\Lumivale", "BaseFolder");
  host.SetUserDataFolder(base, pictures);
  host.ScriptKey(20000, 'A');
  ExpectCleanEnd(Run("/s"));
  EXPECT_TRUE(Messages(host).empty());
  EXPECT_FALSE(host.Frames().empty());
  EXPECT_NE(Config().find("ImageDelay=6"), std::string::npos);
  EXPECT_EQ(FolderEntries(pictures), std::vector<std::string>{"a.png"});
}

TEST_F(Program, BlanksAroundTheSettingAreRemoved) {
  host.SetSystemString("Software\\Lumivale", "BaseFolder", "  " + base + " \t");
  int code = Run("/s");
  ExpectCleanEnd(code);
  EXPECT_EQ(Messages(host), std::vector<std::string>{"No pictures in the photo folder (\"" +
                                                     JoinPath(base, "photos") + PathDelim + "\")"});
}

// --- the settings dialog -------------------------------------------------------------

TEST_F(Program, SettingsDialogWritesWhatItEndsWith) {
  using A = QDialogAction;
  struct Case {
    const char* what;
    const char* file;
    std::vector<QDialogAction> actions;
    int32_t result;
    int32_t shown;   // position when the dialog came up
    int32_t written; // "ImageDelay" afterwards
  } cases[] = {
      {"OK at 17", "", {{A::SetPosition, "scrWait", 17}, {A::Click, "btnOK", 0}}, mrOk, 6, 17},
      {"Enter at 3",
       "[Main]\nImageDelay=9\n",
       {{A::SetPosition, "scrWait", 3}, {A::Key, "", VK_RETURN}},
       mrOk,
       9,
       3},
      {"Cancel after a change",
       "[Main]\nImageDelay=12\n",
       {{A::SetPosition, "scrWait", 25}, {A::Click, "btnCancel", 0}},
       mrCancel,
       12,
       12},
      {"Cancel of 45", "[Main]\nImageDelay=45\n", {{A::Click, "btnCancel", 0}}, mrCancel, 30, 30},
      {"Escape of 0", "[Main]\nImageDelay=0\n", {{A::Key, "", VK_ESCAPE}}, mrCancel, 1, 1},
      {"window closed",
       "[Main]\nImageDelay=junk\n",
       {{A::SetPosition, "scrWait", 20}, {A::Close, "", 0}},
       mrClosed,
       6,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QHeadlessHost h(1024, 768);
    QUseHost u(h);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    WriteConfig(c.file);
    h.ScriptDialog(c.actions);
    h.SetCommandLine("/c");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(h.StarvedCount(), 0);
    EXPECT_TRUE(h.Windows().empty());
    ASSERT_EQ(h.Dialogs().size(), 1u);
    QDialogRecord r = h.Dialogs()[0];
    EXPECT_EQ(r.Result, c.result);
    EXPECT_EQ(FindControl(r.Shown, "scrWait")->Position, c.shown);
    EXPECT_EQ(FindControl(r.Shown, "panWait")->Caption, std::to_string(c.shown));
    EXPECT_EQ(FindControl(r.Final, "panWait")->Caption,
              std::to_string(FindControl(r.Final, "scrWait")->Position));
    EXPECT_NE(Config().find("ImageDelay=" + std::to_string(c.written) + "\n"), std::string::npos)
        << Config();
    EXPECT_TRUE(h.Frames().empty());
  }
}

TEST_F(Program, SettingsDialogIsTheDesignedForm) {
  WriteConfig("[Main]\nImageDelay=8\n");
  Run("/c");
  ASSERT_EQ(host.Dialogs().size(), 1u);
  QDialog d = host.Dialogs()[0].Shown;
  EXPECT_EQ(d.Caption, "Lumivale");
  EXPECT_EQ(d.Rect, Bounds((160 - 412) / 2, (120 - 492) / 2, 412, 492));
  EXPECT_EQ(d.Font.Name, "MS Sans Serif");
  EXPECT_EQ(d.Font.Height, -11);
  EXPECT_NE(d.Window, 0u);
  struct Expect {
    const char* name;
    QControlKind kind;
    const char* parent;
    int32_t left, top, width, height;
    const char* caption;
  } expected[] = {
      {"boxDelay", QControlKind::GroupBox, "", 12, 8, 388, 86, "Delay"},
      {"Label1", QControlKind::Label, "boxDelay", 20, 29, 185, 13,
       "Delay between the images (in seconds)"},
      {"scrWait", QControlKind::ScrollBar, "boxDelay", 20, 49, 296, 16, ""},
      {"panWait", QControlKind::Panel, "boxDelay", 328, 47, 44, 22, "8"},
      {"btnOK", QControlKind::Button, "", 211, 447, 90, 28, "OK"},
      {"btnCancel", QControlKind::Button, "", 306, 447, 90, 28, "Cancel"},
      {"boxHomePage", QControlKind::GroupBox, "", 12, 105, 388, 96, "About"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    QControl* c = FindControl(d, e.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind, e.kind);
    EXPECT_EQ(c->Parent, e.parent);
    EXPECT_EQ(c->Rect, Bounds(e.left, e.top, e.width, e.height));
    EXPECT_EQ(c->Caption, e.caption);
    EXPECT_TRUE(c->Visible);
  }
  QControl* scr = FindControl(d, "scrWait");
  EXPECT_EQ(std::vector<int32_t>({scr->Min, scr->Max, scr->SmallChange, scr->LargeChange}),
            std::vector<int32_t>({1, 30, 1, 10}));
  EXPECT_TRUE(FindControl(d, "btnOK")->Default);
  EXPECT_EQ(FindControl(d, "btnOK")->ModalResult, mrOk);
  EXPECT_TRUE(FindControl(d, "btnCancel")->Cancel);
  EXPECT_EQ(FindControl(d, "btnCancel")->ModalResult, mrCancel);
  QControl* url = FindControl(d, "labURL");
  EXPECT_EQ(url->Caption, "Click here to visit Lumivale home page");
  EXPECT_TRUE(url->Font.Bold && url->Font.Underline && url->HandCursor);
  EXPECT_EQ(url->Font.Color, clBlue);
  EXPECT_EQ(url->Parent, "boxHomePage");
  EXPECT_EQ(url->Rect.Left, 20);
  EXPECT_EQ(url->Rect.Top, 64);
  QControl* copr = FindControl(d, "labCopr");
  EXPECT_EQ(copr->Caption, ProductNotice);
  EXPECT_TRUE(copr->Font.Bold);
  EXPECT_EQ(copr->Font.Height, -12);
  EXPECT_EQ(copr->Rect.Left, 20);
  EXPECT_EQ(copr->Rect.Top, 29);
}

TEST_F(Program, AboutLinksAndTheVKeyOpenTheHomePageInTheDialog) {
  using A = QDialogAction;
  host.ScriptDialog({{A::Click, "labURL", 0},
                     {A::Click, "labCopr", 0},
                     {A::Key, "", 'V'},
                     {A::Key, "", 'A'},
                     {A::Click, "btnOK", 0}});
  int code = Run("/c");
  ExpectCleanEnd(code);
  EXPECT_EQ(host.OpenedAddresses(), std::vector<std::string>(3, HomePageURL));
}

TEST_F(Program, ConfigKeepsItsOtherContentAndIsReplacedWhole) {
  using A = QDialogAction;
  std::string other = "; kept\n[Other]\nkey=value\n\n[Main]\nExtra=x\nImageDelay=9\n[Last]\nz=1\n";
  WriteConfig(other);
  host.ScriptDialog({{A::SetPosition, "scrWait", 17}, {A::Click, "btnOK", 0}});
  int code = Run("/c");
  ExpectCleanEnd(code);
  std::string now = Config();
  for (const char* kept : {"; kept\n", "[Other]\nkey=value\n", "Extra=x\n", "[Last]\nz=1"})
    EXPECT_NE(now.find(kept), std::string::npos) << kept << " in\n" << now;
  EXPECT_NE(now.find("ImageDelay=17\n"), std::string::npos) << now;
  EXPECT_EQ(now.find("ImageDelay=9"), std::string::npos);
  // No temporary file of the replacement is left beside it.
  EXPECT_EQ(FolderEntries(base), (std::vector<std::string>{"config.ini", "photos", "transitions"}));
}

TEST_F(Program, SettingsDialogControlsStayInsideTheirBoxesAndApart) {
  // The rows added below the designed boxes: a control that spilled out of
  // its box or over another would be hidden or unusable on every desktop.
  Run("/c");
  ASSERT_EQ(host.Dialogs().size(), 1u);
  QDialog d = host.Dialogs()[0].Shown;
  const QRect client = Bounds(0, 0, RectWidth(d.Rect), RectHeight(d.Rect));
  auto inside = [](const QRect& a, const QRect& b) {
    return a.Left >= b.Left && a.Top >= b.Top && a.Right <= b.Right && a.Bottom <= b.Bottom;
  };
  auto overlap = [](const QRect& a, const QRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
  };
  for (const QControl& c : d.Controls) {
    SCOPED_TRACE(c.Name);
    QControl* parent = c.Parent.empty() ? nullptr : FindControl(d, c.Parent);
    EXPECT_EQ(parent == nullptr, c.Parent.empty());
    const QRect room =
        parent ? Bounds(0, 0, RectWidth(parent->Rect), RectHeight(parent->Rect)) : client;
    EXPECT_TRUE(inside(c.Rect, room));
    EXPECT_TRUE(c.Visible);
    for (const QControl& other : d.Controls) {
      if (&other != &c && other.Parent == c.Parent) {
        EXPECT_FALSE(overlap(c.Rect, other.Rect)) << "and " << other.Name;
      }
    }
  }
}

TEST_F(Program, SettingsDialogShowsTheOptionsAndOnlyOkWritesThem) {
  using A = QDialogAction;
  const std::string file = "; mine\n[Main]\nImageDelay=9\nMonitors=same\nResumeRound=0\n"
                           "Background=Blur\nBlackAfter=45\nDateCaption=maybe\n[Other]\nk=v\n";
  // The changes a user makes: the primary monitor alone, the caption on,
  // the noise back, the keys on, an hour; and the pause to 20.
  const std::vector<QDialogAction> changes = {
      {A::SetPosition, "scrWait", 20}, {A::Select, "cbxMonitors", 2},
      {A::Click, "chkDateCaption", 0}, {A::Click, "radNoise", 0},
      {A::Click, "chkStepKeys", 0},    {A::Select, "cbxBlackAfter", 6}};
  struct Case {
    const char* what;
    std::vector<QDialogAction> end;
    bool saved;
  } cases[] = {
      {"OK", {{A::Click, "btnOK", 0}}, true},
      {"Enter", {{A::Key, "", VK_RETURN}}, true},
      {"Cancel", {{A::Click, "btnCancel", 0}}, false},
      {"Enter on Cancel", {{A::Focus, "btnCancel", 0}, {A::Key, "", VK_RETURN}}, false},
      {"Escape", {{A::Key, "", VK_ESCAPE}}, false},
      {"closed", {{A::Close, "", 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QHeadlessHost h(1024, 768);
    QUseHost u(h);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    WriteConfig(file);
    std::vector<QDialogAction> actions = changes;
    actions.insert(actions.end(), c.end.begin(), c.end.end());
    h.ScriptDialog(actions);
    h.SetCommandLine("/c");
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_EQ(h.Dialogs().size(), 1u);
    QDialog shown = h.Dialogs()[0].Shown;
    EXPECT_EQ(
        FindControl(shown, "cbxMonitors")->Items,
        (std::vector<std::string>{"Each monitor its own photos", "The same photo on every monitor",
                                  "Primary monitor only"}));
    EXPECT_EQ(FindControl(shown, "cbxMonitors")->ItemIndex, 1);
    EXPECT_FALSE(FindControl(shown, "chkResumeRound")->Checked);
    EXPECT_FALSE(FindControl(shown, "chkDateCaption")->Checked); // a bad value: the default
    EXPECT_FALSE(FindControl(shown, "radNoise")->Checked);
    EXPECT_TRUE(FindControl(shown, "radBlur")->Checked);
    // A value written by hand joins the list's usual choices.
    QControl* black = FindControl(shown, "cbxBlackAfter");
    EXPECT_EQ(black->Items, (std::vector<std::string>{"Never", "5 minutes", "10 minutes",
                                                      "15 minutes", "30 minutes", "45 minutes",
                                                      "1 hour", "2 hours", "4 hours"}));
    EXPECT_EQ(black->Items[size_t(black->ItemIndex)], "45 minutes");

    QShowSettings now = ReadShowSettings(JoinPath(base, "config.ini"));
    if (c.saved) {
      EXPECT_EQ(now.Monitors, mmPrimary);
      EXPECT_FALSE(now.ResumeRound);
      EXPECT_TRUE(now.DateCaption && now.StepKeys);
      EXPECT_EQ(now.Background, bgNoise);
      EXPECT_EQ(now.BlackAfter, 60);
      for (const char* kept : {"; mine\n", "ImageDelay=20\n", "[Other]\nk=v\n"})
        EXPECT_NE(Config().find(kept), std::string::npos) << kept << " in\n" << Config();
    } else {
      EXPECT_EQ(Config(), file); // the pause written back as it was, nothing else
    }
  }
}

TEST_F(Program, ThePhotosFolderRowPicksKeepsForTheUserAndGoesBackToTheDefault) {
  using A = QDialogAction;
  const std::string mine = dir.Path("mine"), photos = JoinPath(base, "photos");
  std::filesystem::create_directory(mine);
  auto run = [&](const std::vector<QDialogAction>& actions) {
    host.ScriptDialog(actions);
    ExpectCleanEnd(Run("/c"));
    return host.Dialogs().back();
  };
  auto kept = [&] {
    std::string v = "(none)";
    host.UserString("Software\\Lumivale", "PhotoFolder", v);
    return v;
  };
  auto row = [](QDialog d) {
    return FindControl(d, "panPhotoFolder")->Caption + " | " +
           FindControl(d, "labPhotoNote")->Caption +
           (FindControl(d, "btnDefaultFolder")->Enabled ? " | Default" : "");
  };

  // The default at first; a folder picked is shown, and kept by OK.
  host.ScriptFolderChoice(mine);
  QDialogRecord r = run({{A::Click, "btnChooseFolder", 0}, {A::Click, "btnOK", 0}});
  EXPECT_EQ(row(r.Shown), photos + " | The default folder");
  EXPECT_EQ(row(r.Final), mine + " | Your own choice | Default");
  ASSERT_EQ(host.FolderChoices().size(), 1u);
  EXPECT_EQ(host.FolderChoices()[0].Title, "Choose the photos folder");
  EXPECT_EQ(host.FolderChoices()[0].Start, photos);
  EXPECT_EQ(kept(), mine);
  EXPECT_TRUE(host.Frames().empty());

  // Kept for the next start; Cancel after another pick, and a cancelled
  // picker, change nothing.
  host.ScriptFolderChoice(dir.Path("other"));
  host.ScriptFolderChoice("");
  r = run({{A::Click, "btnChooseFolder", 0}, {A::Click, "btnCancel", 0}});
  EXPECT_EQ(row(r.Shown), mine + " | Your own choice | Default");
  EXPECT_EQ(host.FolderChoices().back().Start, mine);
  r = run({{A::Click, "btnChooseFolder", 0}, {A::Click, "btnOK", 0}});
  EXPECT_EQ(row(r.Final), mine + " | Your own choice | Default");
  EXPECT_EQ(kept(), mine);

  // Gone: said so, and the picker opens at the default.
  std::filesystem::remove(mine);
  r = run({{A::Click, "btnChooseFolder", 0}, {A::Key, "", VK_ESCAPE}});
  EXPECT_EQ(row(r.Shown), mine + " | Not found: the default is shown | Default");
  EXPECT_EQ(host.FolderChoices().back().Start, photos);

  // Default forgets the choice; so does picking the default folder itself.
  r = run({{A::Click, "btnDefaultFolder", 0}, {A::Click, "btnOK", 0}});
  EXPECT_EQ(row(r.Final), photos + " | The default folder");
  EXPECT_EQ(kept(), "(none)");
  host.SetUserString("Software\\Lumivale", "PhotoFolder", dir.Path("x"));
  host.ScriptFolderChoice(photos + PathDelim);
  r = run({{A::Click, "btnChooseFolder", 0}, {A::Click, "btnOK", 0}});
  EXPECT_EQ(row(r.Final), photos + " | The default folder");
  EXPECT_EQ(kept(), "(none)");
}

TEST_F(Program, TheShowReadsTheChosenFolderInsteadOfTheDataFolders) {
  const std::string mine = dir.Path("mine");
  std::filesystem::create_directory(mine);
  WritePhoto(JoinPath(mine, "a.png"), 40, 30);
  host.SetUserString("Software\\Lumivale", "PhotoFolder", mine);
  host.ScriptKey(20000, 'A');
  ExpectCleanEnd(Run("/s"));
  EXPECT_TRUE(Messages(host).empty()); // the data folder's photos/ is empty
  EXPECT_GT(host.Frames().size(), 255u);
  // Gone: the data folder's photos serve, and say they are empty.
  std::filesystem::remove_all(mine);
  ExpectCleanEnd(Run("/s"));
  EXPECT_EQ(Messages(host), std::vector<std::string>{"No pictures in the photo folder (\"" +
                                                     JoinPath(base, "photos") + PathDelim + "\")"});
}

TEST_F(Program, StartedForAWindowTheDialogBelongsToItAndIsCentredOnIt) {
  struct Case {
    const char* line;
    QRect window; // of the other program; empty: none
    QWindowId owner;
    QRect expected;
  } cases[] = {
      {"/c:5678", Bounds(100, 50, 600, 500), 5678, Bounds(194, 54, 412, 492)},
      {"/c 5678", Bounds(700, 500, 200, 100), 5678, Bounds(594, 276, 412, 492)}, // kept on screen
      {"/c:5678", QRect{}, 0, Bounds(306, 138, 412, 492)}, // no such window: the screen's centre
      {"/c", QRect{}, 0, Bounds(306, 138, 412, 492)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QHeadlessHost h(1024, 768);
    QUseHost u(h);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    if (RectWidth(c.window) > 0) h.AddForeignWindow(5678, c.window);
    h.SetCommandLine(c.line);
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_EQ(h.Dialogs().size(), 1u);
    EXPECT_EQ(h.Dialogs()[0].Shown.Owner, c.owner);
    EXPECT_EQ(h.Dialogs()[0].Shown.Rect, c.expected);
  }
}

// --- preview and install -------------------------------------------------------------

TEST_F(Program, PreviewRunsInTheGivenWindowUntilItCloses) {
  AddPhotos();
  host.AddForeignWindow(1234, Bounds(4, 4, 152, 112));
  host.ScriptForeignClose(5000, 1234);
  int code = Run("/p 1234");
  ExpectCleanEnd(code);
  EXPECT_TRUE(host.Windows().empty());
  EXPECT_GE(host.Elapsed(), 5000u);
  ASSERT_FALSE(host.Frames().empty());
  // Drawn into one window, the preview child.
  for (const QFrameRecord& f : host.Frames()) {
    EXPECT_EQ(f.Window, host.Frames()[0].Window);
    EXPECT_GT(f.Rows, 0);
  }
  EXPECT_TRUE(host.Dialogs().empty());
  EXPECT_NE(Config().find("ImageDelay=6"), std::string::npos);
}

TEST_F(Program, InstallMakesThisTheSystemScreenSaver) {
  host.SetProgramPath("/opt/lumivale/lumivale");
  int code = Run("/d");
  ExpectCleanEnd(code);
  EXPECT_EQ(host.SystemScreenSaver(), "/opt/lumivale/lumivale");
  EXPECT_TRUE(host.ScreenSaverActive());
  EXPECT_TRUE(host.Dialogs().empty());
  EXPECT_TRUE(host.Frames().empty());
}

// --- close requests of the system ------------------------------------------------------

TEST_F(Program, CloseSignalsStopTheShowSaveAndEnd) {
  AddPhotos();
  for (int sig : CloseSignals) {
    SCOPED_TRACE(sig);
    QHeadlessHost h(160, 120);
    QUseHost u(h);
    h.SetSystemString("Software\\Lumivale", "BaseFolder", base);
    WriteConfig("[Main]\nImageDelay=5\n");
    h.RegisterWindowClass("Probe", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      if (m == WM_PROBE_RAISE) RaiseClose(int(wp));
      return DefWindowProc(w, m, wp, lp);
    });
    QWindowId probe = h.CreateWindow("Probe", "probe", 0, Bounds(0, 0, 1, 1), 0);
    h.ScriptMessage(15000, QMessage{probe, WM_PROBE_RAISE, uintptr_t(sig), 0});
    h.SetCommandLine("/s");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(h.StarvedCount(), 0);
    EXPECT_EQ(h.Windows(), std::vector<QWindowId>{probe});
    EXPECT_EQ(h.Elapsed(), 15000u); // a signal cuts the wait short too
    EXPECT_EQ(h.CursorCount(), 0);
    EXPECT_NE(Config().find("ImageDelay=5"), std::string::npos);
  }
#ifndef _WIN32
  // The handlers are gone with the program: the test's own are back.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
#endif
}

TEST_F(Program, CloseSignalEndsThePreview) {
  AddPhotos();
  QWindowId probe = MakeProbe();
  host.AddForeignWindow(1234, Bounds(0, 0, 152, 112));
  host.ScriptMessage(4000, QMessage{probe, WM_PROBE_RAISE, uintptr_t(SIGTERM), 0});
  int code = Run("/p 1234");
  // The main window is gone; the preview child stays with its foreign parent.
  ExpectCleanEnd(code);
  EXPECT_EQ(host.Windows().front(), probe);
  EXPECT_GE(host.Elapsed(), 4000u);
  EXPECT_LT(host.Elapsed(), 5000u);
  EXPECT_NE(Config().find("ImageDelay=6"), std::string::npos);
}

TEST_F(Program, CloseSignalEndsTheSettingsDialogWithTheLoadedValue) {
  // The signal arrives while the dialog is up (raised by its first action's
  // pump): the dialog ends, the loaded value is written, the program ends.
  QWindowId probe = MakeProbe();
  WriteConfig("[Main]\nImageDelay=11\n");
  host.ScriptMessage(0, QMessage{probe, WM_PROBE_RAISE, uintptr_t(SIGINT), 0});
  host.ScriptDialog({{QDialogAction::SetPosition, "scrWait", 20},
                     {QDialogAction::SetPosition, "scrWait", 21},
                     {QDialogAction::Click, "btnOK", 0}});
  int code = Run("/c");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host.StarvedCount(), 0);
  ASSERT_EQ(host.Dialogs().size(), 1u);
  EXPECT_EQ(host.Dialogs()[0].Result, mrCancel);
  EXPECT_NE(Config().find("ImageDelay=11\n"), std::string::npos) << Config();
}

} // namespace
} // namespace lumivale::testing

namespace lumivale::testing {
namespace {

// The saver that the start-up built, as seen from inside its mode.
TEST_F(Program, StartUpBuildsAndWiresTheSaver) {
  struct Seen {
    bool saver = false;
    std::string photoFolder, transitionFolder;
    int32_t imageDelay = 0;
    bool hue = true, mirror = false;
    std::vector<std::string> captions;
    bool before = false, after = false, settings = false, others = true;
    uint32_t pictureWidth = 0;
  } seen;
  TfrmMain* form = nullptr;
  host.RegisterWindowClass("Probe", [&](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == WM_PROBE_RAISE && form && form->Saver) {
      QPhotoSaver& s = *form->Saver;
      seen.saver = true;
      seen.photoFolder = s.PhotoFolder;
      seen.transitionFolder = s.TransitionFolder;
      seen.imageDelay = s.ImageDelay;
      seen.hue = s.HueRotationEnabled;
      seen.mirror = s.MirrorEnabled;
      seen.captions = s.Captions;
      seen.before = bool(s.OnBeforeShow);
      seen.after = bool(s.OnAfterShow);
      seen.settings = bool(s.OnSettings);
      seen.others = s.OnRunShow || s.OnRunPreviewStart || s.OnRunPreviewPaint ||
                    s.OnRunPreviewEnd || s.OnRunInstall || s.OnShowError;
      seen.pictureWidth = s.CurrentPicture.Width;
    }
    return DefWindowProc(w, m, wp, lp);
  });
  QWindowId probe = host.CreateWindow("Probe", "probe", 0, Bounds(0, 0, 1, 1), 0);
  WriteConfig("[Main]\nImageDelay=13\n");
  host.SetCommandLine("/c");
  host.ScriptMessage(0, QMessage{probe, WM_PROBE_RAISE, 0, 0});
  host.ScriptDialog({{QDialogAction::Key, "", VK_ESCAPE}});
  ApplicationReset();
  {
    TfrmMain frmMain;
    form = &frmMain;
    ASSERT_TRUE(frmMain.Show());
    RunMessageLoop();
    EXPECT_EQ(frmMain.Saver, nullptr);
    EXPECT_TRUE(frmMain.ClosedOnce);
    EXPECT_EQ(frmMain.BaseFolder, base + PathDelim);
    EXPECT_EQ(frmMain.ConfigFile, JoinPath(base, "config.ini"));
    form = nullptr;
  }
  SetMessageFilter(nullptr);
  ASSERT_TRUE(seen.saver);
  EXPECT_EQ(seen.photoFolder, JoinPath(base, "photos/"));
  EXPECT_EQ(seen.transitionFolder, JoinPath(base, "transitions/"));
  EXPECT_EQ(seen.imageDelay, 13);
  EXPECT_FALSE(seen.hue);
  EXPECT_TRUE(seen.mirror);
  EXPECT_EQ(seen.captions,
            (std::vector<std::string>{VisitCaption, WebAddressCaptions[0], WebAddressCaptions[1]}));
  EXPECT_EQ(seen.captions[0], "Press \"V\" to visit home page");
  EXPECT_TRUE(seen.before && seen.after && seen.settings);
  EXPECT_FALSE(seen.others);
  EXPECT_EQ(seen.pictureWidth, 160u); // the desktop, captured whatever the mode
  EXPECT_EQ(host.StarvedCount(), 0);
}

// The picture options of config.ini reach the saver; without them it shows
// the photos as specified.
TEST_F(Program, PictureOptionsOfTheConfigReachTheSaver) {
  struct Seen {
    bool saver = false, caption = true;
    QFitOptions fit{bgBlur, true};
  };
  for (bool set : {false, true}) {
    SCOPED_TRACE(set);
    Seen seen;
    TfrmMain* form = nullptr;
    host.RegisterWindowClass("Probe", [&](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      if (m == WM_PROBE_RAISE && form && form->Saver) {
        seen.saver = true;
        seen.caption = form->Saver->DateCaption;
        seen.fit = form->Saver->Fit;
      }
      return DefWindowProc(w, m, wp, lp);
    });
    QWindowId probe = host.CreateWindow("Probe", "probe", 0, Bounds(0, 0, 1, 1), 0);
    WriteConfig(set ? "[Main]\nDateCaption=1\nBackground=blur\nFillScreen=1\n"
                    : "[Main]\nImageDelay=13\n");
    host.SetCommandLine("/c");
    host.ScriptMessage(0, QMessage{probe, WM_PROBE_RAISE, 0, 0});
    host.ScriptDialog({{QDialogAction::Key, "", VK_ESCAPE}});
    ApplicationReset();
    {
      TfrmMain frmMain;
      form = &frmMain;
      ASSERT_TRUE(frmMain.Show());
      RunMessageLoop();
      form = nullptr;
    }
    SetMessageFilter(nullptr);
    ASSERT_TRUE(seen.saver);
    EXPECT_EQ(seen.caption, set);
    EXPECT_EQ(seen.fit.Background, set ? bgBlur : bgNoise);
    EXPECT_EQ(seen.fit.FillScreen, set);
    // The settings are read, never written: config.ini keeps them.
    EXPECT_EQ(Config().find("DateCaption=1") != std::string::npos, set);
  }
}

} // namespace
} // namespace lumivale::testing
