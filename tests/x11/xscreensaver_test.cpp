// Installing as the desktop's screen saver: the ~/.xscreensaver edit (pure
// text) and the files written with a temporary HOME.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/desktop/x11/x11_host.h"
#include "platform/desktop/x11/xscreensaver.h"
#include "platform/posix/settings_file.h"
#include "platform/profile.h"
#include "support/environment.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::QScopedEnvironment;
using testing::QScratchDir;

// Tests the install in two layers: the text functions that turn one settings text into another,
// and QX11Host writing real files under a scratch HOME. The text tests pass a string to
// XScreenSaverInstall and read the result back through XScreenSaverPrograms and HasLine. The file
// tests put TypicalSettings on disk, install through the host and read the files again.
// TypicalSettings holds four programs, and the expected count of 5 and index 4 in the checks
// depend on that.
const char* TypicalSettings = "# XScreenSaver Preferences File\n"
                              "timeout:\t0:10:00\n"
                              "mode:\t\trandom\n"
                              "selected:\t5\n"
                              "\n"
                              "programs:\t\t\t\t\t\t\t\t      \\\n"
                              "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                              "- GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
                              "  \"Qix (solid)\" \tqix -root -solid -segments 100\t    \\n\\\n"
                              "\t\t\t\txanalogtv -root\t\t\t\t    \\n\n"
                              "\n"
                              "pointerPollTime:\t0:00:05\n";

const std::string ProgramFile = "/opt/lumivale/bin/lumivale";
const std::string ShowCommand = ProgramFile + " /s";

// A last piece without a newline counts as a line if it is not empty, so "a\n" gives one line and
// lines.back() is real text, not an empty string.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

TEST(XScreenSaverFile, AnEntryIsAddedAndSelectedAndEverythingElseStays) {
  std::string out = XScreenSaverInstall(TypicalSettings, ShowCommand, ProgramFile);
  std::vector<std::string> entries = XScreenSaverPrograms(out);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0], "maze -root");
  // The leading "- " and the tabs inside an entry stay as they were; just the blanks before the
  // closing \n are dropped.
  EXPECT_EQ(entries[1], "- GL: \t\t\t\tsuperquadrics -root");
  EXPECT_EQ(entries[2], "\"Qix (solid)\" \tqix -root -solid -segments 100");
  EXPECT_EQ(entries[4], "\"Lumivale\"  " + ShowCommand);
  EXPECT_TRUE(HasLine(out, "mode:\t\tone"));
  // Entries count from zero: the four old ones are 0 to 3, so the added one is 4.
  EXPECT_TRUE(HasLine(out, "selected:\t\t4"));
  EXPECT_FALSE(HasLine(out, "mode:\t\trandom"));
  // The other settings keep their lines and their order.
  std::vector<std::string> lines = Lines(out);
  EXPECT_EQ(lines[0], "# XScreenSaver Preferences File");
  EXPECT_EQ(lines[1], "timeout:\t0:10:00");
  EXPECT_EQ(lines.back(), "pointerPollTime:\t0:00:05");
  // Every entry line continues the value but the last.
  for (const std::string& l : lines) {
    // maze is the first entry, so its line must end in \n and a further backslash: the \n closes
    // the entry, the backslash carries the value on to the next line.
    if (l.find("maze -root") != std::string::npos) {
      EXPECT_EQ(l.substr(l.size() - 3), "\\n\\");
    }
  }
}

TEST(XScreenSaverFile, AnExistingEntryIsReplacedInPlaceByNameOrByProgram) {
  // The old entry is recognised in turn by its name with another path, by its program under
  // another name and behind a "- ", and by a quoted program with no name and another switch.
  struct Case {
    const char* Entry;
  } cases[] = {{"\"Lumivale\" /old/place/lumivale /s"},
               {"- \"Photo show\"  /opt/lumivale/bin/lumivale /s"},
               {"'/opt/lumivale/bin/lumivale' /c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Entry);
    // Puts the entry between two others, so a result at index 1 shows that it was replaced where
    // it stood and not moved to the end.
    std::string content = std::string("mode:\t\toff\nprograms:\t\\\n  maze -root \\n\\\n  ") +
                          c.Entry + " \\n\\\n  qix -root \\n\n";
    std::string out = XScreenSaverInstall(content, ShowCommand, ProgramFile);
    std::vector<std::string> entries = XScreenSaverPrograms(out);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], "\"Lumivale\"  " + ShowCommand);
    EXPECT_EQ(entries[2], "qix -root");
    EXPECT_TRUE(HasLine(out, "selected:\t\t1"));
    EXPECT_TRUE(HasLine(out, "mode:\t\tone"));
    // Installing again changes nothing.
    EXPECT_EQ(XScreenSaverInstall(out, ShowCommand, ProgramFile), out);
  }
}

TEST(XScreenSaverFile, AnEmptyFileGetsTheThreeSettings) {
  std::string out = XScreenSaverInstall("", ShowCommand, ProgramFile);
  EXPECT_EQ(XScreenSaverPrograms(out), std::vector<std::string>{"\"Lumivale\"  " + ShowCommand});
  EXPECT_TRUE(HasLine(out, "mode:\t\tone"));
  EXPECT_TRUE(HasLine(out, "selected:\t\t0"));
  EXPECT_EQ(XScreenSaverSetMode(out, "off").find("mode:\t\toff"), 0u);
}

TEST(XScreenSaverFile, PathsWithBlanksOrQuotesBecomeOneShellWord) {
  EXPECT_EQ(ShellWord("/usr/bin/lumivale"), "/usr/bin/lumivale");
  EXPECT_EQ(ShellWord("/home/a b/lumivale"), "'/home/a b/lumivale'");
  // A quote cannot stand inside single quotes: the word is closed, an escaped quote added and the
  // word opened again.
  EXPECT_EQ(ShellWord("/x/it's"), "'/x/it'\\''s'");
  EXPECT_EQ(ShellWord("/x/$(rm -rf)"), "'/x/$(rm -rf)'");
}

class XScreenSaverInstallFiles : public ::testing::Test {
protected:
  QScratchDir Scratch;
  QScopedEnvironment Environment;
  // Members are built in the order declared, so Scratch must stay above Home, which reads its
  // path.
  std::string Home = Scratch.Root();
  void SetUp() override {
    Environment.Set("HOME", Home);
    Environment.Unset("XDG_CONFIG_HOME");
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    DIR* d = opendir(Home.c_str());
    // A folder that cannot be opened gives an empty list. readdir returns names in no set order,
    // so a caller that compares them has to sort first.
    while (dirent* e = d ? readdir(d) : nullptr)
      if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
  }
};

TEST_F(XScreenSaverInstallFiles, InstallWritesBothFilesAtomicallyAndKeepsTheUsersSettings) {
  {
    // The inner block closes the stream, so the text is written out before the host reads the
    // file.
    std::ofstream f(Home + "/.xscreensaver");
    f << TypicalSettings;
  }
  // A mode without group or other rights lets the later check tell whether the rewritten file kept
  // the user's permissions.
  chmod((Home + "/.xscreensaver").c_str(), 0600);
  QX11Host host; // not connected: installing needs no display
  ASSERT_TRUE(host.SetSystemScreenSaver("/opt/my saver/lumivale"));
  ASSERT_TRUE(host.SetScreenSaverActive(true));
  std::string content;
  ASSERT_EQ(ReadSettingsFile(Home + "/.xscreensaver", content), sfRead);
  std::vector<std::string> entries = XScreenSaverPrograms(content);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[4], "\"Lumivale\"  '/opt/my saver/lumivale' /s");
  EXPECT_TRUE(HasLine(content, "timeout:\t0:10:00"));
  struct stat st {};
  ASSERT_EQ(stat((Home + "/.xscreensaver").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ProfileReadString("boot", "SCRNSAVE.EXE", "", Home + "/.config/lumivale/system.ini"),
            "/opt/my saver/lumivale");
  // No temporary file is left behind.
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".config", ".xscreensaver"}));
  // Switching the saver off keeps the entry.
  ASSERT_TRUE(host.SetScreenSaverActive(false));
  ASSERT_EQ(ReadSettingsFile(Home + "/.xscreensaver", content), sfRead);
  EXPECT_TRUE(HasLine(content, "mode:\t\toff"));
  EXPECT_EQ(XScreenSaverPrograms(content).size(), 5u);
}

TEST_F(XScreenSaverInstallFiles, AFolderThatCannotBeWrittenFailsAndLeavesTheFileAlone) {
  {
    std::ofstream f(Home + "/.xscreensaver");
    f << TypicalSettings;
  }
  // Without write permission on the folder an ordinary user can make no new file in it, though the
  // existing file could still be opened for writing. An install that overwrote it in place would
  // show up here.
  chmod(Home.c_str(), 0500);
  QX11Host host;
  bool root = geteuid() == 0; // root writes anyway; the file must then be whole
  EXPECT_EQ(host.SetSystemScreenSaver("/usr/bin/lumivale"), root);
  chmod(Home.c_str(), 0700);
  std::string content;
  ASSERT_EQ(ReadSettingsFile(Home + "/.xscreensaver", content), sfRead);
  if (!root)
    EXPECT_EQ(content, TypicalSettings);
  else
    EXPECT_EQ(XScreenSaverPrograms(content).size(), 5u);
}

} // namespace
} // namespace lumivale
