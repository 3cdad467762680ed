// Faults while the program runs, end to end on the headless backend: the
// settings file cannot be written (read-only, full disk), the preview's
// parent window goes away in the middle of a paint.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "app/program.h"
#include "foundation/memory.h"
#include "hostile.h"
#include "platform/desktop/headless/headless.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "shell/settings.h"
#include "support/fixtures.h"

namespace lumivale::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

// Runs Body in a child process and returns its exit code, or 128 + the
// signal that ended it. The child has a minute; a hang ends it by alarm.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    int code = 100;
    try {
      code = body();
    } catch (...) {
      code = 101;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The data folder of a whole program: photos and a settings file with a
// second section that must survive every write.
class Program : public ::testing::Test {
protected:
  Program() {
    base = dir.Root();
    // Another user must be able to reach the folder (but not write it).
    ::chmod(base.c_str(), 0755);
    ::mkdir((base + "/photos").c_str(), 0755);
    QHostileFolder photos(base + "/photos");
    config = base + "/config.ini";
    WriteFile(config, std::vector<uint8_t>(original.begin(), original.end()));
    ::chmod(config.c_str(), 0644);
  }
  // The configure mode: the pause is moved to 20 and OK pressed, so the
  // close has new content to write.
  int RunConfigure() {
    QHeadlessHost host(640, 480);
    QUseHost use(host);
    host.SetCommandLine("/c");
    host.SetSystemString(RegistryKey, RegistryValue, base);
    host.ScriptDialog(
        {{QDialogAction::SetPosition, "scrWait", 20}, {QDialogAction::Click, "btnOK", 0}});
    const int code = RunProgram();
    if (host.Dialogs().size() != 1) return 90; // the settings dialog ran
    if (host.StarvedCount() != 0) return 91;   // the loop ended cleanly
    return code;
  }

  QScratchDir dir;
  std::string base, config;
  const std::string original = "[Main]\nImageDelay=9\n\n[Other]\nKeep=this line\n";
};

TEST_F(Program, SettingsThatCannotBeWrittenKeepTheirOldContentAndTheProgramEnds) {
  struct {
    const char* Name;
    std::function<void()> Limit; // in the child, before the program runs
    bool Written;
  } cases[] = {
      {"writable", [] {}, true},
      {"read-only folder and file",
       [] {
         // Root writes anything: the program runs as another user.
         if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
       },
       false},
      {"full disk",
       [] {
         // A file-size limit makes every write stop short, as a full disk
         // does (and binds root too).
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit small = {8, 8};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(config, std::vector<uint8_t>(original.begin(), original.end()));
    const size_t entries = EntriesIn(base);
    EXPECT_EQ(InChild([&] {
                c.Limit();
                return RunConfigure();
              }),
              0);
    if (c.Written) {
      EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "", config), "20");
      EXPECT_EQ(ProfileReadString("Other", "Keep", "", config), "this line");
    } else {
      EXPECT_EQ(Slurp(config), original);
    }
    EXPECT_EQ(EntriesIn(base), entries) << "a temporary file was left behind";
  }
}

// Draws of the headless host, with one chance to pull the window away
// inside the paint that draws.
class PaintHost : public QHeadlessHost {
public:
  using QHeadlessHost::QHeadlessHost;
  std::function<void(QWindowId)> DuringDraw;
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override {
    ++Draws;
    if (DuringDraw) {
      auto once = std::move(DuringDraw);
      DuringDraw = nullptr;
      once(window);
    }
    return QHeadlessHost::DrawToWindow(window, draw, changes);
  }
  int32_t Draws = 0;
};

TEST_F(Program, APreviewParentDestroyedInTheMiddleOfAPaintEndsThePreview) {
  const int32_t blocks = MemBlockCount();
  PaintHost host(1024, 768);
  QUseHost use(host);
  const QWindowId parent = 4242;
  host.AddForeignWindow(parent, Bounds(100, 100, 152, 112));
  host.SetCommandLine("/p 4242");
  host.SetSystemString(RegistryKey, RegistryValue, base);
  bool pulled = false;
  host.DuringDraw = [&](QWindowId preview) {
    // The display settings close: the parent goes, and with it the preview
    // window, while its paint is still drawing.
    pulled = host.IsWindow(preview);
    host.DestroyWindow(preview);
    host.ScriptForeignClose(host.Elapsed(), parent);
  };
  // Should the preview never paint, a close request still ends the run.
  host.ScriptForeignClose(600000, parent);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(pulled);
  EXPECT_GE(host.Draws, 1);
  EXPECT_LT(host.Elapsed(), 600000u) << "the preview outlived its parent";
  EXPECT_EQ(host.StarvedCount(), 0);
  EXPECT_TRUE(host.Windows().empty());
  EXPECT_EQ(MemBlockCount(), blocks);
  EXPECT_EQ(MonFileCount(), 0);
  // The settings were written back on the way out, the other section kept.
  EXPECT_EQ(ProfileReadString("Other", "Keep", "", config), "this line");
}

// A transition that raises in the middle of its frames (here a window
// procedure that fails while the frame loop handles messages) stops the
// show, and the window context it drew through is released with the rest:
// the memory checker, which runs this test, reports one that is not.
TEST_F(Program, ATransitionThatRaisesEndsTheShowAndReleasesItsContext) {
  const int32_t blocks = MemBlockCount();
  QHeadlessHost host(64, 48);
  QUseHost use(host);
  constexpr uint32_t WM_PROBE_FAIL = WM_USER + 77;
  host.RegisterWindowClass("Probe", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == WM_PROBE_FAIL) throw std::runtime_error("a handler failed");
    return DefWindowProc(w, m, wp, lp);
  });
  const QWindowId probe = host.CreateWindow("Probe", "probe", 0, Bounds(0, 0, 1, 1), 0);
  host.SetCommandLine("/s");
  host.SetSystemString(RegistryKey, RegistryValue, base);
  // Half a second into the first transition: its 255 frames of 5 ms take
  // about 1.3 s on the virtual clock.
  host.ScriptMessage(500, QMessage{probe, WM_PROBE_FAIL, 0, 0});
  host.ScriptKey(600000, 'A'); // should the show go on regardless
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_LT(host.Elapsed(), 1000u) << "the show outlived its failed transition";
  EXPECT_EQ(host.StarvedCount(), 0);
  EXPECT_EQ(host.Windows(), std::vector<QWindowId>{probe});
  host.DestroyWindow(probe);
  EXPECT_EQ(MemBlockCount(), blocks);
  EXPECT_EQ(ProfileReadString("Other", "Keep", "", config), "this line");
}

// A short show of the whole program over the hostile folder: from the
// command line to the last close, with the settings written back. The
// memory checker runs this one (see tests/robust/CMakeLists.txt).
TEST_F(Program, AShortShowOverAHostileFolderEndsCleanlyOnAKey) {
  const int32_t blocks = MemBlockCount();
  QHeadlessHost host(64, 48);
  QUseHost use(host);
  host.SetCommandLine("/s");
  host.SetSystemString(RegistryKey, RegistryValue, base);
  // Four transitions of about eight seconds each with the 9 s pause of the
  // settings file between them, then a key.
  host.ScriptKey(60000, 'A');
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_GE(host.Elapsed(), 60000u);
  EXPECT_LT(host.Elapsed(), 80000u) << "the key did not end the show";
  EXPECT_GT(host.Frames().size(), 3u * 255u);
  EXPECT_EQ(host.StarvedCount(), 0);
  EXPECT_TRUE(host.Windows().empty());
  EXPECT_EQ(MemBlockCount(), blocks);
  EXPECT_EQ(MonFileCount(), 0);
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "", config), "9");
  EXPECT_EQ(ProfileReadString("Other", "Keep", "", config), "this line");
}

} // namespace
} // namespace lumivale::testing
