// --help and --version: asked for by the first argument alone, answered on
// standard output; every other command line keeps the switch rules.
#include <gtest/gtest.h>

#include <string>

#include "app/product.h"
#include "app/usage.h"
#include "platform/desktop/headless/host_services.h"

namespace lumivale::testing {
namespace {

TEST(Usage, OnlyAFirstArgumentOfExactlyHelpOrVersionAsksForThem) {
  struct Case {
    const char* Line;
    TProgramInfo Expected;
  } cases[] = {
      {"--help", piHelp},
      {"--version", piVersion},
      {"--help /s", piHelp},
      {"--version --help", piVersion},
      // The switch rules: these choose a mode as before.
      {"", piNone},
      {"/s --help", piNone},
      {"/s --window-id 0x1234", piNone},
      {"--helpme", piNone},
      {"-help", piNone},
      {"--HELP", piNone},
      {"-v", piNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(ProgramInfoRequest(c.Line), c.Expected);
  }
}

TEST(Usage, HelpNamesTheSwitchesAndWhereTheSettingIsLookedUpInOrder) {
  std::string text = HelpText({"/home/me/.config/lumivale/system.ini", "/etc/lumivale/system.ini"});
  for (const char* s : {"/s ", "/p <window>", "/c ", "/d ", "--help", "--version", "config.ini",
                        "BaseFolder", "[Software\\Lumivale]", HomePageURL})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  size_t user = text.find("  /home/me/.config/lumivale/system.ini\n");
  size_t system = text.find("  /etc/lumivale/system.ini\n");
  ASSERT_NE(user, std::string::npos);
  ASSERT_NE(system, std::string::npos);
  EXPECT_LT(user, system);
  // A host that does not say where its setting lives gets no empty list.
  EXPECT_EQ(HelpText({}).find("looked up in"), std::string::npos);
}

class LineClock : public QHostClock {
public:
  std::string Line;
  std::string CommandLine() override { return Line; }
};

TEST(Usage, TheAnswerGoesToStandardOutputAndOtherLinesAreLeftToTheProgram) {
  LineClock clock;
  QUseHost use({.Clock = &clock});
  clock.Line = "--version";
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(PrintProgramInfo());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(ProductName) + " " + LUMIVALE_VERSION + "\n");
  clock.Line = "--help";
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(PrintProgramInfo());
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Usage: lumivale", 0), 0u);
  clock.Line = "/s";
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(PrintProgramInfo());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

} // namespace
} // namespace lumivale::testing
