// Calendar dates, as a photo's caption tells when it was taken: a day of the
// proleptic Gregorian calendar, its ISO 8601 form, and the day of a moment
// counted in seconds since 1970. The user's own way of writing a date and
// the user's time zone are the system service's (QSystemService::FormatDate,
// LocalDate).
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

struct QDate {
  int32_t Year = 0;
  int32_t Month = 0; // 1 to 12
  int32_t Day = 0;   // 1 to the month's length
  bool operator==(const QDate&) const = default;
};

// The days of Month (1 to 12) in Year; 0 for a month outside 1 to 12.
int32_t DaysInMonth(int32_t year, int32_t month);

// True when Date names a real day of the years 1 to 9999.
bool DateValid(const QDate& date);

// Date as yyyy-mm-dd; an invalid date gives an empty text.
std::string DateIso(const QDate& date);

// The day number of a valid Date: days since 1970-01-01 (negative before).
int64_t DateDayNumber(const QDate& date);

// The day of the week of a valid Date: 0 Sunday to 6 Saturday.
int32_t DateWeekday(const QDate& date);

// The date in UTC of Seconds since 1970-01-01 00:00 UTC (negative ones lie
// before); a moment outside the years 1 to 9999 gives an invalid date.
QDate DateOfUnixSeconds(int64_t seconds);

} // namespace lumivale
