// Private state of the Windows desktop backend, shared by its source files.
// Only the backend's own files include this header: it brings in the Win32
// API (see win32_api.h for the order of includes).
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/win32/win32_host.h"
#include "platform/dialogs.h"
#include "platform/draw.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

inline HWND Hwnd(QWindowId window) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}
inline QWindowId IdOf(HWND window) {
  return static_cast<QWindowId>(reinterpret_cast<uintptr_t>(window));
}

// A registered class: the procedure its windows' messages go to.
struct QWin32Class {
  std::string Name;
  QWindowProc Proc;
};

// What the host keeps of a window of its own beside the system's state.
struct QWin32Window {
  QWindowState State = QWindowState::Normal; // asked for while hidden
  bool FullScreen = false;
  HWND ForeignParent = nullptr; // the parent, when another process owns it
  QWin32Class* Class = nullptr;
};

// The pixels a window shows, kept by the host: a 32-bit DIB section of the
// window's client size, selected into a memory context. A frame that
// continues the last one with a change list updates only the changed
// pixels here and is copied to the window from here, through the window's
// device context, which is kept with them: taking it anew for every frame
// would cost more than a third of the frame.
struct QWin32Backing {
  HWND Window = nullptr;
  HDC WindowDc = nullptr;
  HDC Dc = nullptr;
  HBITMAP Section = nullptr;
  HGDIOBJ Old = nullptr;
  uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  QLastDraw Last; // what the DIB section holds, for ContinuesLastDraw
  // Room for the changed squares of a frame and their rectangles, kept
  // from frame to frame.
  std::vector<uint8_t> Tiles;
  std::vector<RECT> Rects;
};

// One native control of a dialog that is up, with what it last showed.
struct QWin32Control {
  HWND Handle = nullptr;
  QControl Shown;
};

// A dialog that is up.
struct QWin32Dialog {
  QDialog* Dialog = nullptr;
  HWND Window = nullptr;
  bool OwnWindow = false; // made for the dialog (else the program's window)
  bool Closed = false;    // its own window was closed
  HBRUSH Face = nullptr;  // the dialog's colour
  int Dpi = 96;           // of its monitor: the design's lengths and fonts times Dpi / 96
  std::vector<QWin32Control> Controls;
};

struct QWin32State {
  HINSTANCE Instance = nullptr;
  std::map<std::string, std::unique_ptr<QWin32Class>> Classes;
  std::map<HWND, QWin32Window> Windows;
  // An exception raised by a window procedure, raised again once the
  // system's frames are left.
  std::exception_ptr Pending;
  // The message taken last, dispatched with its time and point.
  MSG Last{};
  // Dialogs that are up, the innermost last.
  std::vector<QWin32Dialog*> Dialogs;
  std::map<HWND, QWin32Backing> Backings;
  // Whether the display works through a palette: -1 until asked, and again
  // after the display's mode changed.
  int PaletteDisplay = -1;
};

// Releases a window's kept pixels, if it has any.
void Win32FreeBacking(QWin32State& s, HWND window);

// The host that is open (nullptr when none).
QWin32Host* OpenWin32Host();

// Makes the process per-monitor DPI aware, so that it draws at every
// monitor's physical pixels, where its manifest did not: a system that
// knows per-monitor awareness only by a call (or reads the manifest's list
// differently) gets per-monitor v2, else v1, else the system's DPI.
void Win32BecomeDpiAware();
// A monitor's DPI through GetDpiForMonitor of shcore.dll (Windows 8.1 and
// later), looked up once so that the program still starts without it;
// else the system's, else 96.
UINT Win32MonitorDpi(HMONITOR monitor);

// The window procedure of every class the host registers.
LRESULT CALLBACK Win32WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Handles a message of a dialog's window that belongs to the dialog (its
// controls' notifications, colours, background, cursor, closing); false
// when the window's own procedure should have it.
bool Win32DialogMessage(QWin32State& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result);

// The class of the dialogs' own windows.
extern const char* const Win32DialogClass;

// Raises an exception a window procedure left, if any.
void Win32RaisePending(QWin32State& s);

// Children of other processes' windows that went away with their parent
// without their own thread being told (the parent's process ended): their
// procedures get the WM_DESTROY the system did not send. True when any did.
bool Win32EndOrphans(QWin32State& s);

} // namespace lumivale
