// Dates as the user reads them on a POSIX host: the time zone of the C
// library (TZ, else the system's), and the language and date format of
// the locale that the environment gives LC_TIME.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/posix_system.h"

namespace lumivale {

namespace {

// The locale name LC_TIME takes from the environment, as newlocale reads it.
std::string TimeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "C";
}

// The locales of no language, whose dates are best written as yyyy-mm-dd.
bool PlainLocale(const std::string& name) {
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// The conversions of strftime that write a time of day or a time zone
// (%c a whole date and time).
bool TimeConversion(char c) {
  return std::strchr("HIklMSpPrRTXZzsc", c) != nullptr;
}

} // namespace

std::string PosixDateOnlyFormat(const std::string& format) {
  // Each conversion that writes a time goes, with the text that leads up to
  // it from the conversion before: "%a %e %b %Y %k:%M:%S %Z" keeps
  // "%a %e %b %Y".
  std::string out;
  size_t literalStart = 0; // where the text after the last conversion starts in Out
  const size_t n = format.size();
  for (size_t i = 0; i < n;) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < n && std::strchr("_-0^#", format[j])) ++j;
    while (j < n && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    while (j < n && (format[j] == 'E' || format[j] == 'O')) ++j;
    if (j >= n) break; // a conversion cut short
    if (format[j] == '%' || format[j] == 'n' || format[j] == 't') {
      out.append(format, i, j + 1 - i); // literal text written as a conversion
    } else if (TimeConversion(format[j])) {
      out.resize(literalStart);
      literalStart = out.size();
    } else {
      out.append(format, i, j + 1 - i);
      literalStart = out.size();
    }
    i = j + 1;
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return out.substr(first, out.find_last_not_of(' ') + 1 - first);
}

QDate QPosixSystem::LocalDate(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  // The zone may have changed since the last call (TZ set by a test).
  tzset();
  if (static_cast<int64_t>(t) != seconds || !localtime_r(&t, &local))
    return QSystemService::LocalDate(seconds);
  const QDate date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  return DateValid(date) ? date : QDate{};
}

std::string QPosixSystem::FormatDate(const QDate& date) {
  const std::string iso = DateIso(date);
  const std::string name = TimeLocaleName();
  if (iso.empty() || PlainLocale(name)) return iso;
  // The character set of the locale's names is that of its own LC_CTYPE.
  locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (!locale) return iso; // a locale that is not installed
  // The locale's format of the date(1) command without its time of day:
  // weekday and month by name, in the locale's order ("Sun 14 Jul 2019",
  // "zo 14 jul 2019", "2019年 7月 14日 日曜日"); its numeric date format
  // where it has none.
  std::string format;
#ifdef _DATE_FMT
  format = PosixDateOnlyFormat(nl_langinfo_l(_DATE_FMT, locale));
#endif
  if (format.find('%') == std::string::npos) format = nl_langinfo_l(D_FMT, locale);
  tm day{};
  day.tm_year = date.Year - 1900;
  day.tm_mon = date.Month - 1;
  day.tm_mday = date.Day;
  day.tm_wday = DateWeekday(date);
  day.tm_yday = int(DateDayNumber(date) - DateDayNumber(QDate{date.Year, 1, 1}));
  char text[256];
  const size_t length = strftime_l(text, sizeof text, format.c_str(), &day, locale);
  const std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  if (length == 0) return iso;
  std::string written(text, length);
  if (codeset != "UTF-8") {
    // A locale of another character set writes its names in that set.
    iconv_t convert = iconv_open("UTF-8", codeset.c_str());
    if (convert == reinterpret_cast<iconv_t>(-1)) return iso;
    std::string utf8(written.size() * 4 + 4, '\0');
    char* in = written.data();
    char* out = utf8.data();
    size_t inLeft = written.size(), outLeft = utf8.size();
    const size_t done = iconv(convert, &in, &inLeft, &out, &outLeft);
    iconv_close(convert);
    if (done == static_cast<size_t>(-1)) return iso;
    written.assign(utf8.data(), utf8.size() - outLeft);
  }
  // A day padded with a blank ("Jul  4") loses it.
  std::string out;
  for (char c : written)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? iso : out;
}

} // namespace lumivale
