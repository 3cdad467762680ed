/*
 * Checks how the settings are found, read and written: the data folder from the registry, the
 * user's own folder and photo choice, and the values in config.ini. ResolveDataFolders turns the
 * registry values into paths, and the ini functions work on whichever file and section
 * SetIniTarget last named. The readers never fail on bad input; they fall back to a default or
 * clamp to a range. Most tests are tables whose rows pair one input with its expected result, and
 * they rebuild the file or registry value for each row.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop/headless/headless.h"
#include "platform/files.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::HostPath;
using testing::JoinPath;

// The host is declared first because the temporary folder is taken from it.
class SettingsTest : public ::testing::Test {
protected:
  QHeadlessHost host;
  QUseHost use{host};
  std::string dir = host.TempFolder();

  // The ini target lives outside the fixture and would carry over from one test to the next.
  // Clearing it before and after gives each test an incomplete target to begin with.
  void SetUp() override { SetIniTarget("", ""); }
  void TearDown() override { SetIniTarget("", ""); }
  // Sets the machine-wide value, the one that is read under HKEY_LOCAL_MACHINE.
  void Base(const std::string& value) { host.SetSystemString(RegistryKey, RegistryValue, value); }
  // The setting Value when Set, else none at all.
  void Base(const std::string& value, bool set) {
    if (set)
      Base(value);
    else
      host.RemoveSystemString(RegistryKey, RegistryValue);
  }
};

// An empty path stays empty when a separator is asked for, so that it does not turn into the root
// folder. Stripping removes the whole run of separators at the end, which leaves nothing of a path
// made up of separators alone.
TEST_F(SettingsTest, PathSeparatorsAtTheEnd) {
  EXPECT_EQ(AppendBackslash(""), "");
  EXPECT_EQ(AppendBackslash(HostPath("/data")), HostPath("/data/"));
  EXPECT_EQ(AppendBackslash(HostPath("/data/")), HostPath("/data/"));
  EXPECT_EQ(AppendBackslash(HostPath("/")), HostPath("/"));
  EXPECT_EQ(StripBackslashes(HostPath("/data///")), HostPath("/data"));
  EXPECT_EQ(StripBackslashes(HostPath("/data")), HostPath("/data"));
  EXPECT_EQ(StripBackslashes(HostPath("///")), "");
  EXPECT_EQ(StripBackslashes(""), "");
  host.SetProgramPath(HostPath("/opt/lumivale/lumivale"));
  EXPECT_EQ(ProgramFolder(), HostPath("/opt/lumivale/"));
}

// A missing value, a value stored under the other root and a value that cannot be read all give
// the caller's default.
TEST_F(SettingsTest, ReadRegStringNeverRaises) {
  EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, RegistryKey, RegistryValue, "dflt"), "dflt");
  Base("/data");
  EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, RegistryKey, RegistryValue, "dflt"), "/data");
  EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, RegistryKey, RegistryValue, "dflt"), "dflt");
  host.SetSystemStringUnreadable(RegistryKey, RegistryValue);
  EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, RegistryKey, RegistryValue, "dflt"), "dflt");
}

// Whole numbers are clamped to 1 through 30, so 0 becomes 1 and 31 becomes 30. Text that is no
// number, or one too large for 32 bits, gives the default 6 instead: 99999999999 is not clamped to
// 30. Section and key names match in either case, and blanks around key and value are dropped.
TEST_F(SettingsTest, ImageDelayValues) {
  std::string file = JoinPath(dir, "config.ini");
  struct Case {
    const char* content;
    int32_t expected;
  } cases[] = {
      {nullptr, 6},                   // no file
      {"[Other]\nImageDelay=9\n", 6}, // no section
      {"[Main]\nOther=9\n", 6},       // no key
      {"[Main]\nImageDelay=0\n", 1},
      {"[Main]\nImageDelay=31\n", 30},
      {"[Main]\nImageDelay=-5\n", 1},
      {"[Main]\nImageDelay=12abc\n", 6},
      {"[Main]\nImageDelay=$0A\n", 10},
      {"[Main]\nImageDelay=7\n", 7},
      {"[main]\n imagedelay = 17 \n", 17},
      {"[Main]\nImageDelay=\n", 6},
      {"[Main]\nImageDelay=99999999999\n", 6},
  };
  for (const Case& c : cases) {
    // The row without content must find no file, not the one an earlier row left.
    std::remove(file.c_str());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    if (c.content) std::ofstream(file) << c.content;
    EXPECT_EQ(ReadImageDelay(file), c.expected) << (c.content ? c.content : "(no file)");
  }
  // Replaces the unusable value that the last row left in the file.
  WriteImageDelay(file, 17);
  EXPECT_EQ(ReadImageDelay(file), 17);
  WriteImageDelay("", 17); // an invalid data folder writes nothing
}

TEST_F(SettingsTest, PictureOptionValues) {
  // The picture options of the settings record.
  struct QPictureSettings {
    // These defaults are the ones the reader is expected to give, so a default-constructed record
    // stands for a file that sets none of the three.
    bool DateCaption = false;
    TBackground Background = bgNoise;
    bool FillScreen = false;
    bool operator==(const QPictureSettings&) const = default;
  };
  // Keeps three fields of the full settings record, so the rows below do not depend on the others.
  auto ReadPictureSettings = [](const std::string& file) {
    const QShowSettings s = ReadShowSettings(file);
    return QPictureSettings{s.DateCaption, s.Background, s.FillScreen};
  };
  const std::string file = JoinPath(dir, "config.ini");
  const QPictureSettings off;
  const QPictureSettings all{true, bgBlur, true};
  // A switch is on for the exact word "1" and nothing else, so "01", "2" and "yes" leave it off.
  // The background's word may be in either case but must match whole: "blurry" is not blur. Keys
  // in another section neither set nor override those in [Main].
  struct Case {
    const char* content;
    QPictureSettings expected;
  } cases[] = {
      {nullptr, off},
      {"[Main]\nImageDelay=9\n", off},
      {"[Main]\nDateCaption=1\nBackground=blur\nFillScreen=1\n", all},
      {"[main]\n datecaption = 1 \n BACKGROUND = Blur \nfillscreen=1\n[Other]\nFillScreen=0\n",
       all},
      {"[Main]\nDateCaption=0\nBackground=noise\nFillScreen=0\n", off},
      {"[Main]\nDateCaption=1\n", {true, bgNoise, false}},
      {"[Main]\nBackground=blur\n", {false, bgBlur, false}},
      {"[Main]\nFillScreen=1\n", {false, bgNoise, true}},
      // Anything else is the default.
      {"[Main]\nDateCaption=yes\nBackground=blurry\nFillScreen=2\n", off},
      {"[Main]\nDateCaption=01\nBackground=\nFillScreen=-1\n", off},
      {"[Other]\nDateCaption=1\nBackground=blur\nFillScreen=1\n", off},
  };
  for (const Case& c : cases) {
    std::remove(file.c_str());
    if (c.content) std::ofstream(file) << c.content;
    EXPECT_TRUE(ReadPictureSettings(file) == c.expected) << (c.content ? c.content : "(no file)");
  }
  EXPECT_TRUE(ReadPictureSettings("") == off);
  // The pause written beside them leaves them, and every other key, as
  // they were.
  std::ofstream(file) << "[Main]\nDateCaption=1\nBackground=blur\nMine=x\n[Other]\nA=1\n";
  // The file has no ImageDelay yet, so this adds a key instead of replacing one.
  WriteImageDelay(file, 12);
  EXPECT_TRUE(ReadPictureSettings(file) == (QPictureSettings{true, bgBlur, false}));
  // Reads the raw text, because the settings record has no field that would show whether the
  // unknown key and the other section survived.
  std::stringstream content;
  content << std::ifstream(file).rdbuf();
  EXPECT_NE(content.str().find("Mine=x"), std::string::npos);
  EXPECT_NE(content.str().find("[Other]"), std::string::npos);
}

// This switch defaults to on, so its rule is turned round: "0" switches it off, while words such
// as "2", "-1" or "off" leave it on.
TEST_F(SettingsTest, ResumeRoundIsOnUnlessItReadsZero) {
  std::string file = JoinPath(dir, "config.ini");
  struct Case {
    const char* content;
    bool expected;
  } cases[] = {
      {nullptr, true}, // no file
      {"[Main]\nImageDelay=9\n", true},
      {"[Main]\nResumeRound=0\n", false},
      {"[main]\n resumeround = 0 \n", false},
      {"[Main]\nResumeRound=1\n", true},
      {"[Main]\nResumeRound=2\n", true},
      {"[Main]\nResumeRound=-1\n", true},
      {"[Main]\nResumeRound=off\n", true},
      {"[Main]\nResumeRound=\n", true},
      {"[Other]\nResumeRound=0\n", true},
  };
  for (const Case& c : cases) {
    std::remove(file.c_str());
    if (c.content) std::ofstream(file) << c.content;
    EXPECT_EQ(ReadShowSettings(file).ResumeRound, c.expected)
        << (c.content ? c.content : "(no file)");
  }
}

// Accepts leading spaces, a sign and a hex prefix of $, x or 0x, then digits up to the very end; a
// trailing space or a leading tab makes the text invalid. Decimal values must fit a signed 32-bit
// integer. Hex may fill all 32 bits and is then read as signed, so $FFFFFFFF gives -1, while
// $100000000 needs a 33rd bit and fails.
TEST_F(SettingsTest, IntegerConversion) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"42", true, 42},
      {"  42", true, 42},
      {"+42", true, 42},
      {"-42", true, -42},
      {"$ff", true, 255},
      {"$FF", true, 255},
      {"x1F", true, 31},
      {"X1f", true, 31},
      {"0x10", true, 16},
      {"0X10", true, 16},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"12 ", false, 0},
      {"1a", false, 0},
      {"\t5", false, 0},
      {"0", true, 0},
  };
  for (const Case& c : cases) {
    // A start value that no row expects shows up a conversion that reports success without storing
    // a result.
    int32_t v = 12345;
    EXPECT_EQ(IniStrToInt(c.text, v), c.ok) << "'" << c.text << "'";
    // The value is compared only after a success; a failed conversion makes no promise here about
    // what it leaves in v.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    }
  }
}

// A target needs both a file and a section. Until it has them, a string read gives an empty string
// and not the caller's default, an integer read gives its default, and writes are dropped.
TEST_F(SettingsTest, IncompleteTargetTouchesNoFile) {
  std::string file = JoinPath(dir, "config.ini");
  std::ofstream(file) << "[Main]\nImageDelay=9\n";
  EXPECT_EQ(IniReadString("ImageDelay", "6"), "");
  SetIniTarget(file, "");
  EXPECT_EQ(IniReadString("ImageDelay", "6"), "");
  IniWriteString("ImageDelay", "3");
  SetIniTarget("", "Main");
  IniWriteInt("ImageDelay", 3);
  EXPECT_EQ(IniReadInt("ImageDelay", 6), 6);
  SetIniTarget(file, "Main");
  // Still 9, so neither of the two writes above reached the file.
  EXPECT_EQ(IniReadString("ImageDelay", "6"), "9");
  IniWriteInt("ImageDelay", -4);
  EXPECT_EQ(IniReadString("ImageDelay", ""), "-4");
  // The long value is written whole or in part, but a read returns at most 1023 characters of it.
  std::string longValue(2000, 'v');
  IniWriteString("Long", longValue);
  EXPECT_EQ(IniReadString("Long", ""), longValue.substr(0, 1023));
}

// The setting is stripped of surrounding blanks and ends in a separator before it is tested, and
// it is valid only when it names an existing folder. BaseFolder is filled in even when it is not
// valid, so a message can name the folder that was tried.
TEST_F(SettingsTest, DataFolderResolution) {
  std::filesystem::create_directory(JoinPath(dir, "Data"));
  std::ofstream(JoinPath(dir, "file")) << "x";
  struct Case {
    std::string value;
    bool set;
    std::string base;
    bool valid;
  } cases[] = {
      {"", false, "", false}, // no setting
      {"", true, "", false},  // empty setting
      {JoinPath(dir, "Data/"), true, JoinPath(dir, "Data/"), true},
      {"  \t" + JoinPath(dir, "Data \r\n"), true, JoinPath(dir, "Data/"), true}, // blanks around it
      {JoinPath(dir, "file"), true, JoinPath(dir, "file/"), false},              // names a file
      {JoinPath(dir, "missing"), true, JoinPath(dir, "missing/"), false},
      {"   ", true, "", false},
  };
  for (const Case& c : cases) {
    Base(c.value, c.set);
    QDataFolders f = ResolveDataFolders();
    EXPECT_EQ(f.BaseFolder, c.base) << c.value;
    EXPECT_EQ(f.Valid, c.valid) << c.value;
    // The subfolders are joined to the base without being checked; with an empty base they are
    // just the bare names.
    EXPECT_EQ(f.PhotoFolder, c.base + "photos");
    EXPECT_EQ(f.TransitionFolder, c.base + "transitions");
    // An invalid folder leaves the file name empty. That in turn makes the settings functions read
    // defaults and write nothing.
    EXPECT_EQ(f.ConfigFile, c.valid ? c.base + "config.ini" : "");
  }
  EXPECT_EQ(InvalidDataFolderText(""), "Invalid data folder: \"\". Please reinstall Lumivale");
}

// The user's own folder steps in when the setting is absent or blank. A setting that names a
// missing folder is not replaced by it: the result keeps that path and is invalid, so a broken
// installation is not hidden. Photos then come from the separate pictures folder the host names,
// not from a "photos" folder below the user's own.
TEST_F(SettingsTest, TheUsersOwnFolderServesWhereNoSettingNamesOne) {
  const std::string own = JoinPath(dir, "Own"), pictures = JoinPath(dir, "Pictures");
  std::filesystem::create_directory(own);
  std::filesystem::create_directory(JoinPath(dir, "Data"));
  host.SetUserDataFolder(own, pictures);
  struct Case {
    std::string value;
    bool set;
    std::string base;
    std::string photos;
  } cases[] = {
      {"", false, own + PathDelim, pictures},
      {" \t", true, own + PathDelim, pictures}, // blank
      {JoinPath(dir, "Data"), true, JoinPath(dir, "Data/"), JoinPath(dir, "Data/photos")},
      {JoinPath(dir, "missing"), true, JoinPath(dir, "missing/"), JoinPath(dir, "missing/photos")},
  };
  for (const Case& c : cases) {
    Base(c.value, c.set);
    QDataFolders f = ResolveDataFolders();
    EXPECT_EQ(f.BaseFolder, c.base) << c.value;
    EXPECT_EQ(f.PhotoFolder, c.photos) << c.value;
    EXPECT_EQ(f.TransitionFolder, c.base + "transitions") << c.value;
    // Of the bases in the table, these two are the folders created above; "missing" is the one
    // that must come out invalid.
    EXPECT_EQ(f.Valid, c.base == own + PathDelim || c.base == JoinPath(dir, "Data/")) << c.value;
  }
}

// The user's choice overrides the photo folder and leaves the base folder alone. It counts only
// while it names an existing folder; otherwise the default photo folder is used, but
// ChosenPhotoFolder keeps the choice, so it takes effect again once the folder is back.
TEST_F(SettingsTest, TheUsersChosenPhotoFolderWinsWhileItExists) {
  const std::string data = JoinPath(dir, "Data"), own = JoinPath(dir, "Own");
  const std::string chosen = JoinPath(dir, "Chosen");
  for (const std::string& f : {data, own, chosen}) std::filesystem::create_directory(f);
  // This folder is never created, and neither is Data/photos: the default photo folder is passed
  // on without a check that it exists.
  const std::string userPhotos = JoinPath(dir, "Pictures");
  host.SetUserDataFolder(own, userPhotos);
  struct Case {
    std::string base;   // the base-folder setting; empty: none
    std::string choice; // the user's value; "-": none
    std::string photos; // the folder the show reads
    std::string kept;   // the choice as resolved
  } cases[] = {
      {data, "-", JoinPath(dir, "Data/photos"), ""},
      {data, chosen, chosen, chosen},
      {data, " \t" + chosen + " \r\n", chosen, chosen}, // blanks around it
      {data, chosen + PathDelim, chosen + PathDelim, chosen + PathDelim},
      {"", chosen, chosen, chosen}, // over the user's own folder's photos too
      {"", "-", userPhotos, ""},
      {data, "  ", JoinPath(dir, "Data/photos"), ""}, // blank: none
      {data, JoinPath(dir, "gone"), JoinPath(dir, "Data/photos"), JoinPath(dir, "gone")},
      {data, JoinPath(dir, "Data/config.ini"), JoinPath(dir, "Data/photos"),
       JoinPath(dir, "Data/config.ini")}, // a file, not a folder
  };
  // Without this file the last row would test a missing path, as the row before it does, and not
  // an existing file.
  std::ofstream(JoinPath(data, "config.ini")) << "[Main]\n";
  for (const Case& c : cases) {
    Base(c.base, !c.base.empty());
    // Rows with a choice store it straight in the host, because WriteChosenPhotoFolder trims
    // blanks and the reader would then never meet them. Writing an empty choice clears what the
    // row before left.
    if (c.choice == "-")
      EXPECT_TRUE(WriteChosenPhotoFolder(""));
    else
      host.SetUserString(RegistryKey, PhotoFolderValue, c.choice);
    QDataFolders f = ResolveDataFolders();
    EXPECT_EQ(f.PhotoFolder, c.photos) << c.choice;
    EXPECT_EQ(f.ChosenPhotoFolder, c.kept) << c.choice;
    // The default is reported whatever the choice, and depends only on whether the base comes from
    // the setting or from the user's own folder.
    EXPECT_EQ(f.DefaultPhotoFolder, c.base.empty() ? userPhotos : JoinPath(dir, "Data/photos"));
    EXPECT_TRUE(f.Valid);
  }
}

// Blanks are trimmed before the value is stored. An empty choice removes the value altogether
// instead of storing an empty one. Key and value names are matched without regard to case, which
// the lower-case lookup below relies on.
TEST_F(SettingsTest, TheChoiceIsKeptAmongTheUsersOwnSettings) {
  std::string v;
  ASSERT_TRUE(WriteChosenPhotoFolder(" " + JoinPath(dir, "Mine") + " "));
  ASSERT_TRUE(host.UserString("software\\lumivale", "photofolder", v));
  EXPECT_EQ(v, JoinPath(dir, "Mine"));
  EXPECT_EQ(ReadChosenPhotoFolder(), JoinPath(dir, "Mine"));
  ASSERT_TRUE(WriteChosenPhotoFolder(""));
  EXPECT_FALSE(host.UserString(RegistryKey, PhotoFolderValue, v));
  EXPECT_EQ(ReadChosenPhotoFolder(), "");
  // When the store refuses the write, the result is false, no exception is raised and no choice is
  // kept.
  host.SetUserStringsReadOnly(true);
  EXPECT_FALSE(WriteChosenPhotoFolder(JoinPath(dir, "Mine")));
  EXPECT_EQ(ReadChosenPhotoFolder(), "");
}

// A settings file's bytes, as written.
std::string FileBytes(const std::string& path) {
  // Binary mode keeps the CR LF pairs and zero bytes as they are in the file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each row starts from the defaults and names just the fields its lines should change; an empty
// function means the lines are ignored. BlackAfter is handled differently from ImageDelay: 1440 is
// accepted, but 1441 gives the default and is not clamped.
TEST_F(SettingsTest, ShowSettingsReadBadValuesAsTheirDefaults) {
  const std::string file = JoinPath(dir, "config.ini");
  using S = QShowSettings;
  struct Case {
    const char* lines; // of [Main]; nullptr: no file
    void (*expect)(S&);
  } cases[] = {
      {nullptr, [](S&) {}},
      {"ImageDelay=9", [](S&) {}},
      {"Monitors=same", [](S& s) { s.Monitors = mmSame; }},
      {"Monitors= PRIMARY ", [](S& s) { s.Monitors = mmPrimary; }},
      {"Monitors=each", [](S&) {}},
      {"Monitors=both", [](S&) {}},
      {"Monitors=same1", [](S&) {}},
      {"Monitors=", [](S&) {}},
      {"ResumeRound=0", [](S& s) { s.ResumeRound = false; }},
      {"ResumeRound=2", [](S&) {}},
      {"ResumeRound=off", [](S&) {}},
      {"DateCaption=1", [](S& s) { s.DateCaption = true; }},
      {"DateCaption=-1", [](S&) {}},
      {"Background=Blur", [](S& s) { s.Background = bgBlur; }},
      {"Background=blurred", [](S&) {}},
      {"FillScreen=1", [](S& s) { s.FillScreen = true; }},
      {"FillScreen=1.0", [](S&) {}},
      {"StepKeys=1", [](S& s) { s.StepKeys = true; }},
      {"StepKeys=$1", [](S&) {}}, // a number, but not the switch's word
      {"StepKeys=true", [](S&) {}},
      {"BlackAfter=30", [](S& s) { s.BlackAfter = 30; }},
      {"BlackAfter=1440", [](S& s) { s.BlackAfter = 1440; }},
      {"BlackAfter=1441", [](S&) {}},
      {"BlackAfter=-5", [](S&) {}},
      {"BlackAfter=ten", [](S&) {}},
      {"Monitors=primary\nStepKeys=1\nBlackAfter=5",
       [](S& s) { s.Monitors = mmPrimary, s.StepKeys = true, s.BlackAfter = 5; }},
  };
  for (const Case& c : cases) {
    std::remove(file.c_str());
    // The Monitors line under [Other] is a decoy: a reader that ignored sections would return
    // mmSame in rows that expect the default.
    if (c.lines) std::ofstream(file) << "[Other]\nMonitors=same\n[Main]\n" << c.lines << "\n";
    S expected;
    c.expect(expected);
    EXPECT_EQ(ReadShowSettings(file), expected) << (c.lines ? c.lines : "(no file)");
  }
  EXPECT_EQ(ReadShowSettings(""), S{});
}

TEST_F(SettingsTest, ShowSettingsGoBackAsWrittenAndTheRestOfTheFileStays) {
  // A file an editor saved as UTF-16 with its mark and CR LF line ends,
  // with a comment, another section holding a key of the same name, and
  // the pause.
  const std::string file = JoinPath(dir, "config.ini");
  const std::string text = "; mine\r\n[Other]\r\nMonitors=same\r\n[Main]\r\nImageDelay=9\r\n";
  std::string utf16 = "\xFF\xFE";
  // Each ASCII character becomes two bytes, the character and then a zero, which is UTF-16 with
  // the low byte first.
  for (char c : text) utf16 += std::string{c, '\0'};
  // Binary mode stops the stream from translating line ends, which would put single bytes between
  // the two-byte characters.
  std::ofstream(file, std::ios::binary) << utf16;

  // The switches, the monitor mode and the background are all moved off their defaults, so one
  // that was not written would show up when the record is read back.
  QShowSettings changed;
  changed.Monitors = mmPrimary;
  changed.ResumeRound = false;
  changed.DateCaption = true;
  changed.Background = bgBlur;
  changed.FillScreen = true;
  changed.StepKeys = true;
  changed.BlackAfter = 90;
  WriteShowSettings(file, changed);
  EXPECT_EQ(ReadShowSettings(file), changed);
  EXPECT_EQ(ReadImageDelay(file), 9);
  // The write had to change Monitors in [Main] without touching the key of the same name in the
  // section before it.
  SetIniTarget(file, "Other");
  EXPECT_EQ(IniReadString("Monitors", ""), "same");

  // Still UTF-16 after its mark, with its comment and the words in lower case.
  const std::string bytes = FileBytes(file);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string narrow;
  // Takes the low byte of each pair after the two-byte mark, which restores the text as long as it
  // is ASCII. The bound keeps i + 1 inside the string if the length is odd.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) narrow += bytes[i];
  for (const char* line : {"; mine\r\n", "Monitors=primary\r\n", "ResumeRound=0\r\n",
                           "Background=blur\r\n", "BlackAfter=90\r\n"})
    EXPECT_NE(narrow.find(line), std::string::npos) << line << " in " << narrow;

  // Going back to the defaults must undo the values written above. A writer that skipped fields
  // equal to their defaults would leave "Monitors=primary" in the file.
  WriteShowSettings(file, QShowSettings{});
  EXPECT_EQ(ReadShowSettings(file), QShowSettings{});
  WriteShowSettings("", changed); // an invalid data folder writes nothing
}

} // namespace
} // namespace lumivale
