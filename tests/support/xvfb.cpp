#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace lumivale::testing {

std::string StartXvfb(const std::string& screen, int& pid) {
  pid = -1;
  int fds[2];
  if (pipe(fds) != 0) return std::string();
  std::string fd = std::to_string(fds[1]);
  // The server goes with this process, also when a test crashes, and holds
  // none of its output: a server left over would keep the test runner
  // waiting for the end of that output.
  std::vector<std::string> args{"setpriv", "--pdeathsig", "TERM", "Xvfb", "-displayfd",
                                fd,        "-screen",     "0",    screen, "-nolisten",
                                "tcp",     "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Xvfb's own chatter stays out of the test output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int rc = posix_spawnp(&child, "setpriv", &actions, nullptr, argv.data(), environ);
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

} // namespace lumivale::testing
