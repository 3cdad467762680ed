// Windows and the message loop, as the program calls them. The short forms
// forward to the installed window service; the application loop (message filter,
// ProcessMessages, RunMessageLoop) is built here on top of them, the same
// for every backend.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"
#include "platform/windowing.h"

namespace lumivale {

// Installs the application's message filter (an empty filter removes it).
void SetMessageFilter(QMessageFilter filter);

// Installs the loop poll (an empty one removes it): called each time the
// application loop, ProcessMessages or GetMessage is about to look for
// messages. The program body turns requests that come from outside the window
// system (termination signals) into messages there, on the loop's thread.
void SetLoopPoll(std::function<void()> poll);
// Runs the loop poll, if one is installed.
void RunLoopPoll();

// Processes all pending messages: each goes through the message filter and,
// unless the filter handled it, to its window's procedure. Returns false
// when a WM_QUIT was among them; the application is then terminated.
bool ProcessMessages();

// The application loop: waits for messages and handles them as
// ProcessMessages does, until WM_QUIT. Returns the quit message's exit code.
int32_t RunMessageLoop();

// True once the application loop saw WM_QUIT (or Terminate was called).
bool ApplicationTerminated();
// Ends the application loop: posts WM_QUIT.
void ApplicationTerminate();
// Clears the terminated state (a fresh program run in tests).
void ApplicationReset();

// Short forms of the window service.
inline bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return WindowService().PostMessage(window, message, wParam, lParam);
}
inline void PostQuitMessage(int32_t exitCode) {
  WindowService().PostQuitMessage(exitCode);
}
inline bool GetMessage(QMessage& message) {
  RunLoopPoll();
  return WindowService().GetMessage(message);
}
inline bool PeekMessage(QMessage& message) {
  return WindowService().PeekMessage(message);
}
inline bool WaitForMessage(uint32_t timeoutMs) {
  return WindowService().WaitForMessage(timeoutMs);
}
inline intptr_t DispatchMessage(const QMessage& message) {
  return WindowService().DispatchMessage(message);
}
inline intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return WindowService().SendMessage(window, message, wParam, lParam);
}
inline intptr_t DefWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
  return WindowService().DefWindowProc(window, message, wParam, lParam);
}
inline bool GetWindowRect(QWindowId window, QRect& rect) {
  return WindowService().GetWindowRect(window, rect);
}
inline bool GetCursorPos(QPoint& position) {
  return WindowService().GetCursorPos(position);
}
inline bool SetCursorPos(int32_t x, int32_t y) {
  return WindowService().SetCursorPos(x, y);
}
inline int32_t ShowCursor(bool show) {
  return WindowService().ShowCursor(show);
}
inline int32_t ScreenWidth() {
  return RectWidth(WindowService().PrimaryMonitorRect());
}
inline int32_t ScreenHeight() {
  return RectHeight(WindowService().PrimaryMonitorRect());
}
// The primary display's centre, and its bottom-right pixel (where a show
// parks the cursor: inside the primary, not on the edge of a monitor
// beside it).
inline QPoint PrimaryCentre() {
  const QRect r = WindowService().PrimaryMonitorRect();
  return QPoint{r.Left + RectWidth(r) / 2, r.Top + RectHeight(r) / 2};
}
inline QPoint PrimaryCorner() {
  const QRect r = WindowService().PrimaryMonitorRect();
  return QPoint{r.Right - 1, r.Bottom - 1};
}

} // namespace lumivale
