// Private state of the Wayland desktop backend, shared by its source files.
// Only the backend's own files include this header: it is where the
// Wayland client library and the protocols' generated code come in.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/wayland/wayland_host.h"
#include "platform/draw.h"
#include "platform/window_queue.h"

#include <fractional-scale-v1-client.h>
#include <viewporter-client.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
// The layer shell names an argument "namespace", a word of C++.
#define namespace name_space
#include <wlr-layer-shell-unstable-v1-client.h>
#undef namespace
#include <wlr-screencopy-unstable-v1-client.h>
#include <xdg-output-unstable-v1-client.h>
#include <xdg-shell-client.h>
#include <xkbcommon/xkbcommon.h>

namespace lumivale {

struct QWlState;

// One output of the compositor, as its wl_output and xdg-output events
// describe it.
struct QWlOutput {
  QWlState* S = nullptr;
  uint32_t Name = 0; // the registry's name of the global
  wl_output* Output = nullptr;
  zxdg_output_v1* Xdg = nullptr;
  std::string Label; // "HEADLESS-1", "DP-2"
  int32_t GeometryX = 0, GeometryY = 0;
  int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int32_t Scale = 1;
  int32_t ModeWidth = 0, ModeHeight = 0; // the current mode, as the panel is wired
  bool HasLogical = false;               // xdg-output told where it lies
  int32_t LogicalX = 0, LogicalY = 0, LogicalWidth = 0, LogicalHeight = 0;
  bool Ready = false; // its first description is complete
};

// The output's size in its own pixels, as it shows them (a turned panel
// swaps its mode's sides).
QSize OutputPixels(const QWlOutput& o);
// Where it lies in the compositor's layout and how big it is there.
QRect OutputLogical(const QWlOutput& o);
// True once it is fully described and has a size.
bool OutputUsable(const QWlOutput& o);
// The primary output: the one at the layout's origin, else the first the
// compositor announced; nullptr when there is none.
const QWlOutput* PrimaryOutput(const QWlState& s);
// Screen pixels per layout unit: the primary's scale (1 without outputs).
double PrimaryRatio(const QWlState& s);
// The output's place on the screen, its own pixels' size. The screen is
// the compositor's layout in pixels, from the primary's corner: along each
// axis, the stretch between two neighbouring edges of outputs has as many
// pixels as the densest output over it has there. So every output fits
// its own pixels between its edges, outputs side by side in the layout
// stay side by side (never overlapping, whatever their scales) and only
// outputs that share a place in the layout (a mirror) overlap.
QRect OutputBounds(const QWlState& s, const QWlOutput& o);

// One shared-memory frame of a window: 32-bit blue, green, red, unused
// pixels (the compositor's XRGB8888), rows without padding.
struct QWlBuffer {
  wl_buffer* Buffer = nullptr;
  uint8_t* Pixels = nullptr;
  size_t Bytes = 0;
  bool Busy = false;       // attached and not yet released: the compositor may read it
  uint64_t Generation = 0; // the window's frame it holds; 0: none (black or unknown)
};

// The pixels a draw with a change list changed, run by run, kept for the
// buffers that missed that frame.
struct QWlChangedFrame {
  uint64_t Generation = 0;
  int32_t Runs = 0;
  std::vector<uint32_t> Pixels[4];
};

struct QWlWindow {
  QWlState* S = nullptr;
  QWindowId Id = 0;
  std::string ClassName;
  std::string Caption;
  QRect Rect;           // top-level: screen; child: the parent's client area
  QWindowId Parent = 0; // children only
  bool Visible = false;
  bool NeedsPaint = false;
  bool FullScreen = false;
  bool FollowsPrimary = false; // made full screen on the primary output
  uint32_t OutputName = 0;     // full screen: the output it covers (0: gone)
  bool Closed = false;         // the compositor took its surface away; back when placed anew
  QWindowState State = QWindowState::Normal;

  // On the compositor, while mapped.
  wl_surface* Surface = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  xdg_surface* XdgSurface = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  wl_subsurface* Subsurface = nullptr;
  wp_viewport* Viewport = nullptr;
  wp_fractional_scale_v1* Fractional = nullptr;
  bool RoleFullScreen = false; // the role the surface was made with
  uint32_t RoleOutput = 0;     // and the output it was made for
  bool Configured = false;     // a configure was acknowledged: buffers may go
  bool Shown = false;          // a buffer went to the configured surface
  int32_t LogicalWidth = 0;    // the size the compositor gave, in its units
  int32_t LogicalHeight = 0;
  uint32_t PreferredScale = 0; // the fractional scale, in 120ths (0: not told)
  double PixelsPerUnit = 1;    // buffer pixels per compositor unit

  // Frames: the buffers, which of them holds the newest frame, and the
  // change lists of the frames since the last whole draw.
  std::vector<std::unique_ptr<QWlBuffer>> Buffers;
  int32_t BufferWidth = 0, BufferHeight = 0;
  int32_t Front = -1;
  uint64_t Generation = 0;  // the newest frame's number
  uint64_t ChangesFrom = 0; // frames after this one are continued by change lists
  std::deque<QWlChangedFrame> History;
  QLastDraw Last;
};

struct QWlState : QWindowQueue {
  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_subcompositor* Subcompositor = nullptr;
  wl_shm* Shm = nullptr;
  xdg_wm_base* WmBase = nullptr;
  zwlr_layer_shell_v1* LayerShell = nullptr;
  wp_viewporter* Viewporter = nullptr;
  wp_fractional_scale_manager_v1* FractionalScale = nullptr;
  zxdg_output_manager_v1* XdgOutputs = nullptr;
  uint32_t XdgOutputsVersion = 0;
  zwlr_screencopy_manager_v1* ScreenCopy = nullptr;
  uint32_t ScreenCopyVersion = 0;
  uint32_t CompositorVersion = 0;
  bool Broken = false; // the connection failed: the session is over

  // Input.
  wl_seat* Seat = nullptr;
  uint32_t SeatName = 0;
  wl_pointer* Pointer = nullptr;
  wl_keyboard* Keyboard = nullptr;
  xkb_context* Xkb = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* Keys = nullptr;
  QWindowId KeyboardWindow = 0;
  QWindowId PointerWindow = 0;
  uint32_t PointerSerial = 0;
  double PointerX = 0, PointerY = 0; // on PointerWindow, in compositor units
  double CursorX = 0, CursorY = 0;   // the program's cursor, in screen pixels
  // Where the pointer was last seen over a full-screen window, in screen
  // pixels, while it has been over none other of the program's windows
  // since: passing onto another monitor's window counts the travel between.
  bool PointerOnShow = false;
  double ShowPointerX = 0, ShowPointerY = 0;
  wl_cursor_theme* CursorTheme = nullptr;
  wl_cursor* CursorImage = nullptr;
  wl_surface* CursorSurface = nullptr;
  bool CursorLoaded = false;
  bool CursorHidden = false;

  std::map<uint32_t, QWlOutput> Outputs; // by registry name, in announcement order
  bool OutputsSettled = false;           // Open has learnt them; changes are news now
  bool OutputsChanged = false;
  std::vector<QMonitorInfo> KnownMonitors;

  std::map<QWindowId, QWlWindow> Windows;
  QWindowId NextWindow = 2; // 1 is the desktop
  QWindowId MainWindow = 0; // the first top-level window: a lost connection closes it
  int32_t ModalDepth = 0;   // dialogs of the dialog desktop up: full-screen surfaces step aside
};

// The window whose surface Surface is; nullptr for none of ours.
QWlWindow* WindowOfSurface(QWlState& s, wl_surface* surface);
// Notes a failed connection (once) and closes the main window.
void WaylandConnectionLost(QWlState& s);
// Reads and handles events for at most TimeoutMs (0: only what is there),
// also waking for Descriptor (-1: none). False when the connection failed.
bool WaylandDispatch(QWlState& s, int32_t timeoutMs, int descriptor = -1);
// Sends the requests made so far.
void WaylandFlush(QWlState& s);

// --- frames (wayland_draw.cpp) ---

// Frees the window's buffers.
void WaylandFreeBuffers(QWlWindow& w);
// Sends the window's newest frame to its configured surface, with the whole
// surface as damage.
void WaylandPresentWhole(QWlWindow& w);
// Renders a checked draw into the window's next buffer and sends it with
// the damage its change list allows; the lines drawn, 0 on failure.
int32_t WaylandDraw(QWlWindow& w, const QDibDraw& draw, const QDrawChanges* changes);
// Copies Rect of the window's newest frame into Target (black where it has
// none).
bool WaylandReadWindow(QWlWindow& w, const QRect& rect, QPixelTarget& target);
// Copies the outputs' pictures under Rect (screen coordinates) into Target
// through the screen copy; black where it cannot.
void WaylandReadScreen(QWlState& s, const QRect& rect, QPixelTarget& target);

} // namespace lumivale
