// The Wayland desktop backend: the host services on a Wayland compositor.
// The show's full-screen windows are layer-shell surfaces on the overlay
// layer (above every window, with the keyboard to themselves), or, where the
// compositor has no layer shell, full-screen xdg toplevels. Frames go to the
// compositor in shared-memory buffers at the output's own pixels, and only
// the parts a change list names are redrawn and reported as damaged. Input
// on the program's surfaces becomes its messages; the desktop's first
// picture is copied from the screen where the compositor allows it.
//
// Wayland gives a program neither the pointer's place on the desktop nor a
// way to move it: the cursor the program sees starts at the primary
// output's centre, moves by the pointer's travel over the program's
// surfaces (also from one monitor's full-screen surface onto another's)
// and goes wherever SetCursorPos puts it, so that mouse travel ends a show
// as on X11.
//
// Dialogs are another desktop's: the X11 desktop through XWayland where the
// session has an X server (UseDialogHost), else the texts go to the error
// stream as on a host without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/no_display.h"
#include "platform/posix/freetype_text.h"
#include "platform/posix/posix_system.h"

namespace lumivale {

struct QWlState;
struct QWlWindow;

// It implements the window, surface, dialog and text services; clocks,
// files and the system service stay the host's own (the screen-saver
// installation is the dialog desktop's). Until it is open it answers as a
// host without a display.
class QWaylandHost : public QHost,
                     public QPosixSystem,
                     public QNoDisplayWindows,
                     public QNoDisplaySurface,
                     public QNoDisplayDialogs,
                     public QFreeTypeText {
public:
  QWaylandHost();
  ~QWaylandHost() override;
  QWaylandHost(const QWaylandHost&) = delete;
  QWaylandHost& operator=(const QWaylandHost&) = delete;

  QServices Services() override;

  // Connects to the compositor named DisplayName (nullptr: $WAYLAND_DISPLAY)
  // and learns its globals and outputs. False when none can be reached or
  // it lacks what every window needs (a compositor, shared memory and a
  // shell); the host then answers as one without a display.
  //
  // The environment variable LUMIVALE_WAYLAND_SHELL=xdg makes it pass over
  // the layer shell, and LUMIVALE_WAYLAND_SCREENCOPY=0 over the screen
  // copy, as on a compositor without them (tests).
  bool Open(const char* displayName = nullptr);
  // Destroys the remaining windows and disconnects.
  void Close();

  // The desktop whose dialogs, text measurement and screen-saver
  // installation serve this one; owned from now on. While one of its
  // dialogs is up, the show's full-screen surfaces step aside (they lie
  // above every window of that desktop).
  void UseDialogHost(std::unique_ptr<QHost> host);

  // True when full-screen windows are layer-shell surfaces, false when
  // they are xdg toplevels.
  bool LayerShellActive() const;
  // True when the first picture of the desktop can be copied from the
  // screen.
  bool ScreenCopyActive() const;
  // Waits until the compositor has handled every request sent so far and
  // the answers are in.
  void Sync();
  // Waits at most TimeoutMs for a message and takes it; false when none came.
  bool WaitMessage(QMessage& message, int32_t timeoutMs);
  // True once the full-screen or toplevel window is on the screen: the
  // compositor has configured its surface and it shows a buffer.
  bool WindowMapped(QWindowId window);

  // --- system service: the dialog desktop's installation ---
  bool SetSystemScreenSaver(const std::string& programShortPath) override;
  bool SetScreenSaverActive(bool active) override;

  // --- dialog and text services ---
  void FatalMessageBox(const std::string& text, const std::string& caption) override;
  int32_t ShowModal(QDialog& dialog) override;
  void MessageBeep(QIconKind icon) override;
  // The dialog desktop's folder picker, over its dialog that is up.
  bool ChooseFolder(const std::string& title, const std::string& start,
                    std::string& folder) override;

  // --- window service ---
  QRect PrimaryMonitorRect() override;
  QRect DesktopRect() override;
  // The outputs: Bounds at their own pixels, placed as the compositor's
  // layout places them (the primary at 0, 0; outputs side by side there,
  // whatever their scales, side by side here). The primary is the output
  // at the layout's origin, else the first the compositor announced.
  std::vector<QMonitorInfo> Monitors() override;
  bool GetCursorPos(QPoint& position) override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  int32_t ShowCursor(bool show) override;

  bool RegisterWindowClass(const std::string& className, QWindowProc proc) override;
  bool UnregisterWindowClass(const std::string& className) override;
  // A top-level window shows as a toplevel of its size while it is visible
  // and has a size; a child of one of the program's windows as a
  // subsurface of it. Other programs' windows cannot be parents here.
  QWindowId CreateWindow(const std::string& className, const std::string& caption, uint32_t style,
                         const QRect& rect, QWindowId parent) override;
  bool DestroyWindow(QWindowId window) override;
  bool IsWindow(QWindowId window) override;
  bool ValidateWindow(QWindowId window) override;
  bool InvalidateWindow(QWindowId window) override;
  bool GetWindowRect(QWindowId window, QRect& rect) override;
  bool GetClientRect(QWindowId window, QRect& rect) override;
  bool SetWindowBounds(QWindowId window, const QRect& rect) override;
  bool SetWindowCaption(QWindowId window, const std::string& caption) override;
  std::string WindowCaption(QWindowId window) override;
  bool SetWindowState(QWindowId window, QWindowState state) override;
  QWindowState WindowState(QWindowId window) override;
  bool ShowWindow(QWindowId window, bool visible) override;
  bool IsWindowVisible(QWindowId window) override;
  // Full screen on the primary output; the window follows the primary when
  // the outputs change.
  bool SetFullScreen(QWindowId window) override;
  // Over another output a layer surface asks for the keyboard as well, so
  // that no key can reach the windows below while any show surface is up;
  // keys come to whichever of them the compositor gives the keyboard (the
  // show hands them on to its main window), and the foreground window is
  // that one.
  bool SetFullScreenOn(QWindowId window, const QRect& monitor) override;
  QWindowId GetForegroundWindow() override;
  QWindowId GetDesktopWindow() override;

  bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuitMessage(int32_t exitCode) override;
  bool PeekMessage(QMessage& message) override;
  bool GetMessage(QMessage& message) override;
  // Wakes for the compositor's events and close requests.
  bool WaitForMessage(uint32_t timeoutMs) override;
  intptr_t DispatchMessage(const QMessage& message) override;
  intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;

  // --- surface service ---
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override;
  // The program's own windows read back what they show; the desktop window
  // reads the outputs through the screen copy (black where it cannot).
  // Every Wayland buffer holds true colour: no palette (as without a
  // display).
  bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) override;

private:
  // Reads and handles what the compositor sent, waiting at most TimeoutMs
  // (0: not at all, -1: no limit) for it or a close request.
  void Pump(int32_t timeoutMs);
  // True when a message or a close request is at hand.
  bool MessagePending();
  // Puts the window on the screen or takes it off, as its state asks.
  void UpdateMapping(QWlWindow& w);
  void UpdateAllMappings();
  QDialogService* DialogHost() const;
  std::unique_ptr<QWlState> S;
  std::unique_ptr<QHost> FDialogHost;
};

} // namespace lumivale
