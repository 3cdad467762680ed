// Dates as the user reads them on Windows: the user's time zone and the
// long date format of the user's own region settings.
#include "platform/win32/wide.h"
#include "platform/win32/win32_system.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

namespace {

// Seconds from 1601-01-01, where file times start, to 1970-01-01.
constexpr int64_t FileTimeEpoch = 11644473600;
constexpr int64_t TicksPerSecond = 10000000;

} // namespace

QDate QWin32System::LocalDate(int64_t seconds) {
  // File times hold 100-nanosecond ticks from 1601 up to the year 30827.
  if (seconds < -FileTimeEpoch || seconds > (INT64_MAX / TicksPerSecond) - FileTimeEpoch)
    return QSystemService::LocalDate(seconds);
  const uint64_t ticks = uint64_t(seconds + FileTimeEpoch) * uint64_t(TicksPerSecond);
  FILETIME file{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!::FileTimeToSystemTime(&file, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return QSystemService::LocalDate(seconds);
  const QDate date{local.wYear, local.wMonth, local.wDay};
  return DateValid(date) ? date : QDate{};
}

std::string QWin32System::FormatDate(const QDate& date) {
  const std::string iso = DateIso(date);
  if (iso.empty() || date.Year < 1601) return iso;
  SYSTEMTIME day{};
  day.wYear = WORD(date.Year);
  day.wMonth = WORD(date.Month);
  day.wDay = WORD(date.Day);
  day.wDayOfWeek = WORD(DateWeekday(date));
  wchar_t text[256];
  const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_LONGDATE, &day, nullptr, text,
                                  int(sizeof text / sizeof text[0]), nullptr);
  if (n <= 1) return iso;
  return Narrow(text, n - 1);
}

} // namespace lumivale
