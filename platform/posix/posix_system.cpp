#include "platform/posix/posix_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/posix/user_data.h"
#include "platform/profile.h"
#include "platform/strings.h"

namespace lumivale {

QPosixSystem::QPosixSystem(std::string systemFile, std::string starter)
    : FSystemFile(std::move(systemFile)), FStarter(std::move(starter)) {}

std::vector<std::string> QPosixSystem::SystemSettingSources() {
  const char* env = std::getenv("LUMIVALE_SYSTEM_SETTINGS");
  if (env && *env) return {env};
  std::vector<std::string> files;
  std::string user = UserSettingsFile();
  if (!user.empty()) files.push_back(user);
  files.push_back(FSystemFile);
  return files;
}

std::string QPosixSystem::StateFolder() {
  return MakeUserStateFolder();
}

bool QPosixSystem::ReadSystemString(const std::string& key, const std::string& name,
                                    std::string& value) {
  // A marker that no real value holds tells a missing entry from an empty one.
  static const std::string missing = std::string("\x01missing\x01");
  std::string v = missing;
  for (const std::string& file : SystemSettingSources()) {
    v = ProfileReadString(key, name, missing, file, 4096);
    if (v != missing) break;
  }
  if (v == missing) return false;
  // The one setting of this service names the data folder. Named through a
  // placeholder it is the user's own, and a fresh install makes it on first
  // use; a folder named by its path is the administrator's to make.
  size_t start = 0;
  while (start < v.size() && uint8_t(v[start]) <= 32) ++start;
  std::string folder = v.substr(start);
  if (ExpandUserPlaceholder(folder)) {
    v = folder;
    if (AnsiCompareText(name, "BaseFolder") == 0) {
      while (folder.size() > 1 && uint8_t(folder.back()) <= 32) folder.pop_back();
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      MakeUserDataFolder(folder, FStarter.empty() ? InstalledStarterFolder() : FStarter);
    }
  }
  value = v;
  return true;
}

namespace {
std::string MarkerPath(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  return folder + "/lumivale-" + std::to_string(getuid()) + "-" + name + ".lock";
}
} // namespace

uintptr_t QPosixSystem::OpenInstanceMarker(const std::string& name) {
  // A marker exists while some process holds the lock of its file.
  int fd = open(MarkerPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) {
    flock(fd, LOCK_UN);
    close(fd);
    return 0;
  }
  return uintptr_t(fd) + 1;
}

uintptr_t QPosixSystem::CreateInstanceMarker(const std::string& name) {
  int fd = open(MarkerPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return 0;
  }
  return uintptr_t(fd) + 1;
}

void QPosixSystem::CloseInstanceMarker(uintptr_t marker) {
  if (marker == 0) return;
  close(int(marker - 1));
}

bool QPosixSystem::OpenAddress(const std::string& address) {
  // The opener may wait for the browser it starts; the program must not. It
  // runs detached, as a grandchild in a session of its own: the child that
  // starts it ends at once and is reaped here, so no zombie stays, and the
  // opener outlives the program. No shell sees the address.
  std::string prog = "xdg-open";
  std::vector<char*> argv{prog.data(), const_cast<char*>(address.c_str()), nullptr};
  // The grandchild reports a failed start through this pipe; a successful
  // exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    const pid_t opener = fork();
    if (opener == 0) {
      setsid();
      execvp(argv[0], argv.data());
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    _exit(opener < 0 ? 1 : 0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // End of file once the opener runs (or was never made); its error otherwise.
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return started && n == 0;
}

bool QPosixSystem::SetSystemScreenSaver(const std::string&) {
  return false;
}
bool QPosixSystem::SetScreenSaverActive(bool) {
  return false;
}

bool QPosixSystem::MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                                uint64_t& freeSwap) {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return false;
  totalPhys = uint64_t(si.totalram) * si.mem_unit;
  freePhys = uint64_t(si.freeram) * si.mem_unit;
  totalSwap = uint64_t(si.totalswap) * si.mem_unit;
  freeSwap = uint64_t(si.freeswap) * si.mem_unit;
  return true;
}

bool QPosixSystem::DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) {
  struct statvfs vs {};
  if (statvfs(path.c_str(), &vs) != 0) return false;
  total = uint64_t(vs.f_blocks) * vs.f_frsize;
  available = uint64_t(vs.f_bavail) * vs.f_frsize;
  return true;
}

std::string QPosixSystem::FileSystemName(const std::string& path) {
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
