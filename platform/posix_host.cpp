/*
 * Serves the host interface on Linux for a program without a display: clocks, paths, settings and
 * resource figures come from system calls and /proc, while window and painting calls report
 * failure or empty results. Callers reach it through Host(), which falls back to one static
 * QPosixHost unless another host is installed, for good by SetHost or for a scope by QUseHost.
 * With no window queue, the message calls carry just the quit request, held in FQuit and
 * FQuitCode. Instance markers are file locks, so they last while the creator's descriptor stays
 * open.
 */
#include "platform/host.h"

#include <fcntl.h>
#include <spawn.h>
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
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/profile.h"

extern char** environ;

namespace lumivale {

namespace {
// Built on first use, so Host() also works while other static objects are still being constructed.
QPosixHost& PosixHost() {
  static QPosixHost host;
  return host;
}
// Not owned: an installed host must outlive its time here. Null selects the static POSIX host.
QHost* current = nullptr;
} // namespace

QHost& Host() {
  return current ? *current : PosixHost();
}
void SetHost(QHost* host) {
  current = host;
}

// Saves the raw pointer, null included, so leaving the scope also restores the fallback. Nested
// uses must end in reverse order, or an outer host is put back too early.
QUseHost::QUseHost(QHost& host) : FPrevious(current) {
  current = &host;
}
QUseHost::~QUseHost() {
  current = FPrevious;
}

uint32_t QPosixHost::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is made in 64 bits and cut afterwards, so the count wraps at 2^32 ms, about 49.7 days.
  // Unsigned differences survive the wrap: from 4294967290 to 10 is 16 ms.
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
  // Adding the zone offset turns UTC seconds into local ones. At 11:00 UTC on 1970-01-02, one hour
  // east, 126000 + 3600 = 129600 seconds, or 1.5 days, which gives 25570.5.
  double localSecs = double(secs) + double(local.tm_gmtoff) + double(ts.tv_nsec) / 1e9;
  return 25569.0 + localSecs / 86400.0; // 25569 = days from 1899-12-30 to 1970-01-01
}

void QPosixHost::Sleep(uint32_t milliseconds) {
  // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec req{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early and leaves the unslept rest in req, so the loop goes on with
  // that rest instead of starting over.
  while (nanosleep(&req, &req) == -1 && errno == EINTR) {
  }
}

std::string QPosixHost::ProgramPath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

bool QPosixHost::ShortPathName(const std::string& path, std::string& shortPath) {
  // POSIX paths have no short form; the path itself serves, provided it
  // names something that exists, as the classic call requires.
  struct stat st {};
  // On failure shortPath keeps what the caller had in it.
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  shortPath = path;
  return true;
}

std::string QPosixHost::CommandLine() {
  // The arguments after the program path, joined by single spaces. The path
  // itself is left out: it always holds '/', which the switch parser would
  // otherwise take for the switch.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string cur;
  // Each argument ends in a zero byte: "prog\0/s\0a b\0" comes back as "/s a b". Blanks inside an
  // argument can then no longer be told from the joins.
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

bool QPosixHost::ReadSystemString(const std::string& key, const std::string& name,
                                  std::string& value) {
  const char* env = std::getenv("LUMIVALE_SYSTEM_SETTINGS");
  // A variable that is set but empty counts as unset.
  std::string file = env && *env ? env : "/etc/lumivale/system.ini";
  // A marker that no real value holds tells a missing entry from an empty one.
  static const std::string missing = std::string("\x01missing\x01");
  // The marker has no trailing blanks, so the reader's trimming of the default leaves it whole for
  // the comparison below.
  std::string v = ProfileReadString(key, name, missing, file, 4096);
  if (v == missing) return false;
  value = v;
  return true;
}

namespace {
// Open and Create both build the name here and so meet at the same file. The user id keeps users
// apart in a shared folder: user 1000 and name "main" give "/tmp/lumivale-1000-main.lock".
std::string MarkerPath(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  return folder + "/lumivale-" + std::to_string(getuid()) + "-" + name + ".lock";
}
} // namespace

uintptr_t QPosixHost::OpenInstanceMarker(const std::string& name) {
  // A marker exists while some process holds the lock of its file.
  int fd = open(MarkerPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // Getting the lock proves that nobody holds it and the file is merely left over; only
  // EWOULDBLOCK counts as a marker in use. flock locks belong to the open file, so a marker made
  // by this same process is found too.
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) {
    flock(fd, LOCK_UN);
    close(fd);
    return 0;
  }
  // Descriptor 0 is valid but 0 means no marker, hence the shift by one that CloseInstanceMarker
  // undoes. This handle holds no lock itself.
  return uintptr_t(fd) + 1;
}

uintptr_t QPosixHost::CreateInstanceMarker(const std::string& name) {
  // A leftover file is reused, since the lock and not the file is the marker. O_CLOEXEC keeps the
  // descriptor out of started programs, which could otherwise hold the lock after this one ends.
  int fd = open(MarkerPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return 0;
  }
  return uintptr_t(fd) + 1;
}

void QPosixHost::CloseInstanceMarker(uintptr_t marker) {
  if (marker == 0) return;
  // Closing a handle from Create drops the lock and ends the marker; closing one from Open leaves
  // the other holder's lock alone.
  close(int(marker - 1));
}

bool QPosixHost::OpenAddress(const std::string& address) {
  // Started without a shell, so nothing in the address is interpreted.
  pid_t pid = 0;
  std::string prog = "xdg-open";
  std::vector<char*> argv{prog.data(), const_cast<char*>(address.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
  // xdg-open hands the address over and returns; reap it so no zombie stays.
  int status = 0;
  waitpid(pid, &status, 0);
  // A handler that was ended by a signal or returned a nonzero code counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool QPosixHost::SetSystemScreenSaver(const std::string&) {
  return false;
}
bool QPosixHost::SetScreenSaverActive(bool) {
  return false;
}

int32_t QPosixHost::ShowModal(QDialog& dialog) {
  // No display: say what the dialog would have shown and end it as closed.
  std::fprintf(stderr, "%s\n", dialog.Caption.c_str());
  for (const QControl& c : dialog.Controls)
    if (c.Visible && c.Kind == QControlKind::Label && !c.Caption.empty())
      std::fprintf(stderr, "  %s\n", c.Caption.c_str());
  std::fflush(stderr);
  return mrClosed;
}

void QPosixHost::MessageBeep(QIconKind) {}

QSize QPosixHost::TextExtent(const QFont& font, const std::string& text) {
  // Without a display there is no font; a fixed cell keeps layouts sane.
  int32_t h = font.Height < 0 ? -font.Height + 2 : font.Height;
  if (h <= 0) h = 13;
  int32_t w = (h * 6 + 6) / 13;
  return QSize{int32_t(text.size()) * w, h};
}

QRect QPosixHost::PrimaryMonitorRect() {
  return QRect{};
}
QRect QPosixHost::DesktopRect() {
  return QRect{};
}
bool QPosixHost::GetCursorPos(QPoint&) {
  return false;
}
bool QPosixHost::SetCursorPos(int32_t, int32_t) {
  return false;
}
int32_t QPosixHost::ShowCursor(bool show) {
  // The count is kept even without a cursor, so paired show and hide calls cancel out.
  return FCursorCount += show ? 1 : -1;
}

bool QPosixHost::RegisterWindowClass(const std::string&, QWindowProc) {
  return false;
}
bool QPosixHost::UnregisterWindowClass(const std::string&) {
  return false;
}
QWindowId QPosixHost::CreateWindow(const std::string&, const std::string&, uint32_t, const QRect&,
                                   QWindowId) {
  return 0;
}
bool QPosixHost::DestroyWindow(QWindowId) {
  return false;
}
bool QPosixHost::IsWindow(QWindowId) {
  return false;
}
intptr_t QPosixHost::DefWindowProc(QWindowId, uint32_t, uintptr_t, intptr_t) {
  return 0;
}
bool QPosixHost::GetWindowRect(QWindowId, QRect&) {
  return false;
}
bool QPosixHost::GetClientRect(QWindowId, QRect&) {
  return false;
}
bool QPosixHost::SetWindowBounds(QWindowId, const QRect&) {
  return false;
}
bool QPosixHost::SetWindowCaption(QWindowId, const std::string&) {
  return false;
}
std::string QPosixHost::WindowCaption(QWindowId) {
  return std::string();
}
bool QPosixHost::SetWindowState(QWindowId, QWindowState) {
  return false;
}
QWindowState QPosixHost::WindowState(QWindowId) {
  return QWindowState::Normal;
}
bool QPosixHost::ShowWindow(QWindowId, bool) {
  return false;
}
bool QPosixHost::IsWindowVisible(QWindowId) {
  return false;
}
bool QPosixHost::SetFullScreen(QWindowId) {
  return false;
}
bool QPosixHost::InvalidateWindow(QWindowId) {
  return false;
}
QWindowId QPosixHost::GetForegroundWindow() {
  return 0;
}
QWindowId QPosixHost::GetDesktopWindow() {
  return 0;
}
void QPosixHost::SetApplicationTitle(const std::string& title) {
  FTitle = title;
}
std::string QPosixHost::ApplicationTitle() {
  return FTitle;
}

bool QPosixHost::PostMessage(QWindowId, uint32_t, uintptr_t, intptr_t) {
  return false;
}
void QPosixHost::PostQuitMessage(int32_t exitCode) {
  // One flag and not a queue: a second request before the first is taken just replaces the exit
  // code.
  FQuit = true;
  FQuitCode = exitCode;
}
bool QPosixHost::PeekMessage(QMessage& message) {
  if (!FQuit) return false;
  // Cleared on delivery, so one request yields one WM_QUIT.
  FQuit = false;
  message = QMessage{0, WM_QUIT, uintptr_t(FQuitCode), 0};
  return true;
}
bool QPosixHost::GetMessage(QMessage& message) {
  // Without windows the only message that can come is the quit message;
  // waiting for anything else would wait forever, so the loop ends at once.
  message = QMessage{0, WM_QUIT, uintptr_t(FQuitCode), 0};
  FQuit = false;
  return false;
}
intptr_t QPosixHost::DispatchMessage(const QMessage&) {
  return 0;
}
intptr_t QPosixHost::SendMessage(QWindowId, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

int32_t QPosixHost::DrawToWindow(QWindowId, const QDibDraw&, const QDrawChanges*) {
  return 0;
}
bool QPosixHost::ReadWindowPixels(QWindowId, const QRect&, QPixelTarget&) {
  return false;
}
bool QPosixHost::IsPaletteDisplay() {
  return false;
}
uint32_t QPosixHost::SystemPalette(QPaletteEntry (&)[256]) {
  return 0;
}
uint32_t QPosixHost::RealizeWindowPalette(QWindowId, const QLogPalette&) {
  return 0;
}

void QPosixHost::FatalMessageBox(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

bool QPosixHost::MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                              uint64_t& freeSwap) {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return false;
  // sysinfo counts in units of mem_unit bytes. Widening first avoids overflow where long has 32
  // bits: 2097152 units of 4096 bytes are 8589934592 bytes.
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
  // f_bavail leaves out blocks reserved for privileged users, so this can be less than all the
  // free space. Both counts are in f_frsize units.
  available = uint64_t(vs.f_bavail) * vs.f_frsize;
  return true;
}

std::string QPosixHost::FileSystemName(const std::string& path) {
  char resolved[PATH_MAX];
  // Links are resolved first because mount points are compared with the real path. A path that
  // does not exist gives an empty type.
  if (!realpath(path.c_str(), resolved)) return std::string();
  std::string target = resolved;
  std::ifstream mounts("/proc/self/mounts");
  std::string line, best, bestType;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    if (!(fields >> device >> mountPoint >> type)) continue;
    // The '/' after the prefix keeps "/home" from claiming "/homes/a".
    bool inside = target == mountPoint || mountPoint == "/" ||
                  (target.compare(0, mountPoint.size(), mountPoint) == 0 &&
                   target.size() > mountPoint.size() && target[mountPoint.size()] == '/');
    // The longest mount point wins, so "/home" beats "/" for "/home/a". On equal length the later
    // entry wins, as a later mount covers an earlier one at the same place.
    if (inside && mountPoint.size() >= best.size()) {
      best = mountPoint;
      bestType = type;
    }
  }
  return bestType;
}

} // namespace lumivale
