// The desktop backend: the host services on an X11 display. Windows are X
// windows (a window id is the X window id, so a preview parent handed over on
// the command line is used as it stands), input and window events become the
// program's messages, frames go to the screen through shared-memory images,
// and the two dialogs are shown with FLTK widgets on the same connection.
//
// Under xscreensaver (XSCREENSAVER_WINDOW in the environment, or
// "--window-id <id>" among the arguments) the program's main window is the
// window the host hands over: the show is drawn into it, its size is the
// screen, and the host ends the program with SIGTERM, which becomes a close
// request for the main window. There keys and mouse travel do not end the show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/x11/xscreensaver.h"
#include "platform/host.h"
#include "platform/no_display.h"
#include "platform/posix/freetype_text.h"
#include "platform/posix/posix_system.h"

namespace lumivale {

struct QX11State;
struct QX11Window;

// It implements the window, surface, dialog and text services, and the
// screen-saver installation of the system service; clocks, files and the
// rest of the system service stay the host's own. Until it is open it
// answers as a host without a display.
class QX11Host : public QHost,
                 public QPosixSystem,
                 public QNoDisplayWindows,
                 public QSurfaceService,
                 public QNoDisplayDialogs,
                 public QFreeTypeText {
public:
  QX11Host();
  ~QX11Host() override;
  QX11Host(const QX11Host&) = delete;
  QX11Host& operator=(const QX11Host&) = delete;

  QServices Services() override;

  // Connects to the display named DisplayName (nullptr: $DISPLAY), shares the
  // connection with the dialog toolkit and turns SIGTERM into a close
  // request. False when no display can be opened; the host then answers as
  // one without a display.
  bool Open(const char* displayName = nullptr);
  // Destroys the remaining windows, restores the cursor and disconnects.
  void Close();
  bool IsOpen() const;

  // Frames go through shared memory when the server offers it; Enable false
  // forces plain image requests (tests and benchmarks compare both).
  void SetSharedMemory(bool enable);
  bool SharedMemoryActive() const;
  // The window xscreensaver handed over (0 when none).
  QWindowId HostWindow() const;
  // Makes Window the host's window, which the next main window adopts (0:
  // none). Open takes it from the command line or the environment. False
  // when Window names no window; the host then has none.
  bool AdoptHostWindow(QWindowId window);
  // Waits until the server has handled every request sent so far (what
  // another program reads from the screen then includes our last frame).
  void Sync();
  // Waits at most TimeoutMs for a message and takes it; false when none came.
  bool WaitMessage(QMessage& message, int32_t timeoutMs);

  // --- system service ---
  // The system screen saver: a "Lumivale" entry in ~/.xscreensaver and the
  // boot section of the backend's system.ini (see platform/desktop/x11/xscreensaver.h).
  // The install says on standard output what it wrote and, when xscreensaver
  // is not installed or not running, how to get it (a failure to write goes
  // to the error stream).
  bool SetSystemScreenSaver(const std::string& programShortPath) override;
  // Whether xscreensaver is installed, and whether its daemon runs on this
  // display (not known without one: then at most installed).
  TXScreenSaverState XScreenSaverState();
  bool SetScreenSaverActive(bool active) override;

  // --- dialog and text services ---
  void FatalMessageBox(const std::string& text, const std::string& caption) override;
  int32_t ShowModal(QDialog& dialog) override;
  void MessageBeep(QIconKind icon) override;
  // The toolkit's folder picker, over the dialog that is up.
  bool ChooseFolder(const std::string& title, const std::string& start,
                    std::string& folder) override;
  QSize TextExtent(const QFont& font, const std::string& text) override;

  // --- window service ---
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
  bool ValidateWindow(QWindowId window) override;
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
  // Override-redirect windows over the monitors of RandR 1.5, else of
  // Xinerama, else the whole screen; inside the host's window that window
  // alone. The root's ConfigureNotify and RandR's events become
  // WM_DISPLAYCHANGE for each top-level window but the host's.
  std::vector<QMonitorInfo> Monitors() override;
  bool SetFullScreenOn(QWindowId window, const QRect& monitor) override;
  bool InvalidateWindow(QWindowId window) override;
  QWindowId GetForegroundWindow() override;
  QWindowId GetDesktopWindow() override;

  bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuitMessage(int32_t exitCode) override;
  bool PeekMessage(QMessage& message) override;
  bool GetMessage(QMessage& message) override;
  // Wakes for X events, termination signals and close requests.
  bool WaitForMessage(uint32_t timeoutMs) override;
  intptr_t DispatchMessage(const QMessage& message) override;
  intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;

  // --- surface service ---
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override;
  bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) override;
  bool IsPaletteDisplay() override;
  uint32_t SystemPalette(QPaletteEntry (&entries)[256]) override;
  uint32_t RealizeWindowPalette(QWindowId window, const QLogPalette& palette) override;

  // Used by the backend's own files.
  QX11State& State() { return *S; }
  // Takes pending termination requests and X events into the queues.
  void Pump();

private:
  bool Drain(); // the X events now at hand; true when any came
  // Waits at most TimeoutMs (-1: no limit) for the connection, a
  // termination signal or a close request.
  void Poll(int32_t timeoutMs);
  // Takes what arrived into the queues: true when a message or a close
  // request is at hand.
  bool MessagePending();
  void UpdateMapping(QX11Window& w);
  // Makes the window borderless and always on top over Rect; the keyboard
  // goes to it when Rect is the primary's.
  bool FullScreenAt(QWindowId window, const QRect& rect);
  void WaitShm(QX11Window& w);
  std::unique_ptr<QX11State> S;
  int FSignalPipe[2] = {-1, -1};
};

// Reads a window id as xscreensaver gives it: hexadecimal with "0x", or
// decimal. 0 for anything else.
QWindowId ParseWindowId(const std::string& text);

// The window id given by "--window-id <id>" in Arguments (the program's
// arguments), else by the environment variable XSCREENSAVER_WINDOW; 0 when
// neither names one.
QWindowId XScreenSaverWindowId(const std::string& arguments);

} // namespace lumivale
