#include "platform/dates.h"

#include <cstdio>

namespace lumivale {

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool DateValid(const QDate& date) {
  return date.Year >= 1 && date.Year <= 9999 && date.Day >= 1 &&
         date.Day <= DaysInMonth(date.Year, date.Month);
}

std::string DateIso(const QDate& date) {
  if (!DateValid(date)) return std::string();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.Year), int(date.Month),
                int(date.Day));
  return text;
}

int64_t DateDayNumber(const QDate& date) {
  // Years counted from 1 March, so that the leap day ends each year.
  const int64_t year = date.Year - (date.Month <= 2 ? 1 : 0);
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear =
      (153 * (date.Month > 2 ? date.Month - 3 : date.Month + 9) + 2) / 5 + date.Day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int32_t DateWeekday(const QDate& date) {
  // 1970-01-01 was a Thursday.
  const int64_t w = (DateDayNumber(date) + 4) % 7;
  return int32_t(w < 0 ? w + 7 : w);
}

QDate DateOfUnixSeconds(int64_t seconds) {
  // Whole days since 1970 (rounded down), then the civil date of that day
  // number in 400-year eras of 146097 days, each starting on 1 March so
  // that the leap day ends its year.
  constexpr int64_t Day = 86400;
  constexpr int64_t First = -62135596800; // 0001-01-01 00:00
  constexpr int64_t End = 253402300800;   // 10000-01-01 00:00
  if (seconds < First || seconds >= End) return QDate{};
  int64_t days = seconds / Day - (seconds % Day < 0 ? 1 : 0);
  days += 719468; // 0000-03-01 to 1970-01-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
  QDate date;
  date.Day = int32_t(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  date.Month = int32_t(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  date.Year = int32_t(yearOfEra + era * 400 + (date.Month <= 2 ? 1 : 0));
  return DateValid(date) ? date : QDate{};
}

} // namespace lumivale
