/*
 * Acts as a second X client that shows a window, marks it, reads pixels, edits the monitor list
 * and closes windows by title. Most operations open the connection on first use and keep it in
 * FDisplay until the destructor; SetTextProperty and Destroy instead need a window from Create,
 * whose id is held in FWindow. Requests that change the server end in XSync, so the server has
 * processed them before the caller looks at the result from another connection.
 */
#include "platform/desktop/x11/x11_foreign.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <time.h>

#include <functional>

namespace lumivale {

namespace {
Display* D(void* p) {
  return static_cast<Display*>(p);
}

// Ms must stay below 1000, because nanosleep rejects a nanosecond field of a full second or more.
void Nap(int ms) {
  timespec t{0, long(ms) * 1000000L};
  nanosleep(&t, nullptr);
}

// The window named Name among the children of Parent, searched depth first.
Window FindNamed(Display* dpy, Window parent, const std::string& name, int depth = 0) {
  Window rootReturn = 0, parentReturn = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, parent, &rootReturn, &parentReturn, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* title = nullptr;
    if (XFetchName(dpy, children[i], &title) && title) {
      if (name == title) found = children[i];
      XFree(title);
    }
    // The direct children are searched at depth 0 and recursion stops at 3, so windows up to four
    // levels below the first parent are found. A window's own title is tested before its
    // descendants.
    if (!found && depth < 3) found = FindNamed(dpy, children[i], name, depth + 1);
  }
  if (children) XFree(children);
  return found;
}
} // namespace

QForeignWindow::QForeignWindow() = default;

QForeignWindow::~QForeignWindow() {
  // Destroying the window needs the connection, so it comes before the close.
  Destroy();
  if (FDisplay) XCloseDisplay(D(FDisplay));
}

bool QForeignWindow::Connect() {
  if (!FDisplay) FDisplay = XOpenDisplay(nullptr);
  return FDisplay != nullptr;
}

bool QForeignWindow::Create(const QRect& rect, uint32_t rgb, const std::string& name) {
  if (!Connect()) return false;
  Display* dpy = D(FDisplay);
  int screen = DefaultScreen(dpy);
  XColor c{};
  // Multiplying by 257 spreads 8 bits over X's 16-bit range: 0xFF becomes 0xFFFF and 0x80 becomes
  // 0x8080.
  c.red = uint16_t(((rgb >> 16) & 0xFF) * 257);
  c.green = uint16_t(((rgb >> 8) & 0xFF) * 257);
  c.blue = uint16_t((rgb & 0xFF) * 257);
  XAllocColor(dpy, DefaultColormap(dpy, screen), &c);
  XSetWindowAttributes a{};
  a.background_pixel = c.pixel;
  a.override_redirect = True; // placed exactly, whatever window manager runs
  // Selected at creation, before mapping; without it no MapNotify would arrive and the loop below
  // would block forever.
  a.event_mask = StructureNotifyMask;
  Window w =
      XCreateWindow(dpy, RootWindow(dpy, screen), rect.Left, rect.Top, unsigned(RectWidth(rect)),
                    unsigned(RectHeight(rect)), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
  if (!w) return false;
  XStoreName(dpy, w, name.c_str());
  XMapRaised(dpy, w);
  XEvent ev;
  do XWindowEvent(dpy, w, StructureNotifyMask, &ev);
  while (ev.type != MapNotify);
  XSync(dpy, False);
  FWindow = w;
  return true;
}

bool QForeignWindow::SetTextProperty(const std::string& name, const std::string& value) {
  if (!FDisplay || !FWindow) return false;
  Display* dpy = D(FDisplay);
  XChangeProperty(dpy, Window(FWindow), XInternAtom(dpy, name.c_str(), False), XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                  int(value.size()));
  XSync(dpy, False);
  return true;
}

void QForeignWindow::Destroy() {
  if (!FDisplay || !FWindow) return;
  XDestroyWindow(D(FDisplay), Window(FWindow));
  XSync(D(FDisplay), False);
  // Clearing the id makes a second call do nothing; the connection stays open for further use.
  FWindow = 0;
}

bool QForeignWindow::ScreenPixel(int32_t x, int32_t y, uint32_t& rgb) {
  if (!Connect()) return false;
  Display* dpy = D(FDisplay);
  Window root = DefaultRootWindow(dpy);
  XImage* img = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return false;
  unsigned long p = XGetPixel(img, 0, 0);
  XColor c{};
  c.pixel = p;
  XQueryColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
  XDestroyImage(img);
  // The high byte of each 16-bit channel undoes the scaling in Create: 0x8080 gives 0x80 again.
  rgb = uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
  return true;
}

bool QForeignWindow::AddMonitor(const std::string& name, const QRect& rect, bool primary) {
  if (!Connect()) return false;
  Display* dpy = D(FDisplay);
  int major = 0, minor = 0;
  // Monitor requests came with RandR 1.5, so 1.4 is refused while 1.5 and 2.0 pass.
  if (!XRRQueryVersion(dpy, &major, &minor) || (major == 1 && minor < 5)) return false;
  // Zero outputs: the monitor is tied to no physical connector.
  XRRMonitorInfo* m = XRRAllocateMonitor(dpy, 0);
  if (!m) return false;
  m->name = XInternAtom(dpy, name.c_str(), False);
  m->primary = primary ? True : False;
  m->automatic = False;
  m->x = rect.Left;
  m->y = rect.Top;
  m->width = RectWidth(rect);
  m->height = RectHeight(rect);
  // The size in millimetres is made up at 4 pixels each, about 102 dpi: 1920 pixels give 480 mm.
  m->mwidth = m->width / 4;
  m->mheight = m->height / 4;
  XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
  XRRFreeMonitors(m);
  XSync(dpy, False);
  return true;
}

void QForeignWindow::RemoveMonitor(const std::string& name) {
  if (!Connect()) return;
  Display* dpy = D(FDisplay);
  XRRDeleteMonitor(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name.c_str(), False));
  XSync(dpy, False);
}

QWindowId QForeignWindow::WaitWindowNamed(const std::string& name, int32_t timeoutMs) {
  if (!Connect()) return 0;
  Display* dpy = D(FDisplay);
  // Counts naps, not the time the searches take. A timeout of 0 still searches once; 50 searches
  // at 0, 20 and 40.
  for (int32_t waited = 0; waited <= timeoutMs; waited += 20) {
    Window w = FindNamed(dpy, DefaultRootWindow(dpy), name);
    XWindowAttributes a{};
    // A window that exists but is not yet viewable, itself or through an unmapped ancestor, keeps
    // the wait going.
    if (w && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) return w;
    Nap(20);
  }
  return 0;
}

bool QForeignWindow::CloseWindowNamed(const std::string& name, int32_t timeoutMs) {
  if (!Connect()) return false;
  Display* dpy = D(FDisplay);
  Window w = Window(WaitWindowNamed(name, timeoutMs));
  if (!w) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // True therefore means the request was sent; closing is up to that program.
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XSync(dpy, False);
  return true;
}

} // namespace lumivale
