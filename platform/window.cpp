/*
 * Runs the application's message loop over the window service and gives default bodies to some
 * service methods. Each message taken from the queue goes to the filter first and is dispatched
 * only if left unhandled; WM_QUIT instead sets the shared terminated flag and exit code. These
 * globals have no lock, so the loop belongs on one thread. ApplicationReset must precede a second
 * run, because RunMessageLoop returns at once while the flag is set.
 */
#include "platform/window.h"

#include <cstdio>
#include <utility>

#include "platform/clock.h"
#include "platform/system.h"

namespace lumivale {

namespace {
QMessageFilter messageFilter;
std::function<void()> loopPoll;
bool terminated = false;
int32_t exitCode = 0;

// Passes one message through the filter and, unless it was handled, on to
// its window. Returns false for WM_QUIT, which is never dispatched.
bool HandleMessage(QMessage& message) {
  if (message.Message == WM_QUIT) {
    terminated = true;
    exitCode = int32_t(message.WParam);
    return false;
  }
  bool handled = false;
  if (messageFilter) messageFilter(message, handled);
  if (!handled) DispatchMessage(message);
  return true;
}
} // namespace

void SetMessageFilter(QMessageFilter filter) {
  messageFilter = std::move(filter);
}

void SetLoopPoll(std::function<void()> poll) {
  loopPoll = std::move(poll);
}

void RunLoopPoll() {
  if (loopPoll) loopPoll();
}

bool ProcessMessages() {
  RunLoopPoll();
  QMessage message;
  bool alive = true;
  // The queue is emptied even after a WM_QUIT, so alive remembers that one was seen.
  while (PeekMessage(message))
    if (!HandleMessage(message)) alive = false;
  return alive;
}

int32_t RunMessageLoop() {
  QMessage message;
  // A ProcessMessages call inside a dispatched handler may take the WM_QUIT; this test then ends
  // the outer loop with the exit code stored there.
  while (!terminated) {
    if (!GetMessage(message)) { // runs the loop poll first
      terminated = true;
      exitCode = int32_t(message.WParam);
      break;
    }
    HandleMessage(message);
  }
  return exitCode;
}

intptr_t QWindowService::DefWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                                       intptr_t) {
  switch (message) {
  case WM_CLOSE:
    DestroyWindow(window);
    break;
  case WM_PAINT:
    // An area left invalid would bring WM_PAINT again and again.
    ValidateWindow(window);
    break;
  case WM_SYSCOMMAND:
    if (wParam == SC_CLOSE) PostMessage(window, WM_CLOSE, 0, 0);
    break;
  default:
    break;
  }
  return 0;
}

std::vector<QMonitorInfo> QWindowService::Monitors() {
  const QRect primary = PrimaryMonitorRect();
  if (RectWidth(primary) <= 0 || RectHeight(primary) <= 0) return {};
  QMonitorInfo m;
  m.Bounds = primary;
  m.Primary = true;
  return {m};
}

bool QWindowService::SetFullScreenOn(QWindowId window, const QRect& monitor) {
  return monitor == PrimaryMonitorRect() && SetFullScreen(window);
}

bool QWindowService::WaitForMessage(uint32_t timeoutMs) {
  return SystemService().WaitCloseRequest(timeoutMs);
}

void QSystemService::ShowProgramText(const std::string&, const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

bool QSystemService::WaitCloseRequest(uint32_t timeoutMs) {
  // With no event to wait on, this default sleeps the full timeout and reports no request.
  ClockService().Sleep(timeoutMs);
  return false;
}

void QWindowService::SetApplicationTitle(const std::string& title) {
  FTitle = title;
}

std::string QWindowService::ApplicationTitle() {
  return FTitle;
}

bool ApplicationTerminated() {
  return terminated;
}

void ApplicationTerminate() {
  // Only queues the quit: terminated stays false until the loop reads the message.
  PostQuitMessage(0);
}

void ApplicationReset() {
  terminated = false;
  exitCode = 0;
}

} // namespace lumivale
