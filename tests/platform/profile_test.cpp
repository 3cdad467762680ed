#include "platform/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/headless/headless.h"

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

TEST_F(ProfileTest, ARewriteKeepsEveryOtherLineWithItsOwnEnding) {
  // Mixed endings, a carriage return that belongs to a value, no final
  // line feed: only the written key's line changes.
  Spit(file, "[Main]\nImageDelay=6\n[Tail]\r\nA=x\r\r\nB=y");
  ASSERT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "7", file));
  EXPECT_EQ(Slurp(file), "[Main]\nImageDelay=7\n[Tail]\r\nA=x\r\r\nB=y\n");
  EXPECT_EQ(ProfileReadString("Tail", "A", "", file), "x\r");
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

} // namespace
} // namespace lumivale
