/*
 * Runs test work in separate processes. InChild forks and waits, so a limit lowered in its body,
 * for instance by LimitAddressSpace, goes away with the child. StartProgram returns at once and
 * leaves waiting for the process to its caller.
 */
#include "support/child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

extern char** environ;

namespace lumivale::testing {

int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and stream flushes inherited from the parent. Only the low eight
  // bits of the result come back: 256 reads as 0.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool LimitAddressSpace(size_t extra) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  if (!(statm >> pages)) return false;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  // statm's first number counts pages: 1000 pages of 4096 bytes and 4000 extra make 4100000. The
  // hard limit stays.
  limit.rlim_cur = pages * size_t(sysconf(_SC_PAGESIZE)) + extra;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

int StartProgram(const std::vector<std::string>& args, const QStandardStreams& streams) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  auto closed = [&](int fd) {
    return std::find(streams.Closed.begin(), streams.Closed.end(), fd) != streams.Closed.end();
  };
  for (int fd : streams.Closed) posix_spawn_file_actions_addclose(&actions, fd);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (!streams.Output.empty() && !closed(1))
    posix_spawn_file_actions_addopen(&actions, 1, streams.Output.c_str(), flags, 0644);
  if (!streams.Errors.empty() && !closed(2))
    posix_spawn_file_actions_addopen(&actions, 2, streams.Errors.c_str(), flags, 0644);
  pid_t pid = -1;
  // The error comes back as the result, and pid is then unspecified, hence the reset.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

} // namespace lumivale::testing
