#include "platform/posix/posix_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/sysmacros.h>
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

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is Fd itself, as the ones below are open. With
    // no /dev/null (a bare chroot) the root folder holds the number: reads
    // and writes on it fail, which is all a library's text must do.
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held < 0) held = open("/", O_RDONLY | O_DIRECTORY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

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

namespace {
// A marker that no real value holds tells a missing entry from an empty one.
const std::string missing = std::string("\x01missing\x01");
} // namespace

bool QPosixSystem::ReadSystemString(const std::string& key, const std::string& name,
                                    std::string& value) {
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

bool QPosixSystem::ReadUserString(const std::string& key, const std::string& name,
                                  std::string& value) {
  const std::string file = UserSettingsFile();
  if (file.empty()) return false;
  std::string v = ProfileReadString(key, name, missing, file, 4096);
  if (v == missing) return false;
  ExpandUserPlaceholder(v);
  value = v;
  return true;
}

bool QPosixSystem::WriteUserString(const std::string& key, const std::string& name,
                                   const std::string& value) {
  const std::string file = UserSettingsFile();
  return !file.empty() && MakeFolders(file.substr(0, file.find_last_of('/'))) &&
         WritePrivateProfileString(key, name, value, file);
}

bool QPosixSystem::EraseUserString(const std::string& key, const std::string& name) {
  const std::string file = UserSettingsFile();
  return !file.empty() && ProfileEraseKey(key, name, file);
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
      // An ignored SIGPIPE would stay ignored in the opener and the
      // programs it starts, which expect its default.
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      sigaction(SIGPIPE, &byDefault, nullptr);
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
  // Only a desktop backend has a screen-saver host to install into.
  std::fputs("Lumivale: no display (DISPLAY is not set), so nothing was installed; run "
             "\"lumivale /d\" on the desktop.\n",
             stderr);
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

namespace {

// The kernel's name of the file system mounted from Device, from the
// mount table of the process (the last mount of that device: a later one
// hides the others); empty when the table lists none, as where the root is
// no mount point of the process (a chroot, some containers) or there is no
// /proc.
std::string MountedType(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line, type;
  while (std::getline(table, line)) {
    // "id parent major:minor root mount-point options [tags...] - type source ..."
    std::istringstream fields(line);
    std::string id, parent, devno;
    if (!(fields >> id >> parent >> devno) || devno != number) continue;
    size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream rest(line.substr(dash + 3));
    rest >> type;
  }
  return type;
}

// The name of a file system known by its magic number alone; the number in
// hexadecimal for one this table does not know.
std::string MagicName(uint64_t magic) {
  static const struct {
    uint64_t Magic;
    const char* Name;
  } names[] = {
      {0xEF53, "ext4"}, // ext2 and ext3 share it
      {0x58465342, "xfs"},     {0x9123683E, "btrfs"}, {0x01021994, "tmpfs"},
      {0x794C7630, "overlay"}, {0x6969, "nfs"},       {0x4D44, "vfat"},
      {0x2011BAB0, "exfat"},   {0x5346544E, "ntfs"},  {0x65735546, "fuse"},
      {0xF2F52010, "f2fs"},    {0x2FC12FC1, "zfs"},   {0x73717368, "squashfs"},
      {0x9660, "iso9660"},     {0x858458F6, "ramfs"}, {0xFF534D42, "cifs"},
      {0xFE534D42, "smb2"},    {0x01021997, "9p"},    {0x9FA0, "proc"},
      {0x62656572, "sysfs"},   {0x00C36400, "ceph"},  {0xCA451A4E, "bcachefs"},
  };
  for (const auto& n : names)
    if (n.Magic == magic) return n.Name;
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(magic));
  return hex;
}

} // namespace

std::string QPosixSystem::FileSystemName(const std::string& path) {
  struct stat st {};
  struct statfs fs {};
  if (stat(path.c_str(), &st) != 0 || statfs(path.c_str(), &fs) != 0) return std::string();
  std::string name = MountedType(st.st_dev);
  return name.empty() ? MagicName(uint64_t(fs.f_type)) : name;
}

} // namespace lumivale
