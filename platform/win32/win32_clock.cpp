/*
 * Answers time and process queries straight from the system, keeping no state between calls; paths
 * and the command line are read as UTF-16 and returned as UTF-8.
 */
#include "platform/win32/win32_clock.h"

#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

// Wraps to 0 after about 49.7 days; unsigned differences stay right for intervals shorter than
// that.
uint32_t QWin32Clock::TickCount() {
  return ::GetTickCount();
}

double QWin32Clock::Now() {
  // Local time in 100-nanosecond steps since 1601-01-01; that day lies
  // 109205 days before 1899-12-30, the day the program counts from.
  FILETIME utc{}, local{};
  ::GetSystemTimeAsFileTime(&utc);
  if (!::FileTimeToLocalFileTime(&utc, &local)) local = utc;
  const uint64_t ticks = (uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  // A day is 864000000000 ticks, so noon on 1899-12-31 gives 109206.5 - 109205 = 1.5.
  return double(ticks) / 864000000000.0 - 109205.0;
}

void QWin32Clock::Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

std::string QWin32Clock::ProgramPath() {
  // The buffer grows until the whole path fits (long paths exceed MAX_PATH).
  const std::wstring path = WideCall([](wchar_t* buffer, unsigned long size) {
    // A path cut short returns size itself, 260 at first; WideCall then retries with 520.
    return ::GetModuleFileNameW(nullptr, buffer, size);
  });
  return Narrow(path.c_str(), ptrdiff_t(path.size()));
}

bool QWin32Clock::ShortPathName(const std::string& path, std::string& shortPath) {
  wchar_t buffer[260];
  const DWORD n = ::GetShortPathNameW(Wide(path).c_str(), buffer, 260);
  // Success leaves the terminating zero out of n, so 259 characters still fit.
  if (n == 0 || n >= 260) return false;
  shortPath = Narrow(buffer, n);
  return true;
}

std::string QWin32Clock::CommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  return StripProgramPath(Narrow(line));
}

std::string StripProgramPath(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    // Without a closing quote the whole line counts as the path and the result is empty.
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

} // namespace lumivale
