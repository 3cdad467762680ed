// A desktop user's own settings, state and data folders on the POSIX host:
// the lookup order of the settings files, the per-user placeholders, the
// state folder, and the data folder made on first use from the starter set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/posix/posix_system.h"
#include "platform/posix/user_data.h"
#include "support/environment.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using testing::QScopedEnvironment;
using testing::QScratchDir;

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string Setting(const std::string& folder) {
  return "[Software\\Lumivale]\nBaseFolder=" + folder + "\n";
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A home folder of its own, no other settings, and a starter set.
class UserData : public ::testing::Test {
protected:
  QScratchDir Scratch;
  QScopedEnvironment Environment;
  std::string Home = Scratch.Path("home");
  std::string SystemFile = Scratch.Path("etc/system.ini");
  std::string UserFile = Home + "/.config/lumivale/system.ini";
  std::string Starter = Scratch.Path("starter");
  std::string Data = Home + "/.local/share/lumivale";
  QPosixSystem System{SystemFile, Starter};

  void SetUp() override {
    fs::create_directories(Home);
    Environment.Set("HOME", Home);
    for (const char* v :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "LUMIVALE_SYSTEM_SETTINGS"})
      Environment.Unset(v);
    Write(Starter + "/photos/starter.jpg", "jpeg");
    Write(Starter + "/transitions/iris.png", "iris");
    Write(Starter + "/transitions/clock.png", "clock");
  }
  std::string BaseFolder() {
    std::string v = "(none)";
    EXPECT_TRUE(System.ReadSystemString("Software\\Lumivale", "BaseFolder", v));
    return v;
  }
};

TEST_F(UserData, TheUsersOwnFileComesBeforeTheSystemFileAndTheVariableReplacesBoth) {
  EXPECT_EQ(System.SystemSettingSources(), (std::vector<std::string>{UserFile, SystemFile}));
  std::string v = "unchanged";
  EXPECT_FALSE(System.ReadSystemString("Software\\Lumivale", "BaseFolder", v));
  EXPECT_EQ(v, "unchanged");

  Write(SystemFile, Setting("/srv/shared"));
  EXPECT_EQ(BaseFolder(), "/srv/shared");
  // The install mode's record alone does not hide the system setting.
  Write(UserFile, "[boot]\nSCRNSAVE.EXE=/usr/libexec/xscreensaver/lumivale\n");
  EXPECT_EQ(BaseFolder(), "/srv/shared");
  Write(UserFile, "[boot]\nSCRNSAVE.EXE=/x\n" + Setting("/home/me/show"));
  EXPECT_EQ(BaseFolder(), "/home/me/show");

  Environment.Set("XDG_CONFIG_HOME", Scratch.Path("config"));
  EXPECT_EQ(System.SystemSettingSources()[0], Scratch.Path("config") + "/lumivale/system.ini");
  EXPECT_EQ(BaseFolder(), "/srv/shared");
  // A relative XDG_CONFIG_HOME is no configuration folder at all.
  Environment.Set("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(System.SystemSettingSources()[0], UserFile);

  Write(Scratch.Path("other.ini"), Setting("/opt/other"));
  Environment.Set("LUMIVALE_SYSTEM_SETTINGS", Scratch.Path("other.ini"));
  EXPECT_EQ(System.SystemSettingSources(), std::vector<std::string>{Scratch.Path("other.ini")});
  EXPECT_EQ(BaseFolder(), "/opt/other");

  // Without a home folder there is no per-user file.
  Environment.Unset("LUMIVALE_SYSTEM_SETTINGS");
  Environment.Unset("XDG_CONFIG_HOME");
  Environment.Unset("HOME");
  EXPECT_EQ(System.SystemSettingSources(), std::vector<std::string>{SystemFile});
}

TEST_F(UserData, TheUsersOwnStringsLiveInTheirFileBesideWhatIsThere) {
  const std::string key = "Software\\Lumivale", name = "PhotoFolder";
  std::string v = "unchanged";
  EXPECT_FALSE(System.ReadUserString(key, name, v));
  EXPECT_TRUE(System.EraseUserString(key, name)); // nothing to erase, no file made
  EXPECT_FALSE(fs::exists(UserFile));
  // The first write makes the file and its folders.
  ASSERT_TRUE(System.WriteUserString(key, name, "/srv/photos \xce\x91"));
  ASSERT_TRUE(System.ReadUserString(key, name, v));
  EXPECT_EQ(v, "/srv/photos \xce\x91");
  // The system setting elsewhere stays the system's; the file's other
  // entries stay as they were.
  Write(UserFile, "; mine\n[boot]\nSCRNSAVE.EXE=/x\n" + Setting("/home/me/show"));
  Environment.Set("LUMIVALE_SYSTEM_SETTINGS", Scratch.Path("other.ini"));
  ASSERT_TRUE(System.WriteUserString(key, name, "~/Best"));
  ASSERT_TRUE(System.ReadUserString(key, name, v));
  EXPECT_EQ(v, Home + "/Best");
  EXPECT_TRUE(System.EraseUserString(key, name));
  EXPECT_FALSE(System.ReadUserString(key, name, v));
  std::ifstream in(UserFile);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "; mine\n[boot]\nSCRNSAVE.EXE=/x\n" + Setting("/home/me/show"));
  // A value that would make a line of its own is refused; without a home
  // folder there is no file to keep anything in.
  EXPECT_FALSE(System.WriteUserString(key, name, "/a\n[boot]"));
  Environment.Unset("HOME");
  EXPECT_FALSE(System.WriteUserString(key, name, "/srv/photos"));
  EXPECT_FALSE(System.ReadUserString(key, name, v));
}

TEST_F(UserData, PlaceholdersAtTheStartStandForTheUsersFolders) {
  struct Case {
    const char* Value;
    const char* DataHome; // nullptr: unset
    std::string Expected;
    bool Replaced;
  } cases[] = {
      {"~", nullptr, Home, true},
      {"~/photos", nullptr, Home + "/photos", true},
      {"$HOME/a b", nullptr, Home + "/a b", true},
      {"${HOME}/x", nullptr, Home + "/x", true},
      {"$XDG_DATA_HOME/lumivale", nullptr, Home + "/.local/share/lumivale", true},
      {"${XDG_DATA_HOME}/lumivale", "/data/me", "/data/me/lumivale", true},
      {"$XDG_DATA_HOME/lumivale", "relative", Home + "/.local/share/lumivale", true},
      // Not placeholders: the value stays as written.
      {"~other/photos", nullptr, "~other/photos", false},
      {"$HOMEWORK/x", nullptr, "$HOMEWORK/x", false},
      {"/srv/~/x", nullptr, "/srv/~/x", false},
      {"$PATH/x", nullptr, "$PATH/x", false},
      {"", nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    if (c.DataHome)
      Environment.Set("XDG_DATA_HOME", c.DataHome);
    else
      Environment.Unset("XDG_DATA_HOME");
    std::string v = c.Value;
    EXPECT_EQ(ExpandUserPlaceholder(v), c.Replaced);
    EXPECT_EQ(v, c.Expected);
  }
  Environment.Unset("HOME");
  std::string v = "~/photos";
  EXPECT_FALSE(ExpandUserPlaceholder(v));
  EXPECT_EQ(v, "~/photos");
}

TEST_F(UserData, AFreshDataFolderGetsTheStarterTransitionsAndTheStarterPhotos) {
  // An empty pictures folder has nothing to show: the starter photos come.
  fs::create_directories(Home + "/Pictures");
  Write(SystemFile, Setting("  $XDG_DATA_HOME/lumivale/ "));
  EXPECT_EQ(BaseFolder(), Data + "/");
  EXPECT_EQ(Names(Data), (std::vector<std::string>{"photos", "transitions"}));
  EXPECT_EQ(Names(Data + "/transitions"), (std::vector<std::string>{"clock.png", "iris.png"}));
  // Copies: the user may change them, the starter set stays as it is.
  struct stat st {};
  ASSERT_EQ(lstat((Data + "/transitions/iris.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testing::ReadFile(Data + "/transitions/iris.png"),
            testing::ReadFile(Starter + "/transitions/iris.png"));
  EXPECT_EQ(fs::read_symlink(Data + "/photos"), Starter + "/photos");
  // No temporary folder is left beside it.
  EXPECT_EQ(Names(Home + "/.local/share"), std::vector<std::string>{"lumivale"});

  // An existing folder is the user's: it is not touched again.
  fs::remove(Data + "/transitions/iris.png");
  EXPECT_EQ(BaseFolder(), Data + "/");
  EXPECT_EQ(Names(Data + "/transitions"), std::vector<std::string>{"clock.png"});
}

TEST_F(UserData, ThePhotosOfAFreshFolderAreTheUsersPicturesWhenThereAreAny) {
  Write(Home + "/Pictures/.thumbnails/beach.jpg", "hidden: not shown");
  Write(Home + "/Pictures/notes.txt", "text");
  ASSERT_TRUE(MakeUserDataFolder(Data, Starter));
  EXPECT_EQ(fs::read_symlink(Data + "/photos"), Starter + "/photos");

  fs::remove_all(Data);
  Write(Home + "/Pictures/2019/holiday/Beach.JPG", "jpeg, two folders down");
  ASSERT_TRUE(MakeUserDataFolder(Data, Starter));
  EXPECT_EQ(fs::read_symlink(Data + "/photos"), Home + "/Pictures");

  // The pictures folder that user-dirs.dirs names.
  fs::remove_all(Data);
  Write(Home + "/Bilder/a.png", "png");
  Write(Home + "/.config/user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(UserPicturesFolder(), Home + "/Bilder");
  ASSERT_TRUE(MakeUserDataFolder(Data, Starter));
  EXPECT_EQ(fs::read_symlink(Data + "/photos"), Home + "/Bilder");
  // One that names the home folder itself means there is none.
  Write(Home + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/\"\n");
  EXPECT_EQ(UserPicturesFolder(), "");
}

TEST_F(UserData, AFolderNamedByItsPathOrThatCannotBeMadeIsLeftToTheStartUp) {
  // The administrator's folder is never made: the start-up reports it.
  std::string shared = Scratch.Path("srv/lumivale");
  Write(SystemFile, Setting(shared));
  EXPECT_EQ(BaseFolder(), shared);
  EXPECT_FALSE(fs::exists(shared));

  // A home whose data folder cannot be made (a file stands in the way):
  // the expanded name comes back and nothing is left behind.
  Write(Home + "/.local/share", "a file");
  Write(SystemFile, Setting("$XDG_DATA_HOME/lumivale"));
  EXPECT_EQ(BaseFolder(), Data);
  EXPECT_FALSE(fs::exists(Data));
  EXPECT_EQ(Names(Home + "/.local"), std::vector<std::string>{"share"});

  // Without a home the placeholder stays, and names no folder.
  Environment.Unset("HOME");
  EXPECT_EQ(BaseFolder(), "$XDG_DATA_HOME/lumivale");
}

TEST_F(UserData, WithoutAStarterSetTheFolderIsMadeAllTheSame) {
  ASSERT_TRUE(MakeUserDataFolder(Data, ""));
  EXPECT_EQ(Names(Data + "/transitions"), std::vector<std::string>{});
  EXPECT_EQ(fs::read_symlink(Data + "/photos"), Home + "/Pictures");
}

TEST_F(UserData, TheStateFolderIsMadePrivateUnderXdgStateHomeOrTheHome) {
  const std::string state = Home + "/.local/state/lumivale";
  EXPECT_EQ(UserStateFolder(), state);
  ASSERT_EQ(System.StateFolder(), state + "/");
  struct stat st {};
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An absolute XDG_STATE_HOME takes its place; a relative one is ignored.
  Environment.Set("XDG_STATE_HOME", Scratch.Path("state"));
  EXPECT_EQ(System.StateFolder(), Scratch.Path("state") + "/lumivale/");
  Environment.Set("XDG_STATE_HOME", "state");
  EXPECT_EQ(UserStateFolder(), state);
  // A file in the way, or no home folder: no state folder at all.
  Environment.Set("XDG_STATE_HOME", Scratch.Path("blocked"));
  std::ofstream(Scratch.Path("blocked")) << "a file";
  EXPECT_EQ(System.StateFolder(), "");
  Environment.Unset("XDG_STATE_HOME");
  Environment.Unset("HOME");
  EXPECT_EQ(System.StateFolder(), "");
}

} // namespace
} // namespace lumivale
