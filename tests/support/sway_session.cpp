/*
 * Runs a headless sway of its own for tests and gives access to it through swaymsg, grim and
 * wtype. Start makes a private runtime folder, launches the compositor and waits until it answers,
 * then HoldKeyboard keeps a virtual keyboard attached. The two socket paths found on the way are
 * what messages, screenshots and client programs use, so those need a successful Start first. Stop
 * ends both processes, deletes the folder and clears the paths; Start and the destructor call it
 * too.
 */
#include "support/sway_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace lumivale::testing {

namespace {

namespace fs = std::filesystem;

// The user sway runs as when the tests run as root.
constexpr uid_t Nobody = 65534;

// This process's environment with the variables of Set given their values
// and those of Drop removed.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& drop) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // The test includes the equals sign, so a longer name with the same beginning is kept.
    // Inherited values are left out rather than followed by the new one, as a lookup may stop at
    // the first entry.
    for (const std::string& s : set) replaced = replaced || s.rfind(name + "=", 0) == 0;
    for (const std::string& d : drop) replaced = replaced || d == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// The pointers lead into the strings of words, which must stay alive and unchanged until the
// spawn. The closing null is how the spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

// Runs Args with Env, its standard output into Out (when given); the exit
// status, -1 when it could not run.
int RunWith(std::vector<std::string> args, std::vector<std::string> env, std::string* out) {
  int fds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the new program; the copy made as its standard
  // output does not inherit that flag.
  if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    // Without this the parent would itself hold a writing end and the read loop would never see
    // the end of the output.
    close(fds[1]);
    if (rc == 0) {
      char buf[65536];
      // Reads to the end before waiting: a child with more output than the pipe holds would
      // otherwise block while the parent waits for it.
      for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out->append(buf, size_t(n));
    }
    close(fds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

uint32_t QScreenshot::Pixel(int32_t x, int32_t y) const {
  // A point outside the picture reads as black, so callers cannot tell the two apart.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
  const uint8_t* p = Rgb.data() + (size_t(y) * size_t(Width) + size_t(x)) * 3;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

QSwaySession::~QSwaySession() {
  Stop();
}

bool QSwaySession::Start(int32_t width, int32_t height, const std::string& extra) {
  Stop();
  FFailure.clear();
  // mkdtemp replaces the X's in place, so this has to be an array that can be written to.
  char folder[] = "/tmp/lumivale-sway-XXXXXX";
  if (!mkdtemp(folder)) {
    FFailure = "no runtime folder";
    return false;
  }
  FRuntime = folder;
  const bool root = geteuid() == 0;
  // The runtime folder is the compositor's own, as a session's is.
  if (root && chown(folder, Nobody, Nobody) != 0) {
    FFailure = "cannot hand the runtime folder to nobody";
    return false;
  }
  chmod(folder, 0700);
  const std::string config = FRuntime + "/config";
  std::ofstream(config) << "output HEADLESS-1 resolution " << width << "x" << height
                        << " position 0 0\n"
                        // Windows cover their tiles whole, without frames.
                        << "default_border none\ndefault_floating_border none\n"
                        << "xwayland disable\n"
                        << extra << "\n";
  // The compositor goes with this process, also when a test crashes.
  std::vector<std::string> args{"setpriv", "--pdeathsig", "TERM"};
  // These options have to stand before env, since setpriv takes the first word that is not an
  // option as the program to run.
  if (root)
    for (const char* a : {"--reuid=65534", "--regid=65534", "--clear-groups"}) args.push_back(a);
  // env -i drops the inherited variables, so a desktop session around the tests does not reach
  // sway. setpriv and env each replace themselves with the next program, so the pid spawned below
  // ends up as sway's own.
  for (const char* a : {"env", "-i", "PATH=/usr/bin:/bin", "WLR_BACKENDS=headless",
                        "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"})
    args.push_back(a);
  args.push_back("HOME=" + FRuntime);
  args.push_back("XDG_RUNTIME_DIR=" + FRuntime);
  for (const char* a : {"sway", "-c"}) args.push_back(a);
  args.push_back(config);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = FRuntime + "/sway.log";
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = Pointers(args);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    FFailure = "sway could not be started: install it with tools/setup.sh";
    return false;
  }
  FPid = pid;
  // Counts the output named in the config; AddOutput derives the names of further ones from it.
  FOutputs = 1;
  // The sockets appear once it accepts clients; it answers once its output
  // is up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
      // The child has been reaped, so its pid is forgotten before Stop could signal it. Stop is
      // not called here, which leaves the log in place until the next Start or the object's end.
      FPid = -1;
      FFailure = "sway ended at once (see its log)";
      return false;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FRuntime, ec)) {
      const std::string name = entry.path().filename().string();
      // A lock file lies beside the socket, as wayland-1.lock does beside wayland-1, and must not
      // be taken for it.
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
        FSocket = entry.path().string();
      if (name.rfind("sway-ipc.", 0) == 0) FIpc = entry.path().string();
    }
    std::string outputs;
    if (!FSocket.empty() && !FIpc.empty() && Message({"-t", "get_outputs"}, &outputs) == 0 &&
        outputs.find("HEADLESS-1") != std::string::npos)
      return HoldKeyboard();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FFailure = "sway did not answer";
  // Stop leaves FFailure alone, so the reason set before it is still there for the caller.
  Stop();
  return false;
}

bool QSwaySession::HoldKeyboard() {
  // It types one key a day later; it is stopped long before, or goes with
  // this process.
  std::vector<std::string> args{"setpriv", "--pdeathsig", "TERM", "wtype",
                                "-s",      "86400000",    "-k",   "Shift_L"};
  // WAYLAND_DISPLAY holds the socket's full path, which clients use as it is, without looking in
  // XDG_RUNTIME_DIR.
  std::vector<std::string> env = EnvironmentWith({"WAYLAND_DISPLAY=" + FSocket}, {"DISPLAY"});
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
    FFailure = "wtype could not be started: install it with tools/setup.sh";
    Stop();
    return false;
  }
  // Kept for Stop: the virtual keyboard lasts only as long as the wtype process that made it.
  FKeyboard = pid;
  // The keyboard is there once the compositor lists it.
  for (int i = 0; i < 100; ++i) {
    std::string seats;
    if (Message({"-t", "get_seats"}, &seats) == 0 &&
        seats.find("\"keyboard\"") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FFailure = "the compositor shows no keyboard";
  Stop();
  return false;
}

// Can be called at any time, also twice. The checks for a positive pid matter, as kill with -1
// would signal all processes it may reach. The keyboard goes before the compositor it is connected
// to, and each waitpid blocks until its process has ended.
void QSwaySession::Stop() {
  if (FKeyboard > 0) {
    kill(FKeyboard, SIGTERM);
    waitpid(FKeyboard, nullptr, 0);
  }
  FKeyboard = -1;
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  FPid = -1;
  if (!FRuntime.empty()) {
    std::error_code ec;
    fs::remove_all(FRuntime, ec);
  }
  FRuntime.clear();
  FSocket.clear();
  FIpc.clear();
}

int QSwaySession::Message(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv{"swaymsg"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Takes swaymsg's replies when the caller wants none, which keeps them out of the tests' own
  // output. A string passed as out is appended to, not replaced.
  std::string ignored;
  return RunWith(argv, EnvironmentWith({"SWAYSOCK=" + FIpc}, {}), out ? out : &ignored);
}

std::string QSwaySession::AddOutput(int32_t width, int32_t height, int32_t x) {
  if (Message({"create_output"}) != 0) return std::string();
  // Counted up once sway has made the output, so the number stays in step with sway's even when
  // setting the resolution fails: the first call gives HEADLESS-2.
  const std::string name = "HEADLESS-" + std::to_string(++FOutputs);
  if (Message({"output", name, "resolution", std::to_string(width) + "x" + std::to_string(height),
               "position", std::to_string(x), "0"}) != 0)
    return std::string();
  return name;
}

bool QSwaySession::Screenshot(QScreenshot& shot, const std::string& output) {
  std::vector<std::string> args{"grim", "-t", "ppm"};
  if (!output.empty()) args.insert(args.end(), {"-o", output});
  args.push_back("-");
  std::string ppm;
  if (RunWith(args, EnvironmentWith({"WAYLAND_DISPLAY=" + FSocket}, {"DISPLAY"}), &ppm) != 0)
    return false;
  // P6, width, height, maximum value, one white space, then the pixels.
  size_t at = 0;
  // Gives the next word of the header and leaves at on the white space behind it.
  auto word = [&] {
    while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    size_t start = at;
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    return ppm.substr(start, at - start);
  };
  if (word() != "P6") return false;
  shot.Width = std::atoi(word().c_str());
  shot.Height = std::atoi(word().c_str());
  if (word() != "255" || shot.Width <= 0 || shot.Height <= 0) return false;
  // Exactly one byte is skipped here. Skipping all white space could swallow pixels, as a channel
  // of 10 or 32 looks like a line feed or a space.
  ++at;
  const size_t bytes = size_t(shot.Width) * size_t(shot.Height) * 3;
  // Output cut short is refused, but Width and Height have been overwritten by then, so shot is of
  // use only after true.
  if (ppm.size() < at + bytes) return false;
  shot.Rgb.assign(ppm.begin() + std::ptrdiff_t(at), ppm.begin() + std::ptrdiff_t(at + bytes));
  return true;
}

int QSwaySession::Run(const std::vector<std::string>& args) {
  return RunWith(args, EnvironmentWith({"WAYLAND_DISPLAY=" + FSocket}, {"DISPLAY"}), nullptr);
}

// Changes this process's own environment, for programs started from it later. The session must
// have started, or the exported path is empty.
void ExportSession(const QSwaySession& session) {
  setenv("WAYLAND_DISPLAY", session.Socket().c_str(), 1);
  unsetenv("DISPLAY");
}

} // namespace lumivale::testing
