#include "platform/posix/posix_clock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumivale {

uint32_t QPosixClock::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return uint32_t(ms);
}

double QPosixClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Local time of day matters to the stopwatch only through differences, but
  // days since 1899-12-30 keep the date-time form the program works with.
  time_t secs = ts.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  double localSecs = double(secs) + double(local.tm_gmtoff) + double(ts.tv_nsec) / 1e9;
  return 25569.0 + localSecs / 86400.0; // 25569 = days from 1899-12-30 to 1970-01-01
}

void QPosixClock::Sleep(uint32_t milliseconds) {
  timespec req{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&req, &req) == -1 && errno == EINTR) {
  }
}

std::string QPosixClock::ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

bool QPosixClock::ShortPathName(const std::string& path, std::string& shortPath) {
  // POSIX paths have no short form; the path itself serves, provided it
  // names something that exists, as the classic call requires.
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  shortPath = path;
  return true;
}

std::string QPosixClock::CommandLine() {
  // The arguments after the program path, joined by single spaces. The path
  // itself is left out: it always holds '/', which the switch parser would
  // otherwise take for the switch.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string cur;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::string line;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) line += ' ';
    line += args[i];
  }
  return line;
}

} // namespace lumivale
