// The program on a host without a window system (no display): the start-up
// runs without its window, its messages go to the error stream, and it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/program.h"
#include "platform/desktop/headless/host_services.h"
#include "support/environment.h"
#include "support/fixtures.h"

namespace lumivale::testing {
namespace {

// Stands in for the host's clock service, through which the program also gets its command line, so
// a test can choose the mode without real process arguments.
class CommandLineClock : public QHostClock {
public:
  std::string Line;
  std::string CommandLine() override { return Line; }
};

class NoDisplay : public ::testing::Test {
protected:
  NoDisplay() : use({.Clock = &clock}) {
    settings = dir.Path("system.ini");
    base = dir.Path("data");
    ::mkdir(base.c_str(), 0755);
    environment.Set("LUMIVALE_SYSTEM_SETTINGS", settings);
    // The instance marker's lock file goes to the scratch folder too.
    environment.Set("XDG_RUNTIME_DIR", dir.Root());
  }
  // Line must be set before RunProgram reads it. The exit code is checked with a non-fatal EXPECT,
  // so the capture is closed even when the check fails; a capture left open would make the next
  // CaptureStderr abort.
  std::string RunCaptured(const std::string& line) {
    clock.Line = line;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(), 0);
    return ::testing::internal::GetCapturedStderr();
  }
  // A file that can't be opened reads as an empty string, so a search in it finds nothing and the
  // caller's check fails.
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Declared before use, which holds its address: members are built in this order and destroyed in
  // reverse.
  CommandLineClock clock;
  QUseHost use;
  QScratchDir dir;
  QScopedEnvironment environment;
  std::string settings, base;
};

TEST_F(NoDisplay, InvalidFolderMessageGoesToTheErrorStream) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program starts.
  std::ofstream(settings) << "[Software\\Lumivale]\nBaseFolder=" << dir.Path("nowhere") << "\n";
  std::string err = RunCaptured("/s");
  EXPECT_NE(
      err.find("Invalid data folder: \"" + dir.Path("nowhere") + "/\". Please reinstall Lumivale"),
      std::string::npos)
      << err;
}

TEST_F(NoDisplay, SettingsDialogEndsAsClosedAndTheClampedValueIsWritten) {
  std::ofstream(settings) << "[Software\\Lumivale]\nBaseFolder=" << base << "\n";
  // 45 lies above the limit of 30, so the file must read 30 afterwards although nobody pressed OK.
  std::ofstream(base + "/config.ini") << "[Main]\nImageDelay=45\n";
  std::string err = RunCaptured("/c");
  EXPECT_NE(err.find("Delay between the images (in seconds)"), std::string::npos) << err;
  EXPECT_NE(Read(base + "/config.ini").find("ImageDelay=30"), std::string::npos);
}

TEST_F(NoDisplay, InstallSaysThatItInstalledNothing) {
  std::ofstream(settings) << "[Software\\Lumivale]\nBaseFolder=" << base << "\n";
  // Keeps the install away from the real home folder and makes the absence check below meaningful.
  environment.Set("HOME", dir.Root());
  std::string err = RunCaptured("/d");
  EXPECT_NE(err.find("Lumivale: no display (DISPLAY is not set), so nothing was installed"),
            std::string::npos)
      << err;
  EXPECT_NE(access(dir.Path(".xscreensaver").c_str(), F_OK), 0);
}

} // namespace
} // namespace lumivale::testing
