// Private state of the desktop backend, shared by its source files. Only the
// backend's own files include this header: it is where Xlib comes in.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The program's headers come first: Xlib defines plain words such as None
// as macros.
#include "platform/desktop/x11/x11_host.h"
#include "platform/window_queue.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

// Xlib's "no resource" under a name that does not clash with the program's
// enumeration values of the same word.
constexpr long XNone = None;
#undef None

namespace lumivale {

// The pixels of one window as the server wants them: an XImage of the
// window's size, in shared memory when the server offers it. It doubles as
// the window's backing store, so an expose is answered from it at once.
struct QX11Surface {
  XImage* Image = nullptr;
  XShmSegmentInfo Shm{};
  bool Shared = false;
  bool Pending = false; // a shared put the server has not finished reading
  bool Valid = false;   // holds a drawn picture (a restore may use it)
  int32_t Width = 0;
  int32_t Height = 0;
  QLastDraw Last; // which a draw with a change list may continue
};

struct QX11Window {
  Window Xid = 0;
  std::string ClassName;
  std::string Caption;
  uint32_t Style = 0;
  QRect Rect;           // top-level: screen; child: the parent's client area
  QWindowId Parent = 0; // children only
  Visual* WindowVisual = nullptr;
  int32_t Depth = 0;
  bool Visible = false;
  bool NeedsPaint = false;
  bool Mapped = false; // asked the server to map it
  bool FullScreen = false;
  bool Adopted = false; // the host's window (xscreensaver): not ours to destroy
  bool Dead = false;    // destroyed from outside; kept until its WM_DESTROY is handled
  QWindowState State = QWindowState::Normal;
  QX11Surface Surface;
  GC Gc = nullptr; // own drawing context, for a depth other than the screen's
};

struct QX11State : QWindowQueue {
  Display* Dpy = nullptr;
  int32_t Screen = 0;
  Window Root = 0;
  Visual* DefaultVisual = nullptr;
  int32_t DefaultDepth = 0;
  Colormap DefaultColormap = 0;
  Atom WmProtocols = 0;
  Atom WmDeleteWindow = 0;
  bool ShmAvailable = false;      // the server has MIT-SHM
  bool ShmEnabled = true;         // not switched off by the caller
  int32_t ShmCompletionType = -1; // event type of a finished shared put
  bool FixesAvailable = false;
  int RandrEventBase = -1; // of RandR's events on the root (-1: no RandR)
  bool CursorHidden = false;
  QRect Primary; // the primary monitor, measured at open and when monitors change
  std::vector<QMonitorInfo> KnownMonitors; // as last measured

  std::map<QWindowId, QX11Window> Windows;
  QWindowId MainWindow = 0; // the first top-level window: SIGTERM closes it
  QWindowId HostWindow = 0; // the window handed over by xscreensaver
  QPoint VirtualCursor;     // the cursor the program sees inside a host window
  Window KeyboardGrab = 0;
  // The keys held down, by key code, so that a key the server repeats is
  // told from a new press; the server sends repeats as presses alone
  // (detectable autorepeat) when it can, else as a release and a press of
  // the same moment.
  std::bitset<256> KeysDown;
  bool DetectableRepeat = false;

  // The modal dialog being shown, if any.
  bool Modal = false;
  bool ModalEndRequest = false; // a termination request came while modal
  Window ModalXid = 0;
  int SignalWake = -1; // readable when a termination signal came (-1: none)

  // Colour lookup of a palette display: 15-bit colour -> pixel value.
  std::vector<unsigned long> PaletteLookup;
  std::vector<XColor> PaletteColors;
};

// --- shared by the backend's files ---

// Starts trapping X errors (after a round trip, so older errors do not
// count); Failed() makes another round trip and tells whether any request
// since failed. A bad or vanished window makes the call fail, never the program.
class QX11ErrorTrap {
public:
  explicit QX11ErrorTrap(Display* dpy);
  bool Failed();

private:
  Display* FDpy;
};
// Asks for the root's ConfigureNotify, by which monitors coming and going
// are told, beside what the connection asks of the root already (the
// dialog toolkit, which shares it, selects events of its own there).
void X11WatchMonitors(QX11State& s);
// The code of the last X error seen (0 when none), for diagnostics.
int32_t X11LastError();
// Installs the error handlers that never end the program.
void X11InstallErrorHandlers();

// The position of the pixel bits of one colour mask: shift and width.
void X11MaskShift(unsigned long mask, int32_t& shift, int32_t& bits);
// The pixel value of a blue, green, red colour in Image's format (true colour
// by masks; a palette display through the lookup table).
unsigned long X11PixelOf(const QX11State& s, const XImage* image, uint8_t blue, uint8_t green,
                         uint8_t red);
// True when Image stores pixels as 32-bit blue, green, red, unused in memory.
bool X11IsBgrx(const XImage* image);
// Frees the window's own drawing context, if it has one.
void X11FreeWindowGc(QX11State& s, QX11Window& w);
// Frees the window's surface (waits for a pending shared put first).
void X11FreeSurface(QX11State& s, QX11Surface& surface);
// Puts the part Rect of the window's surface on the screen again.
void X11RestoreFromSurface(QX11State& s, QX11Window& w, const QRect& rect);

// The dialog toolkit: shares the connection, measures and shows dialogs.
// Opened on first use, on one connection per process (the toolkit knows
// only one display); false for the connection of any other host.
bool X11DialogsOpen(QX11State& s);
// True when the toolkit holds this host's connection.
bool X11ToolkitOwns(const QX11State& s);
QSize X11TextExtent(const QFont& font, const std::string& text);
int32_t X11ShowDialog(QX11Host& host, QX11State& s, QDialog& dialog);
// The folder picker of the toolkit (with the toolkit open): true with
// Folder (without a trailing separator) when one was picked.
bool X11ChooseFolder(const std::string& title, const std::string& start, std::string& folder);

// Translates one X event into the program's messages.
void X11Translate(QX11State& s, XEvent& event);
// Ends the show window's keyboard grab; the keys down are forgotten, as
// their releases go elsewhere.
void X11UngrabKeyboard(QX11State& s);

} // namespace lumivale
