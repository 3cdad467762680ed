#include "x11/x11_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/environment.h"
#include "support/fixtures.h"

extern char** environ;

namespace lumivale::testing {

std::string StartXvfb(const std::string& screen, int& pid) {
  pid = -1;
  int fds[2];
  if (pipe(fds) != 0) return std::string();
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args{"Xvfb", "-displayfd", fd,    "-screen", "0",
                                screen, "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Xvfb's own chatter stays out of the test output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int rc = posix_spawnp(&child, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::string();
  }
  pid = child;
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 15000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

void StopXvfb(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

namespace {

class QXvfbEnvironment : public ::testing::Environment {
public:
  int Pid = -1;
  QX11Host Host;
  bool Ready = false;
  std::unique_ptr<QScratchDir> Home;
  std::unique_ptr<QScopedEnvironment> Environment;

  void SetUp() override {
    // The tests' dialogs and the programs they start keep their files (the
    // dialog toolkit's preferences, any settings) in a scratch home: the
    // user's own home stays as it was.
    Home = std::make_unique<QScratchDir>();
    Environment = std::make_unique<QScopedEnvironment>();
    Environment->Set("HOME", Home->Root());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      Environment->Unset(folder);
    std::string screen = std::to_string(ScreenW) + "x" + std::to_string(ScreenH) + "x24";
    std::string display = StartXvfb(screen, Pid);
    ASSERT_FALSE(display.empty()) << "Xvfb could not be started: install it with tools/setup.sh";
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("XSCREENSAVER_WINDOW");
    ASSERT_TRUE(Host.Open(display.c_str())) << "cannot connect to Xvfb on " << display;
    SetHost(&Host);
    Ready = true;
  }

  void TearDown() override {
    SetHost(nullptr);
    Host.Close();
    StopXvfb(Pid);
    Environment.reset();
    Home.reset();
  }
};

QXvfbEnvironment* environment =
    static_cast<QXvfbEnvironment*>(::testing::AddGlobalTestEnvironment(new QXvfbEnvironment));

} // namespace

QX11Host& TestHost() {
  return environment->Host;
}

int WaitProgram(int pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QRecorder::QRecorder(const std::string& name) : ClassName(name) {
  TestHost().RegisterWindowClass(name, [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    Seen.push_back(QMessage{w, m, wp, lp});
    return DefWindowProc(w, m, wp, lp);
  });
}

QRecorder::~QRecorder() {
  // Windows left by a failed test go first, so the class can go too.
  for (QMessage m : Seen)
    if (TestHost().IsWindow(m.Window)) TestHost().DestroyWindow(m.Window);
  TestHost().UnregisterWindowClass(ClassName);
}

bool QRecorder::Saw(uint32_t message, QWindowId window) const {
  for (const QMessage& m : Seen)
    if (m.Message == message && m.Window == window) return true;
  return false;
}

QDibHeader Header24(int32_t width, int32_t height, bool topDown) {
  QDibHeader h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  return h;
}

} // namespace lumivale::testing
