// Small records and constants shared by every host service: points,
// rectangles, window handles, messages and the message numbers the program
// exchanges with its windows. The numbers are those of the classic desktop
// message protocol the program was designed against, so that code which
// posts or tests a message reads the same on every backend.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace lumivale {

struct QPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const QPoint&) const = default;
};

struct QSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const QSize&) const = default;
};

// A rectangle by its edges; Right and Bottom lie just outside it.
struct QRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const QRect&) const = default;
};

// The rectangle with top-left corner (Left, Top) and the given size.
inline QRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return QRect{left, top, left + width, top + height};
}
inline int32_t RectWidth(const QRect& r) {
  return r.Right - r.Left;
}
inline int32_t RectHeight(const QRect& r) {
  return r.Bottom - r.Top;
}
// The part of R that lies inside (0, 0, Width, Height); empty (but placed
// inside) when nothing does.
inline QRect ClipRect(const QRect& r, int32_t width, int32_t height) {
  QRect c{r.Left > 0 ? r.Left : 0, r.Top > 0 ? r.Top : 0, r.Right < width ? r.Right : width,
          r.Bottom < height ? r.Bottom : height};
  if (c.Right < c.Left) c.Right = c.Left;
  if (c.Bottom < c.Top) c.Bottom = c.Top;
  return c;
}

// A window of this program or of another one (a preview parent handed over on
// the command line). 0 is "no window".
using QWindowId = uint64_t;

// Message numbers.
constexpr uint32_t WM_NULL = 0;
constexpr uint32_t WM_CREATE = 1;
constexpr uint32_t WM_DESTROY = 2;
constexpr uint32_t WM_SIZE = 5;
constexpr uint32_t WM_PAINT = 15;
constexpr uint32_t WM_CLOSE = 16;
constexpr uint32_t WM_QUIT = 18;
constexpr uint32_t WM_SHOWWINDOW = 24;
constexpr uint32_t WM_DISPLAYCHANGE = 126;
constexpr uint32_t WM_KEYDOWN = 256;
constexpr uint32_t WM_KEYUP = 257;
constexpr uint32_t WM_CHAR = 258;
constexpr uint32_t WM_SYSCOMMAND = 274;
constexpr uint32_t WM_MOUSEMOVE = 512;
constexpr uint32_t WM_LBUTTONDOWN = 513;
constexpr uint32_t WM_USER = 1024;
// Posted by the main window to itself on its first showing; starts the program.
constexpr uint32_t WM_SAVERSTART = WM_USER + 1234; // 2258

// WM_SYSCOMMAND codes.
constexpr uint32_t SC_CLOSE = 61536;
constexpr uint32_t SC_SCREENSAVE = 61760;

// Key codes carried in the wParam of WM_KEYDOWN.
constexpr uint32_t VK_BACK = 8;
constexpr uint32_t VK_TAB = 9;
constexpr uint32_t VK_RETURN = 13;
constexpr uint32_t VK_SHIFT = 16;
constexpr uint32_t VK_ESCAPE = 27;
constexpr uint32_t VK_SPACE = 32;
constexpr uint32_t VK_PRIOR = 33; // Page Up
constexpr uint32_t VK_NEXT = 34;  // Page Down
constexpr uint32_t VK_LEFT = 37;
constexpr uint32_t VK_UP = 38;
constexpr uint32_t VK_RIGHT = 39;
constexpr uint32_t VK_DOWN = 40;
// Letters and digits use their upper-case ASCII codes ('V' = 86).
// Bit 30 of the lParam of WM_KEYDOWN: the key was down already, so the
// message is the system repeating a key held down.
constexpr intptr_t KeyWasDown = intptr_t(1) << 30;

// Window styles understood by CreateWindow.
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;

// One queued message.
struct QMessage {
  QWindowId Window = 0;
  uint32_t Message = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  bool operator==(const QMessage&) const = default;
};

// The procedure that handles the messages of a window class.
using QWindowProc =
    std::function<intptr_t(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam)>;

// The application's message filter: sees every message that the application
// loop (ProcessMessages, RunMessageLoop) takes from the queue, before it is
// dispatched. Setting Handled drops the message.
using QMessageFilter = std::function<void(QMessage& message, bool& handled)>;

// Window states.
enum class QWindowState : uint8_t { Normal, Minimized, Maximized };

// The platform failed on something it was asked to do (an absurd bitmap size,
// a format it cannot convert). Callers that must not raise catch it.
class EPlatform : public std::runtime_error {
public:
  explicit EPlatform(const std::string& message) : std::runtime_error(message) {}
};

} // namespace lumivale
