// Termination signals as close requests. SIGTERM, SIGINT and SIGHUP only
// raise a flag; the program's loop poll takes the flag and turns it into a
// WM_CLOSE of the main window, so a running show stops, the settings are
// saved and the program ends normally.
#include "platform/posix/posix_system.h"

#include <signal.h>

namespace lumivale {

namespace {

volatile sig_atomic_t closeRequested = 0;
constexpr int closeSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous[3];
struct sigaction chained; // the SIGTERM handler found at installation
bool installed = false;

void OnCloseSignal(int sig, siginfo_t* info, void* context) {
  closeRequested = 1;
  // A backend that sleeps in its own event wait learns of the request through
  // its SIGTERM handler; calling it for every close signal wakes it.
  if (chained.sa_flags & SA_SIGINFO) {
    if (chained.sa_sigaction) chained.sa_sigaction(sig, info, context);
  } else if (chained.sa_handler != SIG_DFL && chained.sa_handler != SIG_IGN) {
    chained.sa_handler(sig);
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
  // The handler to chain is known before any signal can reach ours.
  sigaction(SIGTERM, nullptr, &chained);
  for (int i = 0; i < 3; ++i) sigaction(closeSignals[i], &sa, &previous[i]);
  installed = true;
}

void QPosixSystem::RemoveCloseRequests() {
  if (!installed) return;
  for (int i = 0; i < 3; ++i) sigaction(closeSignals[i], &previous[i], nullptr);
  chained = {};
  installed = false;
}

bool QPosixSystem::TakeCloseRequest() {
  if (!closeRequested) return false;
  closeRequested = 0;
  return true;
}

} // namespace lumivale
