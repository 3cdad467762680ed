// The host services: everything Lumivale needs from the operating system and
// the desktop goes through one QHost object. The program body (or a test
// fixture) picks the backend once with SetHost; until then a plain POSIX host
// serves the system clocks, files and diagnostics and has no display.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "platform/types.h"

namespace lumivale {

class QHost {
public:
  virtual ~QHost() = default;

  // --- time ---
  // Milliseconds since some fixed moment, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  // Wall-clock date-time in days since 1899-12-30, time of day as fraction.
  virtual double Now() = 0;
  // Suspends the caller (a virtual clock only advances).
  virtual void Sleep(uint32_t milliseconds) = 0;

  // --- program ---
  // Full path of the running program's file.
  virtual std::string ProgramPath() = 0;
  // The short form of an existing Path (on POSIX hosts the path itself);
  // false when it cannot be had, and ShortPath is then left alone.
  virtual bool ShortPathName(const std::string& path, std::string& shortPath) = 0;
  // The command line the screen-saver switch is read from: the arguments
  // after the program path, joined by single spaces.
  virtual std::string CommandLine() = 0;

  // --- system settings and services ---
  // The system-wide string setting Name under Key ("Software\Lumivale",
  // "BaseFolder"), read only. False when the key or the value is missing;
  // may raise EPlatform when the value cannot be read as a string.
  virtual bool ReadSystemString(const std::string& key, const std::string& name,
                                std::string& value) = 0;
  // Named instance markers. Open finds an existing marker (0 when there is
  // none), Create makes one (0 on failure); Close releases a handle.
  virtual uintptr_t OpenInstanceMarker(const std::string& name) = 0;
  virtual uintptr_t CreateInstanceMarker(const std::string& name) = 0;
  virtual void CloseInstanceMarker(uintptr_t marker) = 0;
  // Opens an address or document with the desktop's handler; false when it
  // could not be started.
  virtual bool OpenAddress(const std::string& address) = 0;
  // Records ProgramShortPath as the system's screen saver (the "boot"
  // section's "SCRNSAVE.EXE" entry of the classic host).
  virtual bool SetSystemScreenSaver(const std::string& programShortPath) = 0;
  // Switches the system's screen saver on or off.
  virtual bool SetScreenSaverActive(bool active) = 0;

  // --- messages to the user ---
  // A modal error box with Caption and Text; returns when it is closed.
  virtual void FatalMessageBox(const std::string& text, const std::string& caption) = 0;
  // Shows a dialog modally (see platform/dialogs.h): returns its ModalResult,
  // or mrClosed when its window was closed.
  virtual int32_t ShowModal(QDialog& dialog) = 0;
  // The sound of a message with the given icon.
  virtual void MessageBeep(QIconKind icon) = 0;
  // The size of Text on one line in Font.
  virtual QSize TextExtent(const QFont& font, const std::string& text) = 0;

  // --- screen and cursor ---
  // The primary display and the rectangle spanning all displays, in screen
  // coordinates. Empty rectangles when there is no display.
  virtual QRect PrimaryMonitorRect() = 0;
  virtual QRect DesktopRect() = 0;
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
  // WM_PAINT marks it painted; everything else gives 0.
  virtual intptr_t DefWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) = 0;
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
  // Queues a WM_PAINT for the window.
  virtual bool InvalidateWindow(QWindowId window) = 0;
  // The window the user works with (0 when none) and the desktop itself.
  virtual QWindowId GetForegroundWindow() = 0;
  virtual QWindowId GetDesktopWindow() = 0;
  // The application's title (task bar entry, message box captions).
  virtual void SetApplicationTitle(const std::string& title) = 0;
  virtual std::string ApplicationTitle() = 0;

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
  // Calls the procedure of the message's window; 0 when it has none.
  virtual intptr_t DispatchMessage(const QMessage& message) = 0;
  // Calls the window's procedure at once.
  virtual intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) = 0;

  // --- drawing ---
  // Draws a checked DIB request into the window's client area (see
  // platform/draw.h); returns the number of scan lines drawn, 0 on failure.
  // Changes, when not nullptr, lists the pixels that changed since the same
  // buffer was last drawn at the same place (see QDrawChanges).
  virtual int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                               const QDrawChanges* changes) = 0;
  // Reads Rect of what the window shows (the desktop window: the screen,
  // in screen coordinates) into Target, which has Rect's size.
  virtual bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) = 0;
  // True when the display works through a 256-colour palette.
  virtual bool IsPaletteDisplay() = 0;
  // Copies the display's system palette; the number of entries (0 on a
  // true-colour display).
  virtual uint32_t SystemPalette(QPaletteEntry (&entries)[256]) = 0;
  // Maps Palette into the system palette for the window; entries mapped.
  virtual uint32_t RealizeWindowPalette(QWindowId window, const QLogPalette& palette) = 0;

  // --- diagnostics (sizes in bytes; false when unknown) ---
  virtual bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                            uint64_t& freeSwap) = 0;
  virtual bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) = 0;
  // The type of the file system holding Path, or empty.
  virtual std::string FileSystemName(const std::string& path) = 0;
};

// The host in use; the POSIX host when none was installed.
QHost& Host();
// Installs Host (not owned); nullptr goes back to the POSIX host.
void SetHost(QHost* host);

// Installs a host for the life of the guard, then puts the previous one back.
// The program body and test fixtures select their backend this way.
class QUseHost {
public:
  explicit QUseHost(QHost& host);
  ~QUseHost();
  QUseHost(const QUseHost&) = delete;
  QUseHost& operator=(const QUseHost&) = delete;

private:
  QHost* FPrevious;
};

// The POSIX implementation of the system services, which the desktop and
// headless backends build on. It has no display: window, drawing, cursor and
// dialog services fail (0, false, empty), and a dialog ends as closed after
// its caption and texts were written to the error stream.
class QPosixHost : public QHost {
public:
  uint32_t TickCount() override;
  double Now() override;
  void Sleep(uint32_t milliseconds) override;
  std::string ProgramPath() override;
  bool ShortPathName(const std::string& path, std::string& shortPath) override;
  std::string CommandLine() override;

  // The system-wide settings file: the file named by the environment
  // variable LUMIVALE_SYSTEM_SETTINGS, else /etc/lumivale/system.ini. Each
  // key is a section of that file ("[Software\Lumivale]"), each value a key.
  bool ReadSystemString(const std::string& key, const std::string& name,
                        std::string& value) override;
  // Instance markers are lock files in the runtime folder, held with an
  // exclusive lock, so a marker vanishes with the process that made it.
  uintptr_t OpenInstanceMarker(const std::string& name) override;
  uintptr_t CreateInstanceMarker(const std::string& name) override;
  void CloseInstanceMarker(uintptr_t marker) override;
  // Starts xdg-open with the address as its only argument (no shell).
  bool OpenAddress(const std::string& address) override;
  bool SetSystemScreenSaver(const std::string& programShortPath) override;
  bool SetScreenSaverActive(bool active) override;

  void FatalMessageBox(const std::string& text, const std::string& caption) override;
  int32_t ShowModal(QDialog& dialog) override;
  void MessageBeep(QIconKind icon) override;
  QSize TextExtent(const QFont& font, const std::string& text) override;

  QRect PrimaryMonitorRect() override;
  QRect DesktopRect() override;
  bool GetCursorPos(QPoint& position) override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  int32_t ShowCursor(bool show) override;

  bool RegisterWindowClass(const std::string& className, QWindowProc proc) override;
  bool UnregisterWindowClass(const std::string& className) override;
  QWindowId CreateWindow(const std::string& className, const std::string& caption, uint32_t style,
                         const QRect& rect, QWindowId parent) override;
  bool DestroyWindow(QWindowId window) override;
  bool IsWindow(QWindowId window) override;
  intptr_t DefWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override;
  bool GetWindowRect(QWindowId window, QRect& rect) override;
  bool GetClientRect(QWindowId window, QRect& rect) override;
  bool SetWindowBounds(QWindowId window, const QRect& rect) override;
  bool SetWindowCaption(QWindowId window, const std::string& caption) override;
  std::string WindowCaption(QWindowId window) override;
  bool SetWindowState(QWindowId window, QWindowState state) override;
  QWindowState WindowState(QWindowId window) override;
  bool ShowWindow(QWindowId window, bool visible) override;
  bool IsWindowVisible(QWindowId window) override;
  bool SetFullScreen(QWindowId window) override;
  bool InvalidateWindow(QWindowId window) override;
  QWindowId GetForegroundWindow() override;
  QWindowId GetDesktopWindow() override;
  void SetApplicationTitle(const std::string& title) override;
  std::string ApplicationTitle() override;

  bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuitMessage(int32_t exitCode) override;
  bool PeekMessage(QMessage& message) override;
  bool GetMessage(QMessage& message) override;
  intptr_t DispatchMessage(const QMessage& message) override;
  intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;

  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override;
  bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) override;
  bool IsPaletteDisplay() override;
  uint32_t SystemPalette(QPaletteEntry (&entries)[256]) override;
  uint32_t RealizeWindowPalette(QWindowId window, const QLogPalette& palette) override;

  bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                    uint64_t& freeSwap) override;
  bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) override;
  std::string FileSystemName(const std::string& path) override;

private:
  std::string FTitle;
  int32_t FCursorCount = 0;
  bool FQuit = false;
  int32_t FQuitCode = 0;
};

// Short forms used throughout the program.
inline uint32_t GetTickCount() {
  return Host().TickCount();
}
inline double Now() {
  return Host().Now();
}
inline void Sleep(uint32_t milliseconds) {
  Host().Sleep(milliseconds);
}

} // namespace lumivale
