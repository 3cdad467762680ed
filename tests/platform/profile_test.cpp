#include "platform/profile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/desktop/headless/headless.h"

namespace lumivale {
namespace {

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

class ProfileTest : public ::testing::Test {
protected:
  QHeadlessHost host;
  std::string file = host.TempFolder() + "/config.ini";
};

TEST_F(ProfileTest, ReadsFollowTheClassicRules) {
  Spit(file, "; a comment=not a key\r\n"
             "[Other]\r\n"
             "ImageDelay=99\r\n"
             "  [ main ]  \r\n"
             "  imagedelay  =   12  \r\n"
             "Quoted=\"  spaced  \"\r\n"
             "Single='x'\r\n"
             "Half=\"open\r\n"
             "Empty=\r\n"
             "Long=abcdefghij\r\n"
             "Dup=first\r\n"
             "Dup=second\r\n"
             "NoEquals\r\n"
             "[Main]\r\n"
             "Later=in a second section of the same name\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    uint32_t size;
    const char* expected;
  } cases[] = {
      {"Main", "ImageDelay", "6", 1024, "12"}, // names ignore case and blanks
      {"MAIN", "IMAGEDELAY", "6", 1024, "12"},
      {"Other", "ImageDelay", "6", 1024, "99"},     // sections keep their keys apart
      {"Main", "Missing", "6", 1024, "6"},          // missing key
      {"Nowhere", "ImageDelay", "6", 1024, "6"},    // missing section
      {"Main", "Missing", "dflt   ", 1024, "dflt"}, // default loses trailing blanks
      {"Main", "Quoted", "", 1024, "  spaced  "},   // matching quotes come off
      {"Main", "Single", "", 1024, "x"},
      {"Main", "Half", "", 1024, "\"open"}, // unmatched quote stays
      {"Main", "Empty", "6", 1024, ""},     // an empty value is a value
      {"Main", "Long", "", 5, "abcd"},      // cut to the buffer
      {"Main", "Dup", "", 1024, "first"},   // the first key counts
      {"Main", "NoEquals", "d", 1024, "d"}, // a line without '=' is no key
      {"Main", "Later", "d", 1024, "d"},    // only the first section counts
      {"", "ImageDelay", "d", 1024, "d"},
      {"Main", "", "d", 1024, "d"},
      {"; a comment", "", "d", 1024, "d"},
  };
  for (const Case& c : cases) {
    char buffer[1024];
    uint32_t n = GetPrivateProfileString(c.section, c.key, c.def, buffer, c.size, file);
    EXPECT_EQ(std::string(buffer, n), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(buffer[n], '\0');
  }
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "6", host.TempFolder() + "/none.ini"), "6");
}

TEST_F(ProfileTest, WriteKeepsEveryOtherLine) {
  std::string before = "; settings of the program\r\n"
                       "[Other]\r\n"
                       "ImageDelay=99\r\n"
                       "\r\n"
                       "[Main]\r\n"
                       "# note\r\n"
                       "imagedelay = 12\r\n"
                       "Name=value\r\n"
                       "\r\n"
                       "[Last]\r\n"
                       "x=1\r\n";
  Spit(file, before);
  ASSERT_TRUE(WritePrivateProfileString("MAIN", "ImageDelay", "17", file));
  ASSERT_TRUE(WritePrivateProfileString("Main", "Added", "yes", file));
  ASSERT_TRUE(WritePrivateProfileString("New", "k", "v", file));
  EXPECT_EQ(Slurp(file), "; settings of the program\r\n"
                         "[Other]\r\n"
                         "ImageDelay=99\r\n"
                         "\r\n"
                         "[Main]\r\n"
                         "# note\r\n"
                         "ImageDelay=17\r\n"
                         "Name=value\r\n"
                         "Added=yes\r\n"
                         "\r\n"
                         "[Last]\r\n"
                         "x=1\r\n"
                         "[New]\r\n"
                         "k=v\r\n");
  EXPECT_EQ(ProfileReadString("Main", "imagedelay", "", file), "17");
}

TEST_F(ProfileTest, EraseRemovesTheKeyAloneAndAMissingOneIsNoFailure) {
  const std::string before = "; mine\r\n[Software\\Lumivale]\r\nBaseFolder=/data\r\n"
                             "photofolder = /photos\r\n[boot]\r\nSCRNSAVE.EXE=/x\r\n";
  Spit(file, before);
  EXPECT_TRUE(ProfileEraseKey("software\\lumivale", "PhotoFolder", file));
  EXPECT_EQ(Slurp(file),
            "; mine\r\n[Software\\Lumivale]\r\nBaseFolder=/data\r\n[boot]\r\nSCRNSAVE.EXE=/x\r\n");
  // Nothing left to remove: the file stays as it is, and so does a missing one.
  EXPECT_TRUE(ProfileEraseKey("Software\\Lumivale", "PhotoFolder", file));
  EXPECT_TRUE(ProfileEraseKey("Nowhere", "PhotoFolder", file));
  const std::string none = host.TempFolder() + "/none.ini";
  EXPECT_TRUE(ProfileEraseKey("Software\\Lumivale", "PhotoFolder", none));
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_FALSE(ProfileEraseKey("", "PhotoFolder", file));
  EXPECT_EQ(ProfileReadString("Software\\Lumivale", "BaseFolder", "", file), "/data");
}

TEST_F(ProfileTest, SeveralEntriesGoInOneRewriteAllOrNone) {
  Spit(file, "[Main]\r\nImageDelay=9\r\nMonitors=same\r\n[Other]\r\nx=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStrings("Main", {{"Monitors", "each"}, {"StepKeys", "1"}}, file));
  EXPECT_EQ(Slurp(file),
            "[Main]\r\nImageDelay=9\r\nMonitors=each\r\nStepKeys=1\r\n[Other]\r\nx=1\r\n");
  // One entry that could not read back writes none of them.
  EXPECT_FALSE(WritePrivateProfileStrings("Main", {{"Monitors", "same"}, {"Bad", "1\n[x]"}}, file));
  EXPECT_EQ(ProfileReadString("Main", "Monitors", "", file), "each");
  const std::string fresh = host.TempFolder() + "/fresh.ini";
  ASSERT_TRUE(WritePrivateProfileStrings("New", {{"a", "1"}, {"b", "2"}}, fresh));
  EXPECT_EQ(Slurp(fresh), "[New]\na=1\nb=2\n");
}

TEST_F(ProfileTest, WriteCreatesTheFileAndRefusesLineBreaks) {
  ASSERT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "6", file));
  EXPECT_EQ(Slurp(file), "[Main]\nImageDelay=6\n");
  // A value with a line break would smuggle in a line of its own.
  EXPECT_FALSE(WritePrivateProfileString("Main", "ImageDelay", "1\n[Evil]", file));
  EXPECT_FALSE(WritePrivateProfileString("Main", "a=b", "1", file));
  // Keys that would be read as a comment or a section header.
  EXPECT_FALSE(WritePrivateProfileString("Main", "; note", "1", file));
  EXPECT_FALSE(WritePrivateProfileString("Main", "#k", "1", file));
  EXPECT_FALSE(WritePrivateProfileString("Main", " [Other]", "1", file));
  EXPECT_FALSE(WritePrivateProfileString("", "k", "1", file));
  EXPECT_FALSE(WritePrivateProfileString("Main", "k", "1", host.TempFolder() + "/no/such.ini"));
  EXPECT_EQ(Slurp(file), "[Main]\nImageDelay=6\n");
}

TEST_F(ProfileTest, AWriteThatChangesNothingLeavesTheFileAlone) {
  // The same value again: the very file stays (no replacement, no flush);
  // a new value replaces it as before.
  ASSERT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "6", file));
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  EXPECT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "6", file));
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // A file that lacks only its final line break is written: the write
  // gives it one.
  Spit(file, "[Main]\nImageDelay=6");
  EXPECT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "6", file));
  EXPECT_EQ(Slurp(file), "[Main]\nImageDelay=6\n");
  EXPECT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "7", file));
  EXPECT_EQ(Slurp(file), "[Main]\nImageDelay=7\n");
}

TEST_F(ProfileTest, ARewriteKeepsEveryOtherLineWithItsOwnEnding) {
  // Mixed endings, a lone carriage return (a line end, as in files of
  // CR-only lines), no final line feed: only the written key's line
  // changes.
  Spit(file, "[Main]\nImageDelay=6\n[Tail]\r\nA=x\r\r\nB=y");
  ASSERT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "7", file));
  EXPECT_EQ(Slurp(file), "[Main]\nImageDelay=7\n[Tail]\r\nA=x\r\r\nB=y\n");
  EXPECT_EQ(ProfileReadString("Tail", "A", "", file), "x");
  EXPECT_EQ(ProfileReadString("Tail", "B", "", file), "y");
}

// Text as UTF-16 with its byte-order mark, in either byte order.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    bytes += char(bigEndian ? u >> 8 : u & 0xFF);
    bytes += char(bigEndian ? u & 0xFF : u >> 8);
  }
  return bytes;
}

// Settings files as editors write them: each case is read for ImageDelay,
// then 7 is written, which must give the file back in its own encoding
// and line ends with the key in its one [Main].
TEST_F(ProfileTest, EditorsEncodingsAndLineEndsReadAsTheSameLinesAndStayAsTheyWere) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string before, read, after;
  } cases[] = {
      {"LF", "[Main]\nImageDelay=5\n", "5", "[Main]\nImageDelay=7\n"},
      {"CR LF", "[Main]\r\nImageDelay=5\r\n", "5", "[Main]\r\nImageDelay=7\r\n"},
      {"CR", "[Main]\rImageDelay=5\r", "5", "[Main]\rImageDelay=7\r"},
      {"CR, a new key", "[Main]\rA=1\r[B]\rC=2", "", "[Main]\rA=1\rImageDelay=7\r[B]\rC=2\r"},
      {"UTF-8 mark", mark + "[Main]\nImageDelay=5\n", "5", mark + "[Main]\nImageDelay=7\n"},
      {"UTF-8 mark, a new key", mark + "[Main]\r\nName=Zo\xC3\xAB\r\n", "",
       mark + "[Main]\r\nName=Zo\xC3\xAB\r\nImageDelay=7\r\n"},
      {"UTF-8 mark, a new section", mark + "; note\n", "", mark + "; note\n[Main]\nImageDelay=7\n"},
      {"UTF-16 LE", Utf16(u"[Main]\r\nImageDelay=5\r\n", false), "5",
       Utf16(u"[Main]\r\nImageDelay=7\r\n", false)},
      {"UTF-16 BE, a new key", Utf16(u"[Main]\r\nName=Zo\u00EB \U0001D11E", true), "",
       Utf16(u"[Main]\r\nName=Zo\u00EB \U0001D11E\r\nImageDelay=7\r\n", true)},
      {"UTF-16 LE, a new section", Utf16(u"[Other]\nA=1\n", false), "",
       Utf16(u"[Other]\nA=1\n[Main]\nImageDelay=7\n", false)},
      {"UTF-16 LE, a lone surrogate", Utf16(u"[Main]\rImageDelay=5\rA=\xD800\r", false), "5",
       Utf16(u"[Main]\rImageDelay=7\rA=\xD800\r", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(file, c.before);
    EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "", file), c.read);
    EXPECT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "7", file));
    EXPECT_EQ(Slurp(file), c.after);
    EXPECT_EQ(ProfileReadString("main", "imagedelay", "", file), "7");
  }
  // Values come back as UTF-8; a UTF-16 file takes only text it can hold.
  Spit(file, Utf16(u"[Main]\r\nName=Zo\u00EB \U0001D11E\r\n", true));
  EXPECT_EQ(ProfileReadString("Main", "Name", "", file), "Zo\xC3\xAB \xF0\x9D\x84\x9E");
  EXPECT_FALSE(WritePrivateProfileString("Main", "Name", "\xFF", file));
  EXPECT_EQ(Slurp(file), Utf16(u"[Main]\r\nName=Zo\u00EB \U0001D11E\r\n", true));
}

TEST_F(ProfileTest, FailedWriteLeavesTheOldFileIntact) {
  std::string before = "[Main]\nImageDelay=9\n" + std::string(200, ';') + "\n";
  Spit(file, before);
  // A file-size limit below the new content makes the write fail half way,
  // as a full disk would (the limit binds every user, unlike permissions).
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  bool ok = WritePrivateProfileString("Main", "ImageDelay", "10", file);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Slurp(file), before);
  // No temporary file is left beside it.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(host.TempFolder())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Runs Body in a child process and returns its exit code, or 128 + the
// signal that ended it. A child that hangs is ended by an alarm.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);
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

// Root may write any file: the writes that permissions must stop run as
// the user nobody (group nogroup).
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
bool BecomeNobody() {
  return setgroups(0, nullptr) == 0 && setresgid(NoGroup, NoGroup, NoGroup) == 0 &&
         setresuid(Nobody, Nobody, Nobody) == 0;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

class ProfileAsUser : public ProfileTest {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of other users";
    // The user must reach the scratch folder.
    ::chmod(host.TempFolder().c_str(), 0755);
  }
  // A folder in the scratch folder with the given owner and mode.
  std::string Folder(const std::string& name, uid_t owner, mode_t mode) {
    std::string path = host.TempFolder() + "/" + name;
    ::mkdir(path.c_str(), mode);
    EXPECT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : NoGroup), 0);
    ::chmod(path.c_str(), mode);
    return path;
  }
  void File(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
    Spit(path, before);
    EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
    ::chmod(path.c_str(), mode);
  }
  // WritePrivateProfileString as nobody: its result.
  bool WriteAsNobody(const std::string& path) {
    int code = InChild([&] {
      if (!BecomeNobody()) return 99;
      return WritePrivateProfileString("Main", "ImageDelay", "17", path) ? 0 : 1;
    });
    EXPECT_TRUE(code == 0 || code == 1) << "the child failed: " << code;
    return code == 0;
  }
  int Entries(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      (void)e;
      ++n;
    }
    return n;
  }
  const std::string before = "[Main]\nImageDelay=9\n\n[Other]\nKeep=this line\n";
  const std::string after = "[Main]\nImageDelay=17\n\n[Other]\nKeep=this line\n";
};

TEST_F(ProfileAsUser, AWritableFileIsUpdatedWhereItIsAndAsItIs) {
  struct {
    const char* Name;
    uid_t FolderOwner;
    uid_t Owner;
    gid_t Group;
    mode_t Mode;
    bool SameFile; // written in place rather than replaced
  } cases[] = {
      // The folder takes no new file: the file is written in place.
      {"own file in a folder of root", 0, Nobody, NoGroup, 0644, true},
      // Replaced beside itself, with its own mode (not the new file's).
      {"own file in an own folder", Nobody, Nobody, NoGroup, 0640, false},
      // A replacement would belong to the writer: in place, root keeps it.
      {"group-writable file of root in an own folder", Nobody, 0, NoGroup, 0664, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string folder = Folder(c.Name, c.FolderOwner, 0755);
    std::string path = folder + "/config.ini";
    File(path, c.Owner, c.Group, c.Mode);
    const struct stat old = StatOf(path);
    EXPECT_TRUE(WriteAsNobody(path));
    EXPECT_EQ(Slurp(path), after);
    const struct stat now = StatOf(path);
    EXPECT_EQ(now.st_uid, c.Owner);
    EXPECT_EQ(now.st_gid, c.Group);
    EXPECT_EQ(now.st_mode & 07777, c.Mode);
    if (c.SameFile) {
      EXPECT_EQ(now.st_ino, old.st_ino);
    }
    EXPECT_EQ(Entries(folder), 1) << "a temporary file was left behind";
  }
}

TEST_F(ProfileAsUser, AFileTheUserMayNotWriteStaysAsItIsInAWritableFolder) {
  for (mode_t mode : {0644, 0444}) {
    SCOPED_TRACE(mode);
    // The administrator's locked setting in the user's own folder, and the
    // user's own file made read-only.
    uid_t owner = mode == 0644 ? 0 : Nobody;
    std::string folder = Folder("locked" + std::to_string(mode), Nobody, 0755);
    std::string path = folder + "/config.ini";
    File(path, owner, owner == 0 ? 0 : NoGroup, mode);
    const struct stat old = StatOf(path);
    EXPECT_FALSE(WriteAsNobody(path));
    EXPECT_EQ(Slurp(path), before);
    const struct stat now = StatOf(path);
    EXPECT_EQ(now.st_ino, old.st_ino) << "the file was replaced";
    EXPECT_EQ(now.st_uid, owner);
    EXPECT_EQ(now.st_mode & 07777, mode);
    EXPECT_EQ(Entries(folder), 1);
  }
}

TEST_F(ProfileAsUser, ASymbolicLinkStaysALinkAndItsTargetIsUpdated) {
  // The link sits in a folder of root, its target in one of the user's,
  // reached through a relative link to another link.
  std::string links = Folder("links", 0, 0755);
  std::string data = Folder("data", Nobody, 0755);
  File(data + "/real.ini", Nobody, NoGroup, 0600);
  ASSERT_EQ(::symlink("real.ini", (data + "/alias.ini").c_str()), 0);
  ASSERT_EQ(::symlink("../data/alias.ini", (links + "/config.ini").c_str()), 0);
  EXPECT_TRUE(WriteAsNobody(links + "/config.ini"));
  EXPECT_TRUE(S_ISLNK(StatOf(links + "/config.ini").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf(data + "/alias.ini").st_mode));
  EXPECT_EQ(std::filesystem::read_symlink(links + "/config.ini"), "../data/alias.ini");
  EXPECT_EQ(Slurp(data + "/real.ini"), after);
  EXPECT_EQ(StatOf(data + "/real.ini").st_mode & 07777, 0600u);
  // A link whose target does not exist yet: the target is created.
  ASSERT_EQ(::symlink("../data/new.ini", (links + "/fresh.ini").c_str()), 0);
  EXPECT_TRUE(WriteAsNobody(links + "/fresh.ini"));
  EXPECT_TRUE(S_ISLNK(StatOf(links + "/fresh.ini").st_mode));
  EXPECT_EQ(Slurp(data + "/new.ini"), "[Main]\nImageDelay=17\n");
}

TEST_F(ProfileTest, AFileSizeLimitKeepsTheOldContentAndDoesNotEndTheProgram) {
  // The limit binds root too. The signal such a write raises is left at its
  // default, which would end the process: the write must not let it.
  std::string before = "[Main]\nImageDelay=9\n" + std::string(200, ';') + "\n";
  ::chmod(host.TempFolder().c_str(), 0755); // reachable, not writable, for nobody
  for (bool folderWritable : {true, false}) {
    SCOPED_TRACE(folderWritable ? "replaced" : "in place");
    Spit(file, before);
    int code = InChild([&] {
      // Without a writable folder only a write in place remains; a root
      // process cannot be kept out of a folder, so it runs as nobody.
      if (!folderWritable && (::chown(file.c_str(), Nobody, NoGroup) != 0 || !BecomeNobody()))
        return 99;
      struct rlimit small = {64, 64};
      setrlimit(RLIMIT_FSIZE, &small);
      return WritePrivateProfileString("Main", "ImageDelay", "10", file) ? 1 : 0;
    });
    if (code == 99 && geteuid() != 0) continue; // another user is out of reach
    EXPECT_EQ(code, 0) << (code == 1 ? "the write claimed success" : "the child died");
    EXPECT_EQ(Slurp(file), before);
  }
}

TEST_F(ProfileTest, AFullDiskKeepsTheOldContent) {
  // A small file system of its own, in a mount namespace of the child, filled
  // up; the new content needs one page more than the old one has.
  std::string mountPoint = host.TempFolder() + "/small";
  ::mkdir(mountPoint.c_str(), 0755);
  std::string header = "[Main]\nImageDelay=9\n[Other]\n";
  std::string before = header + std::string(12288 - header.size() - 1, ';') + "\n";
  int code = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
      return 77;
    std::string path = mountPoint + "/config.ini";
    Spit(path, before);
    {
      std::ofstream filler(mountPoint + "/filler", std::ios::binary);
      std::string block(4096, 'x');
      while (filler.write(block.data(), long(block.size())) && filler.flush()) {
      }
    }
    if (WritePrivateProfileString("Main", "ImageDelay", "12345678", path)) return 1;
    if (Slurp(path) != before) return 2;
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(mountPoint)) {
      (void)e;
      ++entries;
    }
    if (entries != 2) return 3;
    // Room again: the same write goes through.
    ::unlink((mountPoint + "/filler").c_str());
    if (!WritePrivateProfileString("Main", "ImageDelay", "12345678", path)) return 4;
    return ProfileReadString("Other", "x", "kept", path) == "kept" &&
                   ProfileReadString("Main", "ImageDelay", "", path) == "12345678"
               ? 0
               : 5;
  });
  if (code == 77) GTEST_SKIP() << "no small file system can be mounted here";
  const char* what[] = {"",
                        "the write claimed success",
                        "the old content changed",
                        "a temporary file was left behind",
                        "the write failed with room",
                        "the written file reads wrong"};
  EXPECT_EQ(code, 0) << (code >= 1 && code <= 5 ? what[code] : "the child died");
}

} // namespace
} // namespace lumivale
