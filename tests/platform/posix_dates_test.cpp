/*
 * Checks how the POSIX platform code turns a day into text and a moment into a day. One test cuts
 * the time out of date-and-time formats; the others set the locale or the time zone through
 * environment variables and compare the results. The test of localized dates needs locales built
 * beforehand and skips without them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/posix/posix_system.h"
#include "support/environment.h"

namespace lumivale {
namespace {

// Separators go with the conversions they belong to: in the first case everything from %H to %Z is
// cut and one blank stays before %Y. %Ec holds date and time in one, so nothing of it is left.
TEST(PosixDates, TheTimeOfDayLeavesTheLocalesFormats) {
  // The date(1) formats of a few locales, as their C library has them.
  const struct {
    const char* Format;
    const char* Date;
  } cases[] = {
      {"%a %b %e %H:%M:%S %Z %Y", "%a %b %e %Y"},            // C
      {"%a %-d. %b %H:%M:%S %Z %Y", "%a %-d. %b %Y"},        // de_DE
      {"%a %e %b %Y %k:%M:%S %Z", "%a %e %b %Y"},            // nl_NL
      {"%a %b %e %r %Z %Y", "%a %b %e %Y"},                  // en_US
      {"%Y年 %b %e日 %A %H:%M:%S %Z", "%Y年 %b %e日 %A"},    // ja_JP
      {"%Y. %b. %-e., %A, %H:%M:%S %Z", "%Y. %b. %-e., %A"}, // hu_HU
      {"%d %b, %Y %Z %I:%M:%S %p", "%d %b, %Y"},             // ar_EG
      {"%a %-d.%-m.%Y %H.%M.%S %z", "%a %-d.%-m.%Y"},        // fi_FI
      {"%H:%M %d.%m.%Y", "%d.%m.%Y"},                        // time first
      {"%Ec", ""},
      {"100%% %d%", "100%% %d"}, // a conversion cut short at the end
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PosixDateOnlyFormat(c.Format), c.Date) << c.Format;
}

class PosixFormatDate : public ::testing::Test {
protected:
  PosixFormatDate() {
    env.Unset("LC_ALL");
    env.Unset("LC_TIME");
    env.Unset("LANG");
    env.Set("LOCPATH", LUMIVALE_DATE_LOCALES);
  }
  static bool Built(const std::string& locale) {
    struct stat st {};
    return stat((std::string(LUMIVALE_DATE_LOCALES) + "/" + locale + "/LC_TIME").c_str(), &st) == 0;
  }
  testing::QScopedEnvironment env;
  // Built before the constructor's body sets the environment, and the variables change between
  // calls, so FormatDate has to read them anew each time.
  QPosixSystem system;
};

TEST_F(PosixFormatDate, TheLocaleOfTheTimeWritesTheDateInItsLanguage) {
  for (const char* locale : {"de_DE.UTF-8", "ja_JP.UTF-8", "nl_NL.UTF-8", "de_DE.ISO-8859-1"})
    if (!Built(locale)) GTEST_SKIP() << "localedef could not build " << locale;
  const QDate july{2019, 7, 14}, march{2021, 3, 7};
  env.Set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(system.FormatDate(july), "So 14. Jul 2019");
  // A day below 10 loses the blank that pads it.
  env.Set("LANG", "nl_NL.UTF-8");
  EXPECT_EQ(system.FormatDate({2019, 7, 4}), "do 4 jul 2019");
  // LC_ALL before LC_TIME before LANG.
  env.Set("LC_TIME", "ja_JP.UTF-8");
  EXPECT_EQ(system.FormatDate(july), "2019年 7月 14日 日曜日");
  env.Set("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(system.FormatDate(july), "So 14. Jul 2019");
  // A locale of another character set comes back as UTF-8.
  env.Set("LC_ALL", "de_DE.ISO-8859-1");
  // The a-umlaut is the single byte E4 in ISO-8859-1 and the pair C3 A4 in UTF-8.
  EXPECT_EQ(system.FormatDate(march), "So 7. M\xc3\xa4r 2021");
}

TEST_F(PosixFormatDate, PlainOrMissingLocalesAndBadDatesGiveTheIsoForm) {
  const QDate july{2019, 7, 14};
  EXPECT_EQ(system.FormatDate(july), "2019-07-14"); // nothing set
  for (const char* locale : {"C", "POSIX", "C.UTF-8", "xx_YY.UTF-8", "../../etc"}) {
    env.Set("LC_ALL", locale);
    EXPECT_EQ(system.FormatDate(july), "2019-07-14") << locale;
  }
  env.Set("LC_ALL", "de_DE.UTF-8");
  // 2019 is no leap year: a day that does not exist gives an empty string, neither the ISO form
  // nor March 1.
  EXPECT_EQ(system.FormatDate({2019, 2, 29}), "");
}

TEST(PosixLocalDate, TheDayIsTheOneOfTheZone) {
  testing::QScopedEnvironment env;
  QPosixSystem system;
  const int64_t noon = 1563105600; // 2019-07-14 12:00 UTC
  // POSIX zone offsets count westward, so EAST-14 is ahead: noon UTC is 02:00 on the 15th there.
  // For WEST+12 noon UTC is midnight, so one second earlier is still the 13th.
  const struct {
    const char* Zone;
    int64_t Seconds;
    QDate Date;
  } cases[] = {
      {"UTC0", noon, {2019, 7, 14}},
      {"EAST-14", noon, {2019, 7, 15}}, // 14 hours ahead of UTC
      {"WEST+12", noon - 1, {2019, 7, 13}},
      {"WEST+12", noon, {2019, 7, 14}},
  };
  for (const auto& c : cases) {
    env.Set("TZ", c.Zone);
    EXPECT_EQ(system.LocalDate(c.Seconds), c.Date) << c.Zone << " " << c.Seconds;
  }
}

} // namespace
} // namespace lumivale
