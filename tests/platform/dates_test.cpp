/*
 * Checks calendar dates from three sides: a table of real and impossible days, the change from
 * Unix seconds to a UTC day, and day numbers with weekdays over the supported range. Impossible
 * dates give empty ISO text. Moments outside the years 1 to 9999 give a default QDate.
 */
#include "platform/dates.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(Dates, ValidDaysFollowTheGregorianCalendar) {
  const struct {
    QDate Date;
    bool Valid;
  } cases[] = {
      {{2019, 7, 14}, true},  {{2020, 2, 29}, true},  {{2000, 2, 29}, true},
      {{2019, 2, 29}, false}, {{1900, 2, 29}, false}, {{2019, 4, 31}, false},
      {{2019, 12, 31}, true}, {{2019, 13, 1}, false}, {{2019, 0, 1}, false},
      {{2019, 1, 0}, false},  {{1, 1, 1}, true},      {{0, 1, 1}, false},
      {{9999, 12, 31}, true}, {{10000, 1, 1}, false}, {{-4, 2, 29}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Date.Year) + "-" + std::to_string(c.Date.Month) + "-" +
                 std::to_string(c.Date.Day));
    EXPECT_EQ(DateValid(c.Date), c.Valid);
    EXPECT_EQ(DateIso(c.Date).empty(), !c.Valid);
  }
  EXPECT_EQ(DateIso({2019, 7, 4}), "2019-07-04");
  EXPECT_EQ(DateIso({33, 1, 1}), "0033-01-01");
}

TEST(Dates, MomentsBecomeTheirDayInUtc) {
  const struct {
    int64_t Seconds;
    QDate Date;
  } cases[] = {
      {0, {1970, 1, 1}},
      {-1, {1969, 12, 31}},
      {86399, {1970, 1, 1}},
      {951782400, {2000, 2, 29}},
      {1563148799, {2019, 7, 14}}, // 23:59:59
      {1563148800, {2019, 7, 15}},
      {-62135596800, {1, 1, 1}},
      {253402300799, {9999, 12, 31}},
      {253402300800, {}}, // the year 10000
      {-62135596801, {}}, // the year 0
      {INT64_MIN, {}},
      {INT64_MAX, {}},
  };
  // Moments before 1970 need division that rounds down: second -1 belongs to 1969-12-31, while
  // rounding toward zero would put it in day 0.
  for (const auto& c : cases) EXPECT_EQ(DateOfUnixSeconds(c.Seconds), c.Date) << c.Seconds;
}

TEST(Dates, DayNumbersAndWeekdaysAgreeWithTheDaysOfMoments) {
  // Every 37th day from the year 1 to 9999: the day number is the day of
  // the moment, and consecutive days run through the week.
  for (int64_t day = -719162; day < 2932896; day += 37) {
    // Noon keeps the moment half a day from both midnights.
    const QDate date = DateOfUnixSeconds(day * 86400 + 43200);
    ASSERT_TRUE(DateValid(date)) << day;
    ASSERT_EQ(DateDayNumber(date), day);
    // Day 0 was a Thursday, 4 when Sunday is 0. The inner remainder can be negative, so 7 is
    // added: day -5 gives -1, then 6, a Saturday.
    ASSERT_EQ(DateWeekday(date), int32_t(((day + 4) % 7 + 7) % 7)) << day;
  }
  EXPECT_EQ(DateWeekday({2019, 7, 14}), 0); // a Sunday
  EXPECT_EQ(DateWeekday({2000, 1, 1}), 6);
  EXPECT_EQ(DateWeekday({1969, 12, 31}), 3);
}

} // namespace
} // namespace lumivale
