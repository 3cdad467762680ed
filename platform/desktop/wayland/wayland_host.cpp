/*
 * Runs the program's windows on a Wayland compositor behind a window and message interface in the
 * manner of Win32. Open connects and learns the outputs; from then on Pump lets WaylandDispatch
 * run the listeners, which write what the compositor says into the one shared QWlState. Keys,
 * pointer moves and close requests become queued messages that PeekMessage hands out, with paints
 * made up last from each window's NeedsPaint mark. UpdateMapping compares what a window wants with
 * the surface it has and calls Map or Unmap; Configured then fits the buffers to the size the
 * compositor granted. Outputs are described in the compositor's layout units and turned into one
 * pixel desktop with the primary output's corner at 0,0. Close takes everything down again and
 * leaves a fresh state, so Open can follow it.
 */
#include "platform/desktop/wayland/wayland_host.h"
#include "platform/desktop/wayland/wayland_internal.h"
#include "platform/dialog_service.h"
#include "platform/keysyms.h"
#include "platform/posix/event_wait.h"
#include "platform/system.h"
#include "platform/text_service.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace lumivale {

// --- outputs ------------------------------------------------------------------

QSize OutputPixels(const QWlOutput& o) {
  // The mode is the panel's own size before any turning: 1920x1080 with Transform 1 comes out as
  // 1080x1920.
  int32_t w = o.ModeWidth, h = o.ModeHeight;
  if ((w <= 0 || h <= 0) && o.HasLogical) {
    w = o.LogicalWidth * o.Scale;
    h = o.LogicalHeight * o.Scale;
  }
  // The odd transforms turn the panel a quarter.
  if (o.Transform & 1) std::swap(w, h);
  return QSize{w, h};
}

// Where an output lies in the compositor's layout, in its units rather than pixels. Without
// xdg-output the size is worked out from the whole scale: 3840x2160 pixels at Scale 2 gives
// 1920x1080 units.
QRect OutputLogical(const QWlOutput& o) {
  if (o.HasLogical) return Bounds(o.LogicalX, o.LogicalY, o.LogicalWidth, o.LogicalHeight);
  QSize px = OutputPixels(o);
  int32_t scale = std::max(o.Scale, 1);
  return Bounds(o.GeometryX, o.GeometryY, px.Width / scale, px.Height / scale);
}

// The filter in front of all the scale arithmetic below. Ratios divide by the logical width or
// height, so an output that is still undescribed or has an empty side must not reach them.
bool OutputUsable(const QWlOutput& o) {
  QSize px = OutputPixels(o);
  QRect l = OutputLogical(o);
  return o.Ready && px.Width > 0 && px.Height > 0 && RectWidth(l) > 0 && RectHeight(l) > 0;
}

// The usable output at the layout's origin counts as primary; if none lies there, the first usable
// one in the table does. The result points into s.Outputs and is void once that entry is erased.
const QWlOutput* PrimaryOutput(const QWlState& s) {
  const QWlOutput* first = nullptr;
  for (const auto& [name, o] : s.Outputs) {
    if (!OutputUsable(o)) continue;
    QRect l = OutputLogical(o);
    if (l.Left == 0 && l.Top == 0) return &o;
    if (!first) first = &o;
  }
  return first;
}

// Pixels per layout unit on the primary, so 2880 pixels over 1920 units give 1.5. With no usable
// output it is 1, which keeps the result fit to divide by.
double PrimaryRatio(const QWlState& s) {
  const QWlOutput* p = PrimaryOutput(s);
  if (!p) return 1;
  return double(OutputPixels(*p).Width) / double(RectWidth(OutputLogical(*p)));
}

namespace {

// The pixels from layout coordinate A to B (A < B) along one axis
// (Across: x), as OutputBounds lays them out.
int64_t StretchPixels(const QWlState& s, bool across, int32_t a, int32_t b,
                      const QWlOutput& primary) {
  // Ceil(Units * Pixels / Length): never fewer than the output shows there.
  auto pixels = [&](const QWlOutput& o, int64_t units) {
    // Adding length - 1 before the division rounds up. At 2880 pixels over 1920 units, 101 units
    // are 151.5 pixels and count as 152.
    const QRect l = OutputLogical(o);
    const int64_t length = across ? RectWidth(l) : RectHeight(l);
    const int64_t own = across ? OutputPixels(o).Width : OutputPixels(o).Height;
    return (units * own + length - 1) / length;
  };
  // No covering output can yield a negative count, so -1 marks a stretch that none has covered
  // yet.
  int64_t most = -1;
  for (const auto& [name, o] : s.Outputs) {
    if (!OutputUsable(o)) continue;
    const QRect l = OutputLogical(o);
    const int32_t lo = across ? l.Left : l.Top, hi = across ? l.Right : l.Bottom;
    // A and B are neighbouring edges of the layout, so an output covers the stretch whole or not
    // at all, and this test misses no partial overlap. Where several outputs share the stretch,
    // the densest decides, which leaves room for each of them.
    if (lo <= a && b <= hi) most = std::max(most, pixels(o, int64_t(b) - a));
  }
  // A stretch that no output covers (a gap in the layout) at the primary's
  // scale.
  return most >= 0 ? most : pixels(primary, int64_t(b) - a);
}

// The screen coordinate of layout coordinate At, an edge of an output,
// along one axis.
int32_t LayoutPixel(const QWlState& s, bool across, int32_t at, const QWlOutput& primary) {
  // The layout is cut at every edge of every usable output, and the pixel widths of the pieces
  // between the primary's edge and At are added up. Outputs can differ in scale, so no single
  // factor would convert the whole distance.
  std::vector<int32_t> edges;
  for (const auto& [name, o] : s.Outputs) {
    if (!OutputUsable(o)) continue;
    const QRect l = OutputLogical(o);
    edges.push_back(across ? l.Left : l.Top);
    edges.push_back(across ? l.Right : l.Bottom);
  }
  std::sort(edges.begin(), edges.end());
  // Outputs that touch share an edge; without this the list would hold pieces of no length.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const QRect pl = OutputLogical(primary);
  const int32_t origin = across ? pl.Left : pl.Top;
  int64_t pixel = 0;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const int32_t a = edges[i], b = edges[i + 1];
    // Pieces right of or below the primary's edge count up, those before it count down. With a
    // primary of 1920 units and 3840 pixels, a neighbour starting at unit 1920 starts at pixel
    // 3840; one spanning -1280 to 0 at scale 1 starts at -1280.
    if (a >= origin && b <= at) pixel += StretchPixels(s, across, a, b, primary);
    if (a >= at && b <= origin) pixel -= StretchPixels(s, across, a, b, primary);
  }
  // Half the 32-bit range leaves headroom for adding an output's size to the coordinate.
  return int32_t(std::clamp<int64_t>(pixel, INT32_MIN / 2, INT32_MAX / 2));
}

} // namespace

// The output's place on the pixel desktop. The primary always comes out at 0,0, because no piece
// lies between its edge and itself. Only the corner goes through LayoutPixel; the size is the
// output's own pixels, so beside a denser output a gap may remain. An unusable output gives an
// empty rectangle.
QRect OutputBounds(const QWlState& s, const QWlOutput& o) {
  const QWlOutput* p = PrimaryOutput(s);
  if (!p || !OutputUsable(o)) return QRect{};
  const QRect l = OutputLogical(o);
  const QSize px = OutputPixels(o);
  return Bounds(LayoutPixel(s, true, l.Left, *p), LayoutPixel(s, false, l.Top, *p), px.Width,
                px.Height);
}

namespace {

// An output that is gone and one that is not usable are the same to callers: null. Windows hold
// the name rather than a pointer, so an output can vanish without leaving them a dangling address.
const QWlOutput* OutputNamed(const QWlState& s, uint32_t name) {
  auto it = s.Outputs.find(name);
  return it != s.Outputs.end() && OutputUsable(it->second) ? &it->second : nullptr;
}

// Before Open has set OutputsSettled, the descriptions are the starting state and not a change.
// Afterwards this only raises a flag, and Pump acts on it once the listeners have finished.
void NoteOutputChange(QWlOutput& o) {
  if (o.S->OutputsSettled) o.S->OutputsChanged = true;
}

void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                      const char*, const char*, int32_t transform) {
  auto& o = *static_cast<QWlOutput*>(data);
  o.GeometryX = x;
  o.GeometryY = y;
  o.Transform = transform;
}
void OnOutputMode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                  int32_t) {
  auto& o = *static_cast<QWlOutput*>(data);
  // An output may list further modes; taking one that is not current would give every size derived
  // from it the wrong pixels.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  o.ModeWidth = width;
  o.ModeHeight = height;
  // Before version 2 no done event closes a description.
  if (wl_output_get_version(output) < 2) {
    o.Ready = true;
    NoteOutputChange(o);
  }
}
void OnOutputDone(void* data, wl_output*) {
  auto& o = *static_cast<QWlOutput*>(data);
  o.Ready = true;
  NoteOutputChange(o);
}
void OnOutputScale(void* data, wl_output*, int32_t factor) {
  static_cast<QWlOutput*>(data)->Scale = std::max(factor, 1);
}
void OnOutputName(void* data, wl_output*, const char* name) {
  auto& o = *static_cast<QWlOutput*>(data);
  // The xdg-output name overwrites the label in OnXdgName, while this one only fills an empty
  // label, so the result does not depend on which event comes first.
  if (o.Label.empty() && name) o.Label = name;
}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                           OnOutputScale,    OnOutputName, OnOutputDescription};

void OnXdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto& o = *static_cast<QWlOutput*>(data);
  o.LogicalX = x;
  o.LogicalY = y;
}
void OnXdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto& o = *static_cast<QWlOutput*>(data);
  o.LogicalWidth = width;
  o.LogicalHeight = height;
  // An empty logical size counts as none, which sends OutputLogical back to the geometry and
  // scale.
  o.HasLogical = width > 0 && height > 0;
}
void OnXdgDone(void* data, zxdg_output_v1*) {
  // From version 3 on, the output's own done event closes the description.
  auto& o = *static_cast<QWlOutput*>(data);
  if (o.S->XdgOutputsVersion < 3) NoteOutputChange(o);
}
void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
  if (name) static_cast<QWlOutput*>(data)->Label = name;
}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener XdgOutputListener = {OnXdgPosition, OnXdgSize, OnXdgDone, OnXdgName,
                                                   OnXdgDescription};

// Globals are announced in no fixed order, so this is called both when an output appears and, for
// the outputs already known, when the manager does. The test of o.Xdg keeps an output from getting
// a second object.
void WatchXdgOutput(QWlState& s, QWlOutput& o) {
  if (!s.XdgOutputs || o.Xdg) return;
  o.Xdg = zxdg_output_manager_v1_get_xdg_output(s.XdgOutputs, o.Output);
  zxdg_output_v1_add_listener(o.Xdg, &XdgOutputListener, &o);
}

// The xdg object describes the output and goes before it. Both pointers are cleared, so a second
// call finds nothing to do.
void ForgetOutput(QWlOutput& o) {
  if (o.Xdg) zxdg_output_v1_destroy(o.Xdg);
  if (o.Output) {
    // The release request tells the compositor that the object is done with. Lower bound versions
    // do not have it, and there only the client's side is dropped.
    if (wl_output_get_version(o.Output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(o.Output);
    else
      wl_output_destroy(o.Output);
  }
  o.Xdg = nullptr;
  o.Output = nullptr;
}

// --- input ----------------------------------------------------------------------

// Screen pixels per compositor unit on a window's surface.
double UnitsToPixels(const QWlWindow& w) {
  // Callers also divide by this, as Map does when it places a child, so a scale that has not been
  // set yet must read as 1 and not 0.
  return w.PixelsPerUnit > 0 ? w.PixelsPerUnit : 1;
}

// The compositor forgets the image whenever the pointer leaves, so this runs on each enter and
// whenever the hidden state changes. The request is tied to the serial of the latest enter, which
// is why OnPointerEnter stores that serial first.
void ApplyCursor(QWlState& s) {
  if (!s.Pointer || !s.PointerWindow) return;
  if (s.CursorHidden) {
    // A null surface hides the pointer.
    wl_pointer_set_cursor(s.Pointer, s.PointerSerial, nullptr, 0, 0);
    return;
  }
  // The mark is set before the attempt, so a missing theme is looked for once per connection and
  // not on every enter.
  if (!s.CursorLoaded) {
    // The pointer's own image, from the user's cursor theme.
    s.CursorLoaded = true;
    const char* size = std::getenv("XCURSOR_SIZE");
    // Text that is not a number reads as 0 and falls back to 24, as does a negative size.
    int px = size ? std::atoi(size) : 0;
    s.CursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), px > 0 ? px : 24, s.Shm);
    if (s.CursorTheme) {
      s.CursorImage = wl_cursor_theme_get_cursor(s.CursorTheme, "left_ptr");
      if (!s.CursorImage) s.CursorImage = wl_cursor_theme_get_cursor(s.CursorTheme, "default");
    }
    if (s.CursorImage && s.CursorImage->image_count > 0)
      s.CursorSurface = wl_compositor_create_surface(s.Compositor);
  }
  // Without a theme the compositor keeps the image it shows.
  if (!s.CursorSurface) return;
  // CursorSurface is created only when the cursor has at least one image, so the first exists
  // here. An animated cursor stands still, since only that image is used.
  wl_cursor_image* image = s.CursorImage->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (!buffer) return;
  wl_pointer_set_cursor(s.Pointer, s.PointerSerial, s.CursorSurface, int32_t(image->hotspot_x),
                        int32_t(image->hotspot_y));
  wl_surface_attach(s.CursorSurface, buffer, 0, 0);
  wl_surface_damage_buffer(s.CursorSurface, 0, 0, int32_t(image->width), int32_t(image->height));
  wl_surface_commit(s.CursorSurface);
}

// Notes where the pointer is over a full-screen window: it lies on its
// output, so the place is known on the screen too.
void NoteShowPointer(QWlState& s, const QWlWindow& w) {
  s.PointerOnShow = w.FullScreen;
  if (!w.FullScreen) return;
  // A full-screen window's Rect is its output's place on the pixel desktop. With Left 1920 and
  // scale 1.5, a pointer at unit 100 is at screen pixel 2070.
  const double scale = UnitsToPixels(w);
  s.ShowPointerX = w.Rect.Left + s.PointerX * scale;
  s.ShowPointerY = w.Rect.Top + s.PointerY * scale;
}

void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
  auto& s = *static_cast<QWlState*>(data);
  QWlWindow* w = WindowOfSurface(s, surface);
  s.PointerSerial = serial;
  // A surface that belongs to no window of ours gives 0, and OnPointerMotion and ApplyCursor then
  // do nothing.
  s.PointerWindow = w ? w->Id : 0;
  // Where the pointer enters is no travel: the program's cursor moves only
  // by what it travels from here. Coming from another monitor's full-screen
  // window, though, the way from where it left that one counts, as on a
  // desktop that tells the pointer's place on the whole screen.
  s.PointerX = wl_fixed_to_double(x);
  s.PointerY = wl_fixed_to_double(y);
  if (w) {
    // PointerOnShow survives the leave event, so it still tells here whether the last window the
    // pointer was over was full screen. It and the old place must be read before NoteShowPointer
    // overwrites both.
    const bool fromShow = s.PointerOnShow && w->FullScreen;
    const double lastX = s.ShowPointerX, lastY = s.ShowPointerY;
    NoteShowPointer(s, *w);
    if (fromShow) {
      // Left at screen x 1915 and entered at 1925, the cursor moves by 10, although no motion
      // event reported that stretch.
      s.CursorX += s.ShowPointerX - lastX;
      s.CursorY += s.ShowPointerY - lastY;
    }
  }
  ApplyCursor(s);
}
// The place noted by NoteShowPointer stays as it is, because the next enter may need it to bridge
// the way to another output.
void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
  static_cast<QWlState*>(data)->PointerWindow = 0;
}
void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t fx, wl_fixed_t fy) {
  auto& s = *static_cast<QWlState*>(data);
  auto it = s.Windows.find(s.PointerWindow);
  if (it == s.Windows.end()) return;
  const double x = wl_fixed_to_double(fx), y = wl_fixed_to_double(fy);
  const double scale = UnitsToPixels(it->second);
  // The cursor is moved by the difference from the last place and not set to the pointer's place,
  // so a position given through SetCursorPos holds and later motion adds to it.
  s.CursorX += (x - s.PointerX) * scale;
  s.CursorY += (y - s.PointerY) * scale;
  s.PointerX = x;
  s.PointerY = y;
  NoteShowPointer(s, it->second);
  // The message carries window pixels packed as in Win32, x in the low word and y in the high one.
  // Unit 100.4 at scale 1.5 is 150.6 and is reported as 151.
  const auto px = int32_t(std::lround(x * scale)), py = int32_t(std::lround(y * scale));
  s.Input.push_back(
      QMessage{it->first, WM_MOUSEMOVE, 0, intptr_t((py & 0xFFFF) << 16 | (px & 0xFFFF))});
}
// libwayland aborts when an event arrives for which the listener has a null entry, so events the
// program ignores still need a function. The same holds for the other empty handlers.
void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener PointerListener = {
    OnPointerEnter,        OnPointerLeave,       OnPointerMotion,     OnPointerButton,
    OnPointerAxis,         OnPointerFrame,       OnPointerAxisSource, OnPointerAxisStop,
    OnPointerAxisDiscrete, OnPointerAxisValue120};

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size) {
  auto& s = *static_cast<QWlState*>(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && s.Xkb && size > 0) {
    // From seat version 7 on the compositor may hand out a descriptor that can only be mapped
    // privately, and the seat is bound up to 7.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // The text ends in a NUL within Size.
      xkb_keymap* keymap = xkb_keymap_new_from_buffer(
          s.Xkb, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      // A text that does not compile leaves the old keymap and state in use. A new one replaces
      // both together, since the state belongs to its keymap; OnModifiers then fills the fresh
      // state.
      if (keymap) {
        if (s.Keys) xkb_state_unref(s.Keys);
        if (s.Keymap) xkb_keymap_unref(s.Keymap);
        s.Keymap = keymap;
        s.Keys = xkb_state_new(keymap);
      }
    }
  }
  // The descriptor belongs to the receiver in every case, also when the format is unknown or the
  // mapping failed.
  close(fd);
}
void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
  auto& s = *static_cast<QWlState*>(data);
  QWlWindow* w = WindowOfSurface(s, surface);
  // This is what GetForegroundWindow reports and where OnKey sends its messages. Keys already held
  // when the focus arrives are passed over.
  s.KeyboardWindow = w ? w->Id : 0;
}
void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
  static_cast<QWlState*>(data)->KeyboardWindow = 0;
}
void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  auto& s = *static_cast<QWlState*>(data);
  // Without a window of ours in focus the key has no addressee and is dropped.
  if (!s.Windows.count(s.KeyboardWindow)) return;
  // The key's symbol on its first level (as X11 reports it unshifted), in
  // the layout in use; a key without a keymap still reaches the program.
  uint32_t code = KeyCodeOfKeysym(0);
  if (s.Keymap && s.Keys) {
    const xkb_keycode_t k = key + 8; // evdev codes are the keymap's less 8
    const xkb_layout_index_t layout = xkb_state_key_get_layout(s.Keys, k);
    const xkb_keysym_t* syms = nullptr;
    // Level 0 leaves Shift out, so a letter gives the same code with or without it. The layout, in
    // contrast, is the one OnModifiers last reported.
    if (layout != XKB_LAYOUT_INVALID &&
        xkb_keymap_key_get_syms_by_level(s.Keymap, k, layout, 0, &syms) > 0)
      code = KeyCodeOfKeysym(syms[0]);
  }
  const uint32_t message = state == WL_KEYBOARD_KEY_STATE_PRESSED ? WM_KEYDOWN : WM_KEYUP;
  // The queue holds one message per press or release. OnRepeatInfo does nothing, so a held key
  // makes no further messages here.
  s.Input.push_back(QMessage{s.KeyboardWindow, message, code, 0});
}
void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
  auto& s = *static_cast<QWlState*>(data);
  // The group goes in as the locked layout, and OnKey's lookup of the layout rests on it. With no
  // keymap there is no state to update.
  if (s.Keys) xkb_state_update_mask(s.Keys, depressed, latched, locked, 0, 0, group);
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener KeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                               OnKey,    OnModifiers,     OnRepeatInfo};

// No leave event follows for a released pointer, so PointerWindow is cleared by hand; otherwise
// ApplyCursor and later code would still take it to be over the window.
void ReleasePointer(QWlState& s) {
  if (!s.Pointer) return;
  if (wl_pointer_get_version(s.Pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
    wl_pointer_release(s.Pointer);
  else
    wl_pointer_destroy(s.Pointer);
  s.Pointer = nullptr;
  s.PointerWindow = 0;
}

// As with the pointer, the focus is cleared here because no leave event will do it.
void ReleaseKeyboard(QWlState& s) {
  if (!s.Keyboard) return;
  if (wl_keyboard_get_version(s.Keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
    wl_keyboard_release(s.Keyboard);
  else
    wl_keyboard_destroy(s.Keyboard);
  s.Keyboard = nullptr;
  s.KeyboardWindow = 0;
}

// A seat gains and loses its pointer and keyboard as devices come and go
// (a virtual keyboard, a plugged mouse).
void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto& s = *static_cast<QWlState*>(data);
  // Each event gives the full set of devices. A device already held is kept, a new one is fetched,
  // and a missing bit releases what was held; without the test for null a repeated event would
  // fetch a second object.
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !s.Pointer) {
    s.Pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s.Pointer, &PointerListener, &s);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER)) {
    ReleasePointer(s);
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !s.Keyboard) {
    s.Keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s.Keyboard, &KeyboardListener, &s);
  } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD)) {
    ReleaseKeyboard(s);
  }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener SeatListener = {OnSeatCapabilities, OnSeatName};

// The devices come from the seat and are released before it. Clearing Seat lets OnGlobal take up a
// seat announced later.
void ForgetSeat(QWlState& s) {
  ReleasePointer(s);
  ReleaseKeyboard(s);
  if (s.Seat) {
    if (wl_seat_get_version(s.Seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
      wl_seat_release(s.Seat);
    else
      wl_seat_destroy(s.Seat);
  }
  s.Seat = nullptr;
  s.SeatName = 0;
}

// --- globals ------------------------------------------------------------------------

void OnPing(void*, xdg_wm_base* base, uint32_t serial) {
  // A compositor that gets no answer takes the program for hung.
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener WmBaseListener = {OnPing};

// Only the exact value counts; a variable that is unset or holds anything else leaves the default.
bool Switched(const char* variable, const char* value) {
  const char* v = std::getenv(variable);
  return v && std::strcmp(v, value) == 0;
}

// The lower of the two versions is bound. Asking for more than is offered is a protocol error, and
// taking more than wanted could bring events the listeners have no entry for: offered 6 and wanted
// 4 gives 4.
template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  auto& s = *static_cast<QWlState*>(data);
  // The first global of each kind is kept and later ones are passed over; only outputs are taken
  // one and all.
  const std::string i = interface;
  if (i == wl_compositor_interface.name && !s.Compositor) {
    s.Compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    // The version actually bound is kept, because ApplyScale may use the buffer scale only from
    // version 3 on.
    s.CompositorVersion = std::min(version, 4u);
  } else if (i == wl_subcompositor_interface.name && !s.Subcompositor) {
    s.Subcompositor =
        Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
  } else if (i == wl_shm_interface.name && !s.Shm) {
    s.Shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (i == xdg_wm_base_interface.name && !s.WmBase) {
    s.WmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 5);
    xdg_wm_base_add_listener(s.WmBase, &WmBaseListener, &s);
  } else if (i == zwlr_layer_shell_v1_interface.name && !s.LayerShell &&
             !Switched("LUMIVALE_WAYLAND_SHELL", "xdg")) {
    // With the variable set to "xdg" LayerShell stays null, and Map then makes full-screen windows
    // as ordinary toplevels in full-screen state.
    s.LayerShell =
        Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
  } else if (i == wp_viewporter_interface.name && !s.Viewporter) {
    s.Viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (i == wp_fractional_scale_manager_v1_interface.name && !s.FractionalScale) {
    s.FractionalScale = Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (i == zxdg_output_manager_v1_interface.name && !s.XdgOutputs) {
    // Kept for OnXdgDone, which must know whether its event or the output's own done closes a
    // description.
    s.XdgOutputsVersion = std::min(version, 3u);
    s.XdgOutputs =
        Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
    for (auto& [n, o] : s.Outputs) WatchXdgOutput(s, o);
  } else if (i == zwlr_screencopy_manager_v1_interface.name && !s.ScreenCopy &&
             !Switched("LUMIVALE_WAYLAND_SCREENCOPY", "0")) {
    s.ScreenCopyVersion = std::min(version, 3u);
    s.ScreenCopy = Bind<zwlr_screencopy_manager_v1>(
        registry, name, &zwlr_screencopy_manager_v1_interface, version, 3);
  } else if (i == wl_seat_interface.name && !s.Seat) {
    s.Seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 7);
    s.SeatName = name;
    wl_seat_add_listener(s.Seat, &SeatListener, &s);
  } else if (i == wl_output_interface.name) {
    // The listeners are given the entry's address, so the table must not move its entries, and
    // ForgetOutput has to run before an entry is erased.
    QWlOutput& o = s.Outputs[name];
    o.S = &s;
    o.Name = name;
    o.Output = Bind<wl_output>(registry, name, &wl_output_interface, version, 4);
    wl_output_add_listener(o.Output, &OutputListener, &o);
    WatchXdgOutput(s, o);
  }
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto& s = *static_cast<QWlState*>(data);
  auto it = s.Outputs.find(name);
  if (it != s.Outputs.end()) {
    // The objects go first, because their listeners point at the entry. Windows on this output
    // still hold its name until Pump finds that OutputNamed no longer knows it.
    ForgetOutput(it->second);
    s.Outputs.erase(it);
    if (s.OutputsSettled) s.OutputsChanged = true;
  } else if (name == s.SeatName) {
    ForgetSeat(s);
  }
}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

} // namespace

// --- the connection ------------------------------------------------------------------

QWlWindow* WindowOfSurface(QWlState& s, wl_surface* surface) {
  // An event can name a surface that the program has just destroyed; libwayland then passes null.
  if (!surface) return nullptr;
  for (auto& [id, w] : s.Windows)
    if (w.Surface == surface) return &w;
  return nullptr;
}

void WaylandConnectionLost(QWlState& s) {
  // Several calls may notice the same failure. The guard makes sure that the message is printed
  // and the close request posted only once.
  if (s.Broken) return;
  s.Broken = true;
  // The display may have recorded no error of its own; the text is then that of a broken pipe.
  const int error = wl_display_get_error(s.Display);
  std::fprintf(stderr, "Lumivale: the connection to the Wayland compositor failed (%s)\n",
               std::strerror(error ? error : EPIPE));
  // The show ends as after a close request: the settings are saved and the
  // program ends normally.
  if (s.Windows.count(s.MainWindow))
    s.Posted.push_back(QMessage{s.MainWindow, WM_CLOSE, 0, 0});
  else
    s.Quit = true;
}

void WaylandFlush(QWlState& s) {
  if (s.Broken || !s.Display) return;
  // A full socket (EAGAIN) empties as the compositor reads; the next flush
  // sends the rest.
  if (wl_display_flush(s.Display) < 0 && errno != EAGAIN) WaylandConnectionLost(s);
}

// One round of sending, waiting and running the listeners. Descriptor is a second source that ends
// the wait, or negative for none; it is not read here. The result is false only when the
// connection is lost, so a wait that merely timed out is true.
bool WaylandDispatch(QWlState& s, int32_t timeoutMs, int descriptor) {
  if (s.Broken || !s.Display) return false;
  wl_display* d = s.Display;
  // Preparing to read fails while events wait in the queue, so those are dispatched until it is
  // empty. Once it succeeds, each way out must either read or cancel, or another reader of this
  // display would wait forever.
  while (wl_display_prepare_read(d) != 0)
    if (wl_display_dispatch_pending(d) < 0) {
      WaylandConnectionLost(s);
      return false;
    }
  bool unsent = false;
  // Requests must leave before the wait, or the program could sleep waiting for an answer to
  // something it has not sent.
  if (wl_display_flush(d) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(d);
      WaylandConnectionLost(s);
      return false;
    }
    // The wait then also ends when the socket takes data again, and the next flush sends the rest.
    unsent = true;
  }
  pollfd fds[2] = {{wl_display_get_fd(d), short(POLLIN | (unsent ? POLLOUT : 0)), 0},
                   {descriptor, POLLIN, 0}};
  const int n = poll(fds, descriptor >= 0 ? 2 : 1, timeoutMs);
  // A signal makes poll return -1 and a timeout 0; both take the other branch, which gives up the
  // prepared read. Reading gives it up by itself, even when it fails.
  if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(d) < 0) {
      WaylandConnectionLost(s);
      return false;
    }
  } else {
    wl_display_cancel_read(d);
  }
  // Reading only fills the queue. The listeners run here, on this thread and inside this call.
  if (wl_display_dispatch_pending(d) < 0) {
    WaylandConnectionLost(s);
    return false;
  }
  return true;
}

QWaylandHost::QWaylandHost() : S(std::make_unique<QWlState>()) {}

QWaylandHost::~QWaylandHost() {
  Close();
}

QServices QWaylandHost::Services() {
  // The dialog host's text service is preferred when it has one. The choice is made at the time of
  // the call, so services fetched before UseDialogHost do not pick it up.
  QTextService* text = this;
  if (FDialogHost && FDialogHost->Services().Text) text = FDialogHost->Services().Text;
  return QServices{.System = this, .Windows = this, .Surface = this, .Text = text, .Dialogs = this};
}

bool QWaylandHost::LayerShellActive() const {
  return S->LayerShell != nullptr;
}

bool QWaylandHost::ScreenCopyActive() const {
  return S->ScreenCopy != nullptr;
}

bool QWaylandHost::Open(const char* displayName) {
  // A second call keeps the open connection, whatever name it is given.
  if (S->Display) return true;
  wl_display* d = wl_display_connect(displayName);
  if (!d) return false;
  QWlState& s = *S;
  s.Display = d;
  s.Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  s.Registry = wl_display_get_registry(d);
  wl_registry_add_listener(s.Registry, &RegistryListener, &s);
  // The globals, then the outputs' descriptions, then those the xdg-output
  // objects made in the second trip send.
  bool ok =
      wl_display_roundtrip(d) >= 0 && wl_display_roundtrip(d) >= 0 && wl_display_roundtrip(d) >= 0;
  // Without a compositor object, shared memory or either shell no window could be shown. One shell
  // is enough here, but UpdateMapping maps ordinary windows only with xdg_wm_base.
  if (!ok || !s.Compositor || !s.Shm || (!s.WmBase && !s.LayerShell)) {
    Close();
    return false;
  }
  // From here on an output event counts as a change. KnownMonitors is the list Pump compares with,
  // so it must be taken after the descriptions have arrived.
  s.OutputsSettled = true;
  s.OutputsChanged = false;
  s.KnownMonitors = Monitors();
  QRect p = PrimaryMonitorRect();
  // Wayland does not tell a program where the pointer is on the screen, so the program's own
  // cursor starts in the middle of the primary.
  s.CursorX = p.Left + RectWidth(p) / 2;
  s.CursorY = p.Top + RectHeight(p) / 2;
  return true;
}

void QWaylandHost::Close() {
  QWlState& s = *S;
  if (!s.Display) return;
  std::vector<QWindowId> ids;
  for (const auto& [id, w] : s.Windows) ids.push_back(id);
  // Children first: a subsurface goes before its parent's surface.
  std::sort(ids.begin(), ids.end(),
            [&](QWindowId a, QWindowId b) { return s.Windows[a].Parent > s.Windows[b].Parent; });
  // Ids count up, so the order holds for deeper nesting too: window 2, its child 3 and grandchild
  // 4 have the parents 0, 2 and 3 and go as 4, 3, 2. The windows get no WM_DESTROY on this way.
  for (QWindowId id : ids) {
    QWlWindow& w = s.Windows[id];
    w.Visible = false;
    UpdateMapping(w);
    WaylandFreeBuffers(w);
  }
  // The windows' listeners point into the table, so it is cleared after the loop has taken the
  // windows down.
  s.Windows.clear();
  if (s.CursorSurface) wl_surface_destroy(s.CursorSurface);
  if (s.CursorTheme) wl_cursor_theme_destroy(s.CursorTheme);
  s.CursorSurface = nullptr;
  s.CursorTheme = nullptr;
  s.CursorImage = nullptr;
  s.CursorLoaded = false;
  ForgetSeat(s);
  for (auto& [name, o] : s.Outputs) ForgetOutput(o);
  s.Outputs.clear();
  if (s.Keys) xkb_state_unref(s.Keys);
  if (s.Keymap) xkb_keymap_unref(s.Keymap);
  if (s.Xkb) xkb_context_unref(s.Xkb);
  s.Keys = nullptr;
  s.Keymap = nullptr;
  s.Xkb = nullptr;
  if (s.ScreenCopy) zwlr_screencopy_manager_v1_destroy(s.ScreenCopy);
  if (s.XdgOutputs) zxdg_output_manager_v1_destroy(s.XdgOutputs);
  if (s.FractionalScale) wp_fractional_scale_manager_v1_destroy(s.FractionalScale);
  if (s.Viewporter) wp_viewporter_destroy(s.Viewporter);
  if (s.LayerShell) zwlr_layer_shell_v1_destroy(s.LayerShell);
  if (s.WmBase) xdg_wm_base_destroy(s.WmBase);
  if (s.Shm) wl_shm_destroy(s.Shm);
  if (s.Subcompositor) wl_subcompositor_destroy(s.Subcompositor);
  if (s.Compositor) wl_compositor_destroy(s.Compositor);
  if (s.Registry) wl_registry_destroy(s.Registry);
  // Sends the destroy requests still in the buffer before the socket closes.
  wl_display_flush(s.Display);
  wl_display_disconnect(s.Display);
  *S = QWlState{};
}

// Takes ownership; a host set before is destroyed. Services, the dialogs and the screen saver
// settings look at it on each call.
void QWaylandHost::UseDialogHost(std::unique_ptr<QHost> host) {
  FDialogHost = std::move(host);
}

QDialogService* QWaylandHost::DialogHost() const {
  return FDialogHost ? FDialogHost->Services().Dialogs : nullptr;
}

void QWaylandHost::Sync() {
  // Waits until the compositor has handled everything sent so far. Listeners run meanwhile, so
  // messages may be queued afterwards.
  if (S->Display && !S->Broken && wl_display_roundtrip(S->Display) < 0) WaylandConnectionLost(*S);
}

// --- the outputs as monitors ------------------------------------------------------------

std::vector<QMonitorInfo> QWaylandHost::Monitors() {
  std::vector<QMonitorInfo> list;
  // The primary comes first in the list and the rest follow in the table's order. With no usable
  // output the list is empty.
  const QWlOutput* primary = PrimaryOutput(*S);
  if (!primary) return list;
  auto add = [&](const QWlOutput& o) {
    QMonitorInfo m;
    m.Bounds = OutputBounds(*S, o);
    m.Primary = &o == primary;
    // 96 dots per inch stand for one pixel per unit: 2880 pixels over 1920 units give 144.
    m.Dpi = uint32_t(
        std::lround(96.0 * double(OutputPixels(o).Width) / double(RectWidth(OutputLogical(o)))));
    m.Name = o.Label;
    list.push_back(m);
  };
  add(*primary);
  for (const auto& [name, o] : S->Outputs)
    if (&o != primary && OutputUsable(o)) add(o);
  return list;
}

QRect QWaylandHost::PrimaryMonitorRect() {
  const QWlOutput* p = PrimaryOutput(*S);
  return p ? OutputBounds(*S, *p) : QRect{};
}

QRect QWaylandHost::DesktopRect() {
  // The smallest rectangle around all monitors, gaps included. Its left or top is negative when an
  // output lies before the primary: 0 to 2560 and -1920 to 0 make -1920 to 2560.
  QRect all;
  bool any = false;
  for (const QMonitorInfo& m : Monitors()) {
    if (!any) {
      all = m.Bounds;
      any = true;
      continue;
    }
    all.Left = std::min(all.Left, m.Bounds.Left);
    all.Top = std::min(all.Top, m.Bounds.Top);
    all.Right = std::max(all.Right, m.Bounds.Right);
    all.Bottom = std::max(all.Bottom, m.Bounds.Bottom);
  }
  return all;
}

// --- events and messages ------------------------------------------------------------------

void QWaylandHost::Pump(int32_t timeoutMs) {
  QWlState& s = *S;
  if (!s.Display) return;
  // The descriptor lets a close request from outside end the wait as well. The listeners may raise
  // OutputsChanged in this call, so the flag is looked at after it.
  WaylandDispatch(s, timeoutMs, CloseRequestDescriptor());
  if (!s.OutputsChanged) return;
  s.OutputsChanged = false;
  std::vector<QMonitorInfo> now = Monitors();
  // A new description with the same result, such as a repeated done event, must not disturb the
  // windows or send them a message.
  if (now == s.KnownMonitors) return;
  s.KnownMonitors = now;
  // Full-screen windows follow their outputs: the primary's to the new
  // primary, the others to where their output now lies; a window whose
  // output went away leaves the screen until it is placed again.
  const QWlOutput* primary = PrimaryOutput(s);
  for (auto& [id, w] : s.Windows) {
    if (!w.FullScreen) continue;
    const uint32_t was = w.OutputName;
    if (w.FollowsPrimary) w.OutputName = primary ? primary->Name : 0;
    // On another output, a surface the compositor closed comes back.
    if (w.OutputName != was) w.Closed = false;
    if (const QWlOutput* o = OutputNamed(s, w.OutputName))
      w.Rect = OutputBounds(s, *o);
    else
      w.OutputName = 0;
  }
  // Runs after all rectangles and output names are set, so each surface is made once for the final
  // layout.
  UpdateAllMappings();
  QRect p = PrimaryMonitorRect();
  // Packed as Win32 does it, height in the high word: 2560x1440 gives 1440 * 65536 + 2560. The 32
  // below is the colour depth. Child windows get no message.
  const intptr_t size = intptr_t((RectHeight(p) & 0xFFFF) << 16 | (RectWidth(p) & 0xFFFF));
  for (const auto& [id, w] : s.Windows)
    if (!w.Parent) s.Posted.push_back(QMessage{id, WM_DISPLAYCHANGE, 32, size});
}

bool QWaylandHost::PeekMessage(QMessage& message) {
  QWlState& s = *S;
  if (!s.Display) return QNoDisplayWindows::PeekMessage(message);
  Pump(0);
  // Queued messages go before paints, so a window that keeps invalidating itself cannot hold back
  // input or a close request.
  if (s.TakeQueued(message)) return true;
  for (auto& [id, w] : s.Windows) {
    if (w.Visible && w.NeedsPaint) {
      // Taken once per invalidation, so a procedure that does not paint
      // cannot make the loop spin.
      w.NeedsPaint = false;
      message = QMessage{id, WM_PAINT, 0, 0};
      return true;
    }
  }
  return false;
}

// Asks the same questions as PeekMessage but takes nothing, so NeedsPaint stays set. The close
// request is looked at last and without waiting.
bool QWaylandHost::MessagePending() {
  QWlState& s = *S;
  Pump(0);
  if (s.Queued()) return true;
  for (const auto& [id, w] : s.Windows)
    if (w.Visible && w.NeedsPaint) return true;
  return QPosixSystem::WaitCloseRequest(0);
}

bool QWaylandHost::WaitMessage(QMessage& message, int32_t timeoutMs) {
  if (!S->Display) return PeekMessage(message);
  // Once the connection failed nothing more can come from the compositor.
  return WaitToTake(
      timeoutMs, [&] { return PeekMessage(message); },
      [this](int32_t left) {
        // The wait happens in the poll on the compositor's socket, and PeekMessage is tried again
        // after it.
        Pump(left);
        return !S->Broken;
      });
}

bool QWaylandHost::WaitForMessage(uint32_t timeoutMs) {
  if (!S->Display) return QNoDisplayWindows::WaitForMessage(timeoutMs);
  // A released buffer wakes the poll too; once the connection failed only
  // a close request can come.
  return WaitToTake(
      WaitLimit(timeoutMs), [this] { return MessagePending(); },
      [this](int32_t left) {
        if (!S->Broken) {
          Pump(left);
          return true;
        }
        // With the connection gone there is no socket to poll, so the wait is for the close
        // request alone.
        QPosixSystem::WaitCloseRequest(uint32_t(left));
        return false;
      });
}

bool QWaylandHost::GetMessage(QMessage& message) {
  if (!S->Display) return QNoDisplayWindows::GetMessage(message);
  // The wait has no limit while the connection stands. Ending without a message means that nothing
  // can come any more, so WM_QUIT is made up to let the program's message loop end.
  if (!WaitMessage(message, S->Broken ? 0 : -1)) message = QMessage{0, WM_QUIT, 0, 0};
  return message.Message != WM_QUIT;
}

// Only queues; the window's procedure runs when the loop later dispatches the message. Unknown ids
// are refused, and the desktop's counts as one, since it is not in the table.
bool QWaylandHost::PostMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
  if (!S->Windows.count(window)) return false;
  S->Posted.push_back(QMessage{window, message, wParam, lParam});
  return true;
}

void QWaylandHost::PostQuitMessage(int32_t exitCode) {
  if (!S->Display) return QNoDisplayWindows::PostQuitMessage(exitCode);
  S->Quit = true;
  S->QuitCode = exitCode;
}

intptr_t QWaylandHost::DispatchMessage(const QMessage& message) {
  // WM_QUIT is meant for the loop and belongs to no window.
  if (message.Message == WM_QUIT) return 0;
  return SendMessage(message.Window, message.Message, message.WParam, message.LParam);
}

intptr_t QWaylandHost::SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  // Calls the procedure at once. A message still queued for a window that has since been destroyed
  // finds no entry here and is dropped. The procedure may change the table, so the iterator is not
  // used after the call.
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return 0;
  return S->Send(*this, it->second.ClassName, window, message, wParam, lParam);
}

// --- windows on the compositor --------------------------------------------------------------

namespace {

// Tells the compositor how the window's buffers, at the window's own pixels,
// map onto the size it gave the surface: a whole scale through the buffer
// scale, any other through the viewport.
void ApplyScale(QWlWindow& w) {
  QWlState& s = *w.S;
  const int32_t bw = RectWidth(w.Rect), bh = RectHeight(w.Rect);
  const int32_t lw = w.LogicalWidth, lh = w.LogicalHeight;
  // A window without pixels or without a granted size has no scale; the old one stays.
  if (bw <= 0 || bh <= 0 || lw <= 0 || lh <= 0) return;
  // 3840x2160 pixels on 1920x1080 units give k = 2 and fit exactly. With 2880x1620 the division
  // gives 1, 1 * 1920 is not 2880, and the viewport takes over with 1.5.
  const int32_t k = bw / lw;
  if (k >= 1 && bw == k * lw && bh == k * lh && (k == 1 || s.CompositorVersion >= 3)) {
    if (s.CompositorVersion >= 3) wl_surface_set_buffer_scale(w.Surface, k);
    // The -1 pair removes a destination set earlier, which would otherwise still override the
    // size.
    if (w.Viewport) wp_viewport_set_destination(w.Viewport, -1, -1);
    w.PixelsPerUnit = k;
  } else if (w.Viewport) {
    // An earlier whole scale is undone, so that the viewport alone decides. These settings are
    // pending and show with the surface's next commit.
    if (s.CompositorVersion >= 3) wl_surface_set_buffer_scale(w.Surface, 1);
    wp_viewport_set_destination(w.Viewport, lw, lh);
    w.PixelsPerUnit = double(bw) / double(lw);
  } else {
    // Neither fits: the compositor shows the buffer at one unit a pixel.
    if (s.CompositorVersion >= 3) wl_surface_set_buffer_scale(w.Surface, 1);
    w.PixelsPerUnit = 1;
  }
  // The show covers its surface whole: nothing behind it needs drawing.
  wl_region* opaque = wl_compositor_create_region(s.Compositor);
  // The region is counted in surface units, not pixels. The surface takes a copy, so the region
  // can be destroyed right after.
  wl_region_add(opaque, 0, 0, lw, lh);
  wl_surface_set_opaque_region(w.Surface, opaque);
  wl_region_destroy(opaque);
}

// The window's size in the compositor's units, where the compositor leaves
// it to the program: its pixels at the preferred (else the primary's) scale.
void ChooseLogicalSize(QWlWindow& w) {
  // The preferred scale comes in 120ths: 180 means 1.5, and 1500 pixels become 1000 units. The
  // lower limit of 1 keeps a tiny window from rounding to 0, which ApplyScale would turn away.
  const double ratio = w.PreferredScale ? w.PreferredScale / 120.0 : PrimaryRatio(*w.S);
  w.LogicalWidth = std::max(1, int32_t(std::lround(RectWidth(w.Rect) / ratio)));
  w.LogicalHeight = std::max(1, int32_t(std::lround(RectHeight(w.Rect) / ratio)));
}

// Where layer surfaces, toplevels and subsurfaces come together once their size is known. A width
// or height of 0 means that the compositor leaves the size to the program; a full-screen window
// then takes its output's logical size.
void Configured(QWlWindow& w, int32_t width, int32_t height) {
  if (width > 0 && height > 0 && w.FullScreen) {
    w.LogicalWidth = width;
    w.LogicalHeight = height;
  } else if (w.FullScreen) {
    const QWlOutput* o = OutputNamed(*w.S, w.OutputName);
    QRect l = o ? OutputLogical(*o) : QRect{};
    w.LogicalWidth = RectWidth(l);
    w.LogicalHeight = RectHeight(l);
    if (w.LogicalWidth <= 0) ChooseLogicalSize(w);
  } else {
    // An ordinary window keeps the size the program gave it.
    ChooseLogicalSize(w);
  }
  // Later configures, such as a change of size, only rescale and present again. Unmap clears the
  // flag, so each new surface has a first configure of its own.
  const bool first = !w.Configured;
  w.Configured = true;
  ApplyScale(w);
  WaylandPresentWhole(w);
  // On the screen at last: the program paints it (a frame drawn before
  // already shows).
  if (first && w.Visible) w.NeedsPaint = true;
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                      uint32_t height) {
  auto& w = *static_cast<QWlWindow*>(data);
  // The acknowledgement must precede the commit that answers it, and Configured may make that
  // commit.
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  Configured(w, int32_t(width), int32_t(height));
}
void Unmap(QWlWindow& w);

void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  // The compositor took the surface away (its output went, or it was asked
  // to close it): a close request for the window, which comes back on the
  // screen only when the program places it anew.
  auto& w = *static_cast<QWlWindow*>(data);
  // Posted and not sent, because listeners run in the midst of a dispatch. Closed then keeps
  // UpdateMapping from mapping the window again at once.
  w.S->Posted.push_back(QMessage{w.Id, WM_CLOSE, 0, 0});
  w.Closed = true;
  Unmap(w);
}
const zwlr_layer_surface_v1_listener LayerListener = {OnLayerConfigure, OnLayerClosed};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto& w = *static_cast<QWlWindow*>(data);
  w.LogicalWidth = width; // taken up by the xdg surface's configure that follows
  w.LogicalHeight = height;
}
void OnToplevelClose(void* data, xdg_toplevel*) {
  auto& w = *static_cast<QWlWindow*>(data);
  // Nothing is taken down here; the surface stays until the program answers the message.
  w.S->Posted.push_back(QMessage{w.Id, WM_CLOSE, 0, 0});
}
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                OnToplevelBounds, OnToplevelCapabilities};

void OnXdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto& w = *static_cast<QWlWindow*>(data);
  xdg_surface_ack_configure(surface, serial);
  // The size is the one OnToplevelConfigure stored just before. ApplyScale works on these same
  // fields afterwards.
  Configured(w, w.LogicalWidth, w.LogicalHeight);
}
const xdg_surface_listener XdgSurfaceListener = {OnXdgSurfaceConfigure};

void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  auto& w = *static_cast<QWlWindow*>(data);
  // Counted in 120ths and only noted; ChooseLogicalSize uses it when a size is next chosen.
  w.PreferredScale = scale;
}
const wp_fractional_scale_v1_listener FractionalListener = {OnPreferredScale};

void OnSurfaceEnter(void*, wl_surface*, wl_output*) {}
void OnSurfaceLeave(void*, wl_surface*, wl_output*) {}
const wl_surface_listener SurfaceListener = {OnSurfaceEnter, OnSurfaceLeave};

// Takes the window off the compositor; its buffers and their frames stay.
void Unmap(QWlWindow& w) {
  QWlState& s = *w.S;
  if (!w.Surface) return;
  // No leave event for this window can be matched once its surface is gone, so focus and pointer
  // are given up here.
  if (s.PointerWindow == w.Id) s.PointerWindow = 0;
  if (s.KeyboardWindow == w.Id) s.KeyboardWindow = 0;
  // Order matters: the extras and the role objects go before the surface they belong to, and the
  // toplevel before its xdg surface. The protocol treats the reverse as an error.
  if (w.Fractional) wp_fractional_scale_v1_destroy(w.Fractional);
  if (w.Viewport) wp_viewport_destroy(w.Viewport);
  if (w.Layer) zwlr_layer_surface_v1_destroy(w.Layer);
  if (w.Toplevel) xdg_toplevel_destroy(w.Toplevel);
  if (w.XdgSurface) xdg_surface_destroy(w.XdgSurface);
  if (w.Subsurface) wl_subsurface_destroy(w.Subsurface);
  wl_surface_destroy(w.Surface);
  w.Fractional = nullptr;
  w.Viewport = nullptr;
  w.Layer = nullptr;
  w.Toplevel = nullptr;
  w.XdgSurface = nullptr;
  w.Subsurface = nullptr;
  w.Surface = nullptr;
  // A new surface may not show a buffer before its own configure, so the state of the old one must
  // not carry over.
  w.Configured = w.Shown = false;
}

// Puts the window on the compositor in the role its state asks for.
void Map(QWlWindow& w, QWlWindow* parent) {
  QWlState& s = *w.S;
  w.Surface = wl_compositor_create_surface(s.Compositor);
  wl_surface_add_listener(w.Surface, &SurfaceListener, &w);
  if (s.Viewporter) w.Viewport = wp_viewporter_get_viewport(s.Viewporter, w.Surface);
  // A scale such as 1.5 can only be shown through the viewport, so without one the preferred scale
  // is not asked for.
  if (s.FractionalScale && s.Viewporter) {
    w.Fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(s.FractionalScale, w.Surface);
    wp_fractional_scale_v1_add_listener(w.Fractional, &FractionalListener, &w);
  }
  // A surface cannot change its role or move its layer to another output. UpdateMapping compares
  // these two with the window's wishes to find out when a new surface is due.
  w.RoleFullScreen = w.FullScreen;
  w.RoleOutput = w.OutputName;
  // Null for a window without an output. The full-screen branches below use it unchecked, because
  // UpdateMapping maps such a window only when its output is usable.
  const QWlOutput* output = OutputNamed(s, w.OutputName);
  if (parent) {
    // A child lies over its parent at the parent's scale.
    w.Subsurface = wl_subcompositor_get_subsurface(s.Subcompositor, w.Surface, parent->Surface);
    // A child's Rect is in pixels from its parent's corner: Left 300 at a parent scale of 1.5 is
    // unit 200.
    const double ratio = UnitsToPixels(*parent);
    wl_subsurface_set_position(w.Subsurface, int32_t(std::lround(w.Rect.Left / ratio)),
                               int32_t(std::lround(w.Rect.Top / ratio)));
    // Lets the child's drawing appear with its own commits, without waiting for one on the parent.
    wl_subsurface_set_desync(w.Subsurface);
    // ChooseLogicalSize divides by 120 again and so arrives at the parent's scale: 1.5 is stored
    // as 180.
    w.PreferredScale = uint32_t(std::lround(ratio * 120));
    // The compositor sends no configure for a subsurface, so this step is taken here, with the
    // size left open.
    Configured(w, 0, 0);
    // The position takes effect with the parent's next commit.
    wl_surface_commit(parent->Surface);
  } else if (w.FullScreen && s.LayerShell) {
    // Above every window and panel, over the whole output, taking the
    // keyboard: a screen saver's surface.
    w.Layer = zwlr_layer_shell_v1_get_layer_surface(s.LayerShell, w.Surface, output->Output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "lumivale");
    zwlr_layer_surface_v1_add_listener(w.Layer, &LayerListener, &w);
    // Size 0 asks the compositor to fill the space between the anchors, and it is allowed only
    // with opposite edges anchored, as all four are below.
    zwlr_layer_surface_v1_set_size(w.Layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        w.Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With -1 the surface ignores the room that panels reserve and reaches under them to the
    // screen's edges.
    zwlr_layer_surface_v1_set_exclusive_zone(w.Layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        w.Layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    // This first commit carries no buffer; it asks for the configure, and drawing waits for that.
    // The toplevel branch ends the same way.
    wl_surface_commit(w.Surface);
  } else {
    w.XdgSurface = xdg_wm_base_get_xdg_surface(s.WmBase, w.Surface);
    xdg_surface_add_listener(w.XdgSurface, &XdgSurfaceListener, &w);
    w.Toplevel = xdg_surface_get_toplevel(w.XdgSurface);
    xdg_toplevel_add_listener(w.Toplevel, &ToplevelListener, &w);
    xdg_toplevel_set_title(w.Toplevel, w.Caption.c_str());
    xdg_toplevel_set_app_id(w.Toplevel, "lumivale");
    if (w.FullScreen) {
      xdg_toplevel_set_fullscreen(w.Toplevel, output->Output);
    } else {
      ChooseLogicalSize(w);
      // Equal smallest and largest sizes keep the window at the size the program chose.
      xdg_toplevel_set_min_size(w.Toplevel, w.LogicalWidth, w.LogicalHeight);
      xdg_toplevel_set_max_size(w.Toplevel, w.LogicalWidth, w.LogicalHeight);
    }
    wl_surface_commit(w.Surface);
  }
}

} // namespace

// Brings the surface in line with the window's state and may be called at any time: if nothing has
// to change, only a flush happens. Callers alter the window's fields first and then call this.
void QWaylandHost::UpdateMapping(QWlWindow& w) {
  QWlState& s = *S;
  if (!s.Display || s.Broken) return;
  QWlWindow* parent = nullptr;
  if (w.Parent) {
    auto p = s.Windows.find(w.Parent);
    // A child needs its parent's surface to sit on. While the parent has none, the child waits and
    // is mapped from the loop below once the parent is.
    parent = p != s.Windows.end() && p->second.Surface ? &p->second : nullptr;
  }
  bool want = w.Visible && !w.Closed && w.State != QWindowState::Minimized &&
              RectWidth(w.Rect) > 0 && RectHeight(w.Rect) > 0;
  if (w.Parent)
    want = want && parent && s.Subcompositor;
  else if (w.FullScreen)
    // While a dialog of the dialog desktop is up, the show steps aside: its
    // surfaces lie above every window of that desktop.
    want = want && OutputNamed(s, w.OutputName) && s.ModalDepth == 0 && (s.LayerShell || s.WmBase);
  else
    want = want && s.WmBase;
  // An ordinary window that turns full screen, or one sent to another output, needs a new surface
  // even if it should stay visible.
  const bool stale = w.Surface && (w.RoleFullScreen != w.FullScreen ||
                                   (w.FullScreen && w.RoleOutput != w.OutputName));
  if (w.Surface && (!want || stale)) {
    // Children go with their parent's surface.
    for (auto& [id, c] : s.Windows)
      if (c.Parent == w.Id) Unmap(c);
    Unmap(w);
  }
  if (want && !w.Surface) {
    Map(w, parent);
    // The children were unmapped along with an old surface or have been waiting for a first one.
    for (auto& [id, c] : s.Windows)
      if (c.Parent == w.Id) UpdateMapping(c);
  }
  WaylandFlush(s);
}

void QWaylandHost::UpdateAllMappings() {
  // Children are left out, since UpdateMapping takes them along when their parent's surface is
  // replaced.
  for (auto& [id, w] : S->Windows)
    if (!w.Parent) UpdateMapping(w);
}

bool QWaylandHost::WindowMapped(QWindowId window) {
  auto it = S->Windows.find(window);
  return it != S->Windows.end() && it->second.Shown;
}

// --- windows ------------------------------------------------------------------------

bool QWaylandHost::RegisterWindowClass(const std::string& className, QWindowProc proc) {
  return S->Display && S->RegisterClass(className, std::move(proc));
}

// SendMessage finds the procedure by class name for each message, so a class must stay for as long
// as one of its windows exists.
bool QWaylandHost::UnregisterWindowClass(const std::string& className) {
  for (const auto& [id, w] : S->Windows)
    if (w.ClassName == className) return false;
  return S->Classes.erase(className) > 0;
}

// Returns the new id, or 0 when the class or the parent is unknown. A parent given without
// WS_CHILD is only checked and not stored; such a window stands on its own and its rectangle is a
// screen one.
QWindowId QWaylandHost::CreateWindow(const std::string& className, const std::string& caption,
                                     uint32_t style, const QRect& rect, QWindowId parent) {
  QWlState& s = *S;
  if (!s.Display || !s.Classes.count(className)) return 0;
  const bool child = (style & WS_CHILD) != 0;
  if (child && !s.Windows.count(parent)) return 0; // a parent of ours, or none at all
  if (!child && parent && !IsWindow(parent)) return 0;
  const QWindowId id = s.NextWindow++;
  QWlWindow& w = s.Windows[id];
  w.S = &s;
  w.Id = id;
  w.ClassName = className;
  w.Caption = caption;
  w.Rect = rect;
  w.Parent = child ? parent : 0;
  // The first window without a parent becomes the one that is asked to close when the connection
  // is lost.
  if (!child && !s.MainWindow) s.MainWindow = id;
  if (style & WS_VISIBLE) {
    w.Visible = true;
    w.NeedsPaint = true;
    UpdateMapping(w);
  }
  // Sent once the table entry is complete, so the procedure can already use the id. It may also
  // destroy the window, so w must not be touched after this call.
  SendMessage(id, WM_CREATE, 0, 0);
  return id;
}

// The window hears WM_DESTROY before its children do, as in Win32, and can still reach them while
// handling it.
bool QWaylandHost::DestroyWindow(QWindowId window) {
  QWlState& s = *S;
  if (!s.Windows.count(window)) return false;
  SendMessage(window, WM_DESTROY, 0, 0);
  // The ids are copied because each recursive call erases from the table that is being walked.
  std::vector<QWindowId> children;
  for (const auto& [id, w] : s.Windows)
    if (w.Parent == window) children.push_back(id);
  for (QWindowId c : children) DestroyWindow(c);
  auto it = s.Windows.find(window); // the procedure may have changed the table
  if (it == s.Windows.end()) return true;
  // The surface's listeners hold the entry's address, so the surface has to go before the entry is
  // erased. Unmap leaves the buffers, which therefore need their own call.
  Unmap(it->second);
  WaylandFreeBuffers(it->second);
  // The next window created without a parent takes over as the main one.
  if (s.MainWindow == window) s.MainWindow = 0;
  s.Windows.erase(it);
  WaylandFlush(s);
  return true;
}

bool QWaylandHost::IsWindow(QWindowId window) {
  if (!S->Display || window == 0) return false;
  return window == GetDesktopWindow() || S->Windows.count(window) > 0;
}

bool QWaylandHost::ValidateWindow(QWindowId window) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  it->second.NeedsPaint = false;
  return true;
}

// Several calls before the next paint merge into a single WM_PAINT. A hidden window keeps the mark
// until it is shown.
bool QWaylandHost::InvalidateWindow(QWindowId window) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  it->second.NeedsPaint = true;
  return true;
}

bool QWaylandHost::GetWindowRect(QWindowId window, QRect& rect) {
  if (!S->Display) return false;
  if (window == GetDesktopWindow()) {
    rect = DesktopRect();
    return true;
  }
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  const QWlWindow& w = it->second;
  if (!w.Parent) {
    rect = w.Rect;
    return true;
  }
  // A child's rectangle counts from its parent, so the parents' corners are added on the way up: a
  // parent at 100,50 and a child at 10,20 give 110,70.
  QRect p;
  if (!GetWindowRect(w.Parent, p)) return false;
  rect = Bounds(p.Left + w.Rect.Left, p.Top + w.Rect.Top, RectWidth(w.Rect), RectHeight(w.Rect));
  return true;
}

bool QWaylandHost::GetClientRect(QWindowId window, QRect& rect) {
  QRect r;
  if (!GetWindowRect(window, r)) return false;
  // Windows have no frame of their own here, so the client area is the whole window moved to 0,0.
  rect = QRect{0, 0, std::max(0, RectWidth(r)), std::max(0, RectHeight(r))};
  return true;
}

bool QWaylandHost::SetWindowBounds(QWindowId window, const QRect& rect) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  QWlWindow& w = it->second;
  // Placing a window ends its full-screen state and allows it back after the compositor closed it.
  w.FullScreen = w.FollowsPrimary = w.Closed = false;
  w.OutputName = 0;
  const bool resized =
      RectWidth(rect) != RectWidth(w.Rect) || RectHeight(rect) != RectHeight(w.Rect);
  // Wayland lets no program place its own toplevel. For an ordinary window a move without a new
  // size therefore changes only what GetWindowRect reports.
  w.Rect = rect;
  // A new size is a new surface: its role was made for the old one.
  if (resized) {
    for (auto& [id, c] : S->Windows)
      if (c.Parent == w.Id) Unmap(c);
    Unmap(w);
  } else if (w.Subsurface) {
    Unmap(w); // placed anew below
  }
  UpdateMapping(w);
  if (w.Visible) w.NeedsPaint = true;
  return true;
}

bool QWaylandHost::SetWindowCaption(QWindowId window, const std::string& caption) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  it->second.Caption = caption;
  // Without a toplevel the caption is only stored; Map sets it as the title if it makes one later.
  if (it->second.Toplevel) xdg_toplevel_set_title(it->second.Toplevel, caption.c_str());
  return true;
}

std::string QWaylandHost::WindowCaption(QWindowId window) {
  auto it = S->Windows.find(window);
  return it == S->Windows.end() ? std::string() : it->second.Caption;
}

bool QWaylandHost::SetWindowState(QWindowId window, QWindowState state) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  // Minimizing takes the surface away through UpdateMapping while the buffers stay; any other
  // state maps it again and asks for a paint.
  it->second.State = state;
  UpdateMapping(it->second);
  if (it->second.Visible && state != QWindowState::Minimized) it->second.NeedsPaint = true;
  return true;
}

QWindowState QWaylandHost::WindowState(QWindowId window) {
  auto it = S->Windows.find(window);
  return it == S->Windows.end() ? QWindowState::Normal : it->second.State;
}

bool QWaylandHost::ShowWindow(QWindowId window, bool visible) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  it->second.Visible = visible;
  if (visible) it->second.NeedsPaint = true;
  if (visible) it->second.Closed = false;
  UpdateMapping(it->second);
  return true;
}

bool QWaylandHost::IsWindowVisible(QWindowId window) {
  auto it = S->Windows.find(window);
  // Tells what the program asked for. The window may still have no surface, for example while it
  // is minimized or a dialog is up.
  return it != S->Windows.end() && it->second.Visible;
}

bool QWaylandHost::SetFullScreen(QWindowId window) {
  const QWlOutput* p = PrimaryOutput(*S);
  if (!p || !SetFullScreenOn(window, OutputBounds(*S, *p))) return false;
  // SetFullScreenOn clears this flag, so it must be set after that call. With it, Pump moves the
  // window along when another output becomes the primary.
  S->Windows[window].FollowsPrimary = true;
  return true;
}

// The rectangle must equal an output's bounds exactly, as Monitors reports them; anything else
// returns false and leaves the window alone. Child windows are refused, because they live on their
// parent's surface.
bool QWaylandHost::SetFullScreenOn(QWindowId window, const QRect& monitor) {
  QWlState& s = *S;
  auto it = s.Windows.find(window);
  if (it == s.Windows.end() || it->second.Parent) return false;
  const QWlOutput* output = nullptr;
  for (const auto& [name, o] : s.Outputs)
    if (OutputUsable(o) && OutputBounds(s, o) == monitor) output = &o;
  if (!output) return false;
  QWlWindow& w = it->second;
  w.FullScreen = true;
  w.FollowsPrimary = w.Closed = false;
  w.OutputName = output->Name;
  w.Rect = monitor;
  w.State = QWindowState::Normal;
  w.Visible = true;
  w.NeedsPaint = true;
  UpdateMapping(w);
  return true;
}

QWindowId QWaylandHost::GetForegroundWindow() {
  // Zero when the keyboard is with another program, since the compositor names only surfaces of
  // our own.
  return S->Windows.count(S->KeyboardWindow) ? S->KeyboardWindow : 0;
}

QWindowId QWaylandHost::GetDesktopWindow() {
  // A fixed id without a table entry. GetWindowRect and ReadWindowPixels take it for the whole
  // screen, and calls that search the table fail on it.
  return S->Display ? 1 : 0;
}

// --- the cursor -------------------------------------------------------------------------

bool QWaylandHost::GetCursorPos(QPoint& position) {
  if (!S->Display || S->Outputs.empty()) return false;
  // The position is the program's own sum of pointer travel, kept in fractions of a pixel so that
  // slow motion at an uneven scale is not lost.
  position = QPoint{int32_t(std::lround(S->CursorX)), int32_t(std::lround(S->CursorY))};
  return true;
}

// Moves the program's cursor only; the compositor's pointer stays where it is, and later motion
// adds to the new place. On a desktop from 0 to 1920, x = 5000 becomes 1919. The inner max keeps
// the clamp's limits in order when the desktop is empty.
bool QWaylandHost::SetCursorPos(int32_t x, int32_t y) {
  if (!S->Display) return false;
  QRect d = DesktopRect();
  S->CursorX = std::clamp(x, d.Left, std::max(d.Left, d.Right - 1));
  S->CursorY = std::clamp(y, d.Top, std::max(d.Top, d.Bottom - 1));
  return true;
}

int32_t QWaylandHost::ShowCursor(bool show) {
  const int32_t count = QNoDisplayWindows::ShowCursor(show);
  if (!S->Display) return count;
  // Calls count as in Win32: the pointer is hidden below 0, so two hides need two shows. The
  // compositor hears of it only when the sign changes.
  const bool hide = count < 0;
  if (hide != S->CursorHidden) {
    S->CursorHidden = hide;
    ApplyCursor(*S);
    WaylandFlush(*S);
  }
  return count;
}

// --- dialogs and the installation ----------------------------------------------------------

namespace {
// While it lives, the full-screen surfaces step aside for a dialog of the
// dialog desktop.
class QModalScope {
public:
  QModalScope(QWlState& s, const std::function<void()>& update) : FS(s), FUpdate(update) {
    // The depth changes before the update, because UpdateMapping reads it to decide whether
    // full-screen windows may show. With nested dialogs they return only when the last scope ends.
    ++FS.ModalDepth;
    FUpdate();
  }
  ~QModalScope() {
    --FS.ModalDepth;
    FUpdate();
  }
  // A copy would lower the depth a second time when it ends.
  QModalScope(const QModalScope&) = delete;
  QModalScope& operator=(const QModalScope&) = delete;

private:
  QWlState& FS;
  std::function<void()> FUpdate;
};
} // namespace

int32_t QWaylandHost::ShowModal(QDialog& dialog) {
  QDialogService* dialogs = DialogHost();
  if (!dialogs) return QNoDisplayDialogs::ShowModal(dialog);
  // Lives until the dialog has returned, so the full-screen surfaces come back afterwards, also
  // when an exception leaves the call.
  QModalScope aside(*S, [this] { UpdateAllMappings(); });
  return dialogs->ShowModal(dialog);
}

void QWaylandHost::FatalMessageBox(const std::string& text, const std::string& caption) {
  QDialogService* dialogs = DialogHost();
  if (!dialogs) return QNoDisplayDialogs::FatalMessageBox(text, caption);
  QModalScope aside(*S, [this] { UpdateAllMappings(); });
  dialogs->FatalMessageBox(text, caption);
}

void QWaylandHost::MessageBeep(QIconKind icon) {
  // Without a dialog host the beep is silent.
  if (QDialogService* dialogs = DialogHost()) dialogs->MessageBeep(icon);
}

bool QWaylandHost::ChooseFolder(const std::string& title, const std::string& start,
                                std::string& folder) {
  QDialogService* dialogs = DialogHost();
  return dialogs && dialogs->ChooseFolder(title, start, folder);
}

bool QWaylandHost::SetSystemScreenSaver(const std::string& programShortPath) {
  // The dialog host's desktop keeps its own screen saver setting, so its system service is asked
  // first and the POSIX one only when there is none. SetScreenSaverActive chooses the same way.
  QSystemService* system = FDialogHost ? FDialogHost->Services().System : nullptr;
  return system ? system->SetSystemScreenSaver(programShortPath)
                : QPosixSystem::SetSystemScreenSaver(programShortPath);
}

bool QWaylandHost::SetScreenSaverActive(bool active) {
  QSystemService* system = FDialogHost ? FDialogHost->Services().System : nullptr;
  return system ? system->SetScreenSaverActive(active) : QPosixSystem::SetScreenSaverActive(active);
}

// --- the surface service ---------------------------------------------------------------------

int32_t QWaylandHost::DrawToWindow(QWindowId window, const QDibDraw& draw,
                                   const QDrawChanges* changes) {
  auto it = S->Windows.find(window);
  // Returns 0 without drawing when the window is unknown or the picture lacks its header or bits,
  // so WaylandDraw can rely on all three.
  if (!S->Display || it == S->Windows.end() || !draw.Header || !draw.Bits) return 0;
  return WaylandDraw(it->second, draw, changes);
}

bool QWaylandHost::ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) {
  if (!S->Display || !target.Pixels) return false;
  // The desktop's id reads from the screen itself; any other must be a window in the table.
  if (window == GetDesktopWindow()) {
    WaylandReadScreen(*S, rect, target);
    return true;
  }
  auto it = S->Windows.find(window);
  return it != S->Windows.end() && WaylandReadWindow(it->second, rect, target);
}

} // namespace lumivale
