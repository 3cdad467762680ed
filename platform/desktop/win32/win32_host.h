// The desktop backend on Windows: the window, surface and dialog services
// over the Win32 API itself. A window id is the HWND, so a preview parent
// handed over on the command line is used as it stands; the messages are
// the system's own, read with GetMessageA and PeekMessageA and handed to
// the procedures of the program's window classes through one window
// procedure; frames go to the window's device context with
// SetDIBitsToDevice and StretchDIBits; the settings dialog and the message
// dialog are made of the system's own controls. Clocks, files, the system
// service and text are the host's own services (platform/win32/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_service.h"
#include "platform/host.h"
#include "platform/surface.h"
#include "platform/windowing.h"

namespace lumivale {

struct QWin32State;

class QWin32Host : public QHost,
                   public QWindowService,
                   public QSurfaceService,
                   public QDialogService {
public:
  // Registers the dialogs' window class; one host is open at a time.
  QWin32Host();
  // Destroys the windows the host still knows and unregisters its classes.
  ~QWin32Host() override;
  QWin32Host(const QWin32Host&) = delete;
  QWin32Host& operator=(const QWin32Host&) = delete;

  // The window, surface and dialog services.
  QServices Services() override;

  // --- window service ---
  QRect PrimaryMonitorRect() override;
  QRect DesktopRect() override;
  bool GetCursorPos(QPoint& position) override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  int32_t ShowCursor(bool show) override;

  // Classes are registered with the host's window procedure, which hands
  // each message to the class's procedure. An exception that procedure
  // raises is carried over the system's frames and raised again by the
  // DispatchMessage or SendMessage that delivered the message.
  bool RegisterWindowClass(const std::string& className, QWindowProc proc) override;
  bool UnregisterWindowClass(const std::string& className) override;
  // Top-level windows are WS_POPUP windows (Rect is the window's rectangle
  // on the screen); WS_CHILD makes a child of Parent, which may belong to
  // another process, as the display settings' preview window does.
  QWindowId CreateWindow(const std::string& className, const std::string& caption, uint32_t style,
                         const QRect& rect, QWindowId parent) override;
  bool DestroyWindow(QWindowId window) override;
  bool IsWindow(QWindowId window) override;
  intptr_t DefWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override;
  bool ValidateWindow(QWindowId window) override;
  bool InvalidateWindow(QWindowId window) override;
  // A minimized window answers with the rectangle it has when restored.
  bool GetWindowRect(QWindowId window, QRect& rect) override;
  bool GetClientRect(QWindowId window, QRect& rect) override;
  bool SetWindowBounds(QWindowId window, const QRect& rect) override;
  bool SetWindowCaption(QWindowId window, const std::string& caption) override;
  std::string WindowCaption(QWindowId window) override;
  bool SetWindowState(QWindowId window, QWindowState state) override;
  QWindowState WindowState(QWindowId window) override;
  // A window in the minimized state is not shown (see the source).
  bool ShowWindow(QWindowId window, bool visible) override;
  bool IsWindowVisible(QWindowId window) override;
  // WS_POPUP and WS_EX_TOPMOST over the primary monitor, in the foreground
  // with the keyboard focus; over another monitor (of EnumDisplayMonitors)
  // the same without activation. The system itself sends WM_DISPLAYCHANGE
  // to top-level windows when the monitors change.
  bool SetFullScreen(QWindowId window) override;
  bool SetFullScreenOn(QWindowId window, const QRect& monitor) override;
  std::vector<QMonitorInfo> Monitors() override;
  QWindowId GetForegroundWindow() override;
  QWindowId GetDesktopWindow() override;

  bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuitMessage(int32_t exitCode) override;
  bool PeekMessage(QMessage& message) override;
  bool GetMessage(QMessage& message) override;
  // MsgWaitForMultipleObjectsEx on the thread's queue (QS_ALLINPUT) and the
  // close-request event.
  bool WaitForMessage(uint32_t timeoutMs) override;
  // TranslateMessage, then DispatchMessageA.
  intptr_t DispatchMessage(const QMessage& message) override;
  intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;

  // --- surface service ---
  // SetDIBitsToDevice for an unscaled draw, StretchDIBits otherwise, with
  // the request's own header onto the window's device context; a
  // DIB_PAL_COLORS draw selects and realizes its palette first. GDI draws
  // the whole picture, so the change list is not needed.
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override;
  // BitBlt from the window's device context (the screen's for the desktop
  // window) into a 32-bit DIB section.
  bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) override;
  bool IsPaletteDisplay() override;
  uint32_t SystemPalette(QPaletteEntry (&entries)[256]) override;
  uint32_t RealizeWindowPalette(QWindowId window, const QLogPalette& palette) override;

  // --- dialog service ---
  // The dialog as a window of the system's controls (group boxes, static
  // texts, scroll bar, buttons, check box, icon) at the described
  // positions and fonts, shown modally: the program's other windows are
  // disabled while it is up; Enter and Escape press the default and the
  // cancel button.
  int32_t ShowModal(QDialog& dialog) override;
  void FatalMessageBox(const std::string& text, const std::string& caption) override;
  void MessageBeep(QIconKind icon) override;
  // IFileOpenDialog picking folders, over the innermost dialog that is up.
  bool ChooseFolder(const std::string& title, const std::string& start,
                    std::string& folder) override;

  QWin32State& State() { return *S; }

private:
  bool CoverMonitor(QWindowId window, const QRect& rect, bool activate);
  std::unique_ptr<QWin32State> S;
};

} // namespace lumivale
