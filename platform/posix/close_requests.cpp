// Termination signals as close requests. SIGTERM, SIGINT and SIGHUP only
// raise a flag and write a byte into a pipe; the program's loop poll takes
// the flag and turns it into a WM_CLOSE of the main window, so a running
// show stops, the settings are saved and the program ends normally. The
// pipe wakes whoever waits for a request (WaitCloseRequest, the desktop
// backend's event wait) at once. SIGPIPE is ignored meanwhile: a write
// into a pipe or socket whose reader has gone fails (EPIPE) instead of
// ending the program unsaved.
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace lumivale {

namespace {

volatile sig_atomic_t closeRequested = 0;
int wakePipe[2] = {-1, -1};
constexpr int closeSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous[3];
struct sigaction previousPipe;
struct sigaction chained; // the SIGTERM handler found at installation
bool installed = false;

void OnCloseSignal(int sig, siginfo_t* info, void* context) {
  closeRequested = 1;
  if (wakePipe[1] >= 0) {
    int saved = errno;
    ssize_t ignored = write(wakePipe[1], "c", 1);
    (void)ignored;
    errno = saved;
  }
  // A backend that sleeps in its own event wait learns of the request through
  // its SIGTERM handler; calling it for every close signal wakes it.
  if (chained.sa_flags & SA_SIGINFO) {
    if (chained.sa_sigaction) chained.sa_sigaction(sig, info, context);
  } else if (chained.sa_handler != SIG_DFL && chained.sa_handler != SIG_IGN) {
    chained.sa_handler(sig);
  }
}

// Empties the wake-up pipe (non-blocking).
void DrainWakePipe() {
  char buf[64];
  if (wakePipe[0] >= 0)
    while (read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}

} // namespace

void QPosixSystem::InstallCloseRequests() {
  if (installed) return;
  struct sigaction sa {};
  sa.sa_sigaction = OnCloseSignal;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : closeSignals) sigaddset(&sa.sa_mask, s);
  closeRequested = 0;
  // Without the pipe requests still arrive; only waits are not cut short.
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  // The handler to chain is known before any signal can reach ours.
  sigaction(SIGTERM, nullptr, &chained);
  for (int i = 0; i < 3; ++i) sigaction(closeSignals[i], &sa, &previous[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);
  installed = true;
}

void QPosixSystem::RemoveCloseRequests() {
  if (!installed) return;
  for (int i = 0; i < 3; ++i) sigaction(closeSignals[i], &previous[i], nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  chained = {};
  for (int& fd : wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  installed = false;
}

bool QPosixSystem::TakeCloseRequest() {
  if (!closeRequested) return false;
  closeRequested = 0;
  DrainWakePipe();
  return true;
}

bool QPosixSystem::WaitCloseRequest(uint32_t timeoutMs) {
  QPosixClock clock;
  const uint32_t start = clock.TickCount();
  for (;;) {
    if (closeRequested) return true;
    const uint32_t passed = clock.TickCount() - start;
    if (passed >= timeoutMs) return false;
    if (wakePipe[0] < 0) {
      // No request can come, or none can wake the wait: sleep it through.
      clock.Sleep(timeoutMs - passed);
      continue;
    }
    pollfd p{wakePipe[0], POLLIN, 0};
    // A signal ends the poll early (EINTR) or leaves its byte to be seen.
    if (poll(&p, 1, int(timeoutMs - passed)) > 0 && !closeRequested)
      DrainWakePipe(); // bytes of a request that was taken meanwhile
  }
}

int QPosixSystem::CloseRequestDescriptor() {
  return wakePipe[0];
}

} // namespace lumivale
