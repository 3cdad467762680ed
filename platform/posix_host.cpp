#include "platform/host.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace lumivale {

namespace {
QPosixHost& PosixHost() {
  static QPosixHost host;
  return host;
}
QHost* current = nullptr;
} // namespace

QHost& Host() {
  return current ? *current : PosixHost();
}
void SetHost(QHost* host) {
  current = host;
}

uint32_t QPosixHost::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return uint32_t(ms);
}

double QPosixHost::Now() {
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

void QPosixHost::Sleep(uint32_t milliseconds) {
  timespec req{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&req, &req) == -1 && errno == EINTR) {
  }
}

std::string QPosixHost::ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

void QPosixHost::FatalMessageBox(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

bool QPosixHost::MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                              uint64_t& freeSwap) {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return false;
  totalPhys = uint64_t(si.totalram) * si.mem_unit;
  freePhys = uint64_t(si.freeram) * si.mem_unit;
  totalSwap = uint64_t(si.totalswap) * si.mem_unit;
  freeSwap = uint64_t(si.freeswap) * si.mem_unit;
  return true;
}

bool QPosixHost::DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) {
  struct statvfs vs {};
  if (statvfs(path.c_str(), &vs) != 0) return false;
  total = uint64_t(vs.f_blocks) * vs.f_frsize;
  available = uint64_t(vs.f_bavail) * vs.f_frsize;
  return true;
}

std::string QPosixHost::FileSystemName(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return std::string();
  std::string target = resolved;
  std::ifstream mounts("/proc/self/mounts");
  std::string line, best, bestType;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    if (!(fields >> device >> mountPoint >> type)) continue;
    bool inside = target == mountPoint || mountPoint == "/" ||
                  (target.compare(0, mountPoint.size(), mountPoint) == 0 &&
                   target.size() > mountPoint.size() && target[mountPoint.size()] == '/');
    if (inside && mountPoint.size() >= best.size()) {
      best = mountPoint;
      bestType = type;
    }
  }
  return bestType;
}

} // namespace lumivale
