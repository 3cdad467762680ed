// The window service: the screen and the cursor, windows, and the messages
// between them. The program calls it through the short forms of
// platform/window.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/types.h"

namespace lumivale {

// One display of the desktop, as the show covers it.
struct QMonitorInfo {
  // Where it sits on the desktop, in screen coordinates (those of the
  // cursor and of top-level windows); its size is the monitor's own pixels
  // (a scaled display gives its physical resolution). On Windows the
  // primary's top-left corner is (0, 0) and others may lie left of or above
  // it, at negative coordinates; an X11 screen counts from its own top-left
  // corner, wherever the primary lies on it.
  QRect Bounds;
  bool Primary = false;
  // Pixels per inch as the system scales for it: 96 is 100 %.
  uint32_t Dpi = 96;
  // The host's name for it, for messages and tests ("DP-1", "\\.\DISPLAY2").
  std::string Name;
  bool operator==(const QMonitorInfo&) const = default;
};

class QWindowService {
public:
  virtual ~QWindowService() = default;

  // --- screen and cursor ---
  // The primary display and the rectangle spanning all displays, in screen
  // coordinates. Empty rectangles when there is no display.
  virtual QRect PrimaryMonitorRect() = 0;
  virtual QRect DesktopRect() = 0;
  // Every display, the primary first; empty when there is no display. By
  // default the primary display alone (PrimaryMonitorRect), for hosts that
  // know of no other.
  virtual std::vector<QMonitorInfo> Monitors();
  // The cursor position in screen coordinates; false when unknown.
  virtual bool GetCursorPos(QPoint& position) = 0;
  // Moves the cursor, clamped onto the screen.
  virtual bool SetCursorPos(int32_t x, int32_t y) = 0;
  // Adds 1 (Show) or -1 to the show counter and returns the new count; the
  // cursor is visible while the count is 0 or more.
  virtual int32_t ShowCursor(bool show) = 0;

  // --- windows ---
  // Window classes name the procedure that handles their windows' messages.
  virtual bool RegisterWindowClass(const std::string& className, QWindowProc proc) = 0;
  virtual bool UnregisterWindowClass(const std::string& className) = 0;
  // Creates a window of a registered class: a top-level window, or with
  // WS_CHILD a child at (Left, Top) inside Parent, which may belong to
  // another program. 0 on failure (unknown class, no parent for a child,
  // a parent that does not exist).
  virtual QWindowId CreateWindow(const std::string& className, const std::string& caption,
                                 uint32_t style, const QRect& rect, QWindowId parent) = 0;
  // Sends WM_DESTROY to the window's procedure and removes it.
  virtual bool DestroyWindow(QWindowId window) = 0;
  virtual bool IsWindow(QWindowId window) = 0;
  // The default handling of a message: WM_CLOSE destroys the window,
  // WM_PAINT validates it, WM_SYSCOMMAND with SC_CLOSE posts WM_CLOSE;
  // everything else gives 0.
  virtual intptr_t DefWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);
  // Marks the window painted: no WM_PAINT is due until it is invalidated.
  virtual bool ValidateWindow(QWindowId window) = 0;
  // Queues a WM_PAINT for the window.
  virtual bool InvalidateWindow(QWindowId window) = 0;
  // The window's outer rectangle in screen coordinates; works for windows of
  // other programs. False when the window does not exist.
  virtual bool GetWindowRect(QWindowId window, QRect& rect) = 0;
  // The client area, (0, 0, width, height).
  virtual bool GetClientRect(QWindowId window, QRect& rect) = 0;
  // Places a top-level window (screen coordinates) or a child (parent's).
  virtual bool SetWindowBounds(QWindowId window, const QRect& rect) = 0;
  virtual bool SetWindowCaption(QWindowId window, const std::string& caption) = 0;
  virtual std::string WindowCaption(QWindowId window) = 0;
  virtual bool SetWindowState(QWindowId window, QWindowState state) = 0;
  virtual QWindowState WindowState(QWindowId window) = 0;
  // Shows or hides a window; showing it queues a WM_PAINT.
  virtual bool ShowWindow(QWindowId window, bool visible) = 0;
  virtual bool IsWindowVisible(QWindowId window) = 0;
  // Makes a top-level window borderless, always on top, in the normal state,
  // shown, and exactly the size of the primary display at its top-left
  // corner. SetWindowBounds ends the mode.
  virtual bool SetFullScreen(QWindowId window) = 0;
  // The same over the monitor whose Bounds are Monitor (one of Monitors()),
  // at its top-left corner and exactly its size. False when no monitor has
  // those bounds. Only a window over the primary takes the foreground and
  // the keyboard; one over another monitor is shown without them, so that
  // keys keep going to the window on the primary. By default only the
  // primary's bounds are known, and they go to SetFullScreen. When the set
  // of monitors changes while windows are up, a backend that can tell posts
  // WM_DISPLAYCHANGE to each of its top-level windows (not to a window that
  // another program handed over, whose owner follows the monitors itself).
  virtual bool SetFullScreenOn(QWindowId window, const QRect& monitor);
  // The window the user works with (0 when none) and the desktop itself.
  virtual QWindowId GetForegroundWindow() = 0;
  virtual QWindowId GetDesktopWindow() = 0;
  // The application's title (task bar entry, message box captions); by
  // default it is only remembered.
  virtual void SetApplicationTitle(const std::string& title);
  virtual std::string ApplicationTitle();

  // --- messages ---
  // Queues a message for a window of this program; false when the window
  // does not exist.
  virtual bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) = 0;
  // Queues WM_QUIT with ExitCode; it is taken after every other posted message.
  virtual void PostQuitMessage(int32_t exitCode) = 0;
  // Takes the next pending message (posted messages first, then input, then
  // WM_PAINT of windows that need painting); false when none is pending.
  virtual bool PeekMessage(QMessage& message) = 0;
  // Takes the next message, waiting for one; false when it is WM_QUIT.
  virtual bool GetMessage(QMessage& message) = 0;
  // Waits until a message (posted, input, a paint) or a close request of
  // the system is at hand, or TimeoutMs has passed. True in the first case,
  // without taking it: the message stays for PeekMessage, the request for
  // TakeCloseRequest. False when the time passed. The show waits this way
  // between frames and in its pause, so that a stop never waits out a
  // sleep. By default only close requests end the wait early (a host without
  // windows has nothing else); a backend with windows wakes for their
  // messages as well.
  virtual bool WaitForMessage(uint32_t timeoutMs);
  // Calls the procedure of the message's window; 0 when it has none.
  virtual intptr_t DispatchMessage(const QMessage& message) = 0;
  // Calls the window's procedure at once.
  virtual intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) = 0;

private:
  std::string FTitle;
};

// The installed window service.
inline QWindowService& WindowService() {
  return *Host().Windows;
}

} // namespace lumivale
