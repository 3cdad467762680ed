/*
 * Runs test work in a forked child and caps a process's address space.
 */
#include "support/child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace lumivale::testing {

int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and stdio flushing inherited from the parent.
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
  // Only the soft limit moves; statm counts pages, hence the multiplication.
  limit.rlim_cur = pages * size_t(sysconf(_SC_PAGESIZE)) + extra;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace lumivale::testing
