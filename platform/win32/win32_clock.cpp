/*
 * Answers questions about the time and the running process by asking the system afresh on each
 * call, with no state kept in between. Failures to find a path come back as an empty string or
 * false, and CommandLine hands the process's raw line to StripProgramPath.
 */
#include "platform/win32/win32_clock.h"

#include <vector>

#include "platform/win32/win32_api.h"

namespace lumivale {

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
  // A day has 864000000000 steps, so 109206.5 days' worth gives 1.5, noon on 1899-12-31.
  return double(ticks) / 864000000000.0 - 109205.0;
}

void QWin32Clock::Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

std::string QWin32Clock::ProgramPath() {
  // The buffer grows until the whole path fits (long paths exceed MAX_PATH).
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return std::string();
    // A result that fills the buffer was cut short, so the size doubles from 260 until it reaches
    // 33280, the last one tried.
    if (n < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= 32768) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool QWin32Clock::ShortPathName(const std::string& path, std::string& shortPath) {
  char buffer[260];
  const DWORD n = ::GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return false;
  shortPath.assign(buffer, n);
  return true;
}

std::string QWin32Clock::CommandLine() {
  const char* line = ::GetCommandLineA();
  return StripProgramPath(line ? line : "");
}

std::string StripProgramPath(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') {
    // Without a closing quote the whole line counts as the path and the result is empty.
    const size_t close = line.find('"', i + 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

} // namespace lumivale
