#include "platform/desktop/x11/x11_host.h"
#include "platform/desktop/x11/x11_internal.h"
#include "platform/keysyms.h"
#include "platform/posix/event_wait.h"
#include "platform/posix/posix_clock.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace lumivale {

// --- X errors ----------------------------------------------------------------

namespace {
int32_t lastError = 0;

int OnXError(Display*, XErrorEvent* e) {
  // Errors are expected: a preview parent may vanish at any moment, and a
  // number from the command line may name no window at all. They are noted
  // for the call that trapped them and otherwise ignored.
  lastError = e->error_code;
  return 0;
}

int OnXIOError(Display*) {
  // The server is gone; Xlib ends the process when this returns. Leave with
  // the code of a closed program rather than a crash report.
  _exit(1);
}
} // namespace

QX11ErrorTrap::QX11ErrorTrap(Display* dpy) : FDpy(dpy) {
  XSync(FDpy, False);
  lastError = 0;
}

bool QX11ErrorTrap::Failed() {
  XSync(FDpy, False);
  return lastError != 0;
}

void X11WatchMonitors(QX11State& s) {
  XWindowAttributes a{};
  const long mask = XGetWindowAttributes(s.Dpy, s.Root, &a) ? a.your_event_mask : 0;
  XSelectInput(s.Dpy, s.Root, mask | StructureNotifyMask);
}

int32_t X11LastError() {
  return lastError;
}

void X11InstallErrorHandlers() {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
}

// --- the command line and environment ---------------------------------------

QWindowId ParseWindowId(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
  size_t start = t.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  t = t.substr(start);
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t = t.substr(2);
  }
  if (t.empty() || t.size() > 16) return 0;
  QWindowId v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    v = v * QWindowId(base) + QWindowId(d);
  }
  // X resource ids have 29 bits; anything larger names no window.
  return v <= 0x1FFFFFFFu ? v : 0;
}

QWindowId XScreenSaverWindowId(const std::string& arguments) {
  std::istringstream words(arguments);
  std::string word;
  while (words >> word) {
    if (word == "--window-id" || word == "-window-id") {
      std::string id;
      if (words >> id) return ParseWindowId(id);
      return 0;
    }
  }
  const char* env = std::getenv("XSCREENSAVER_WINDOW");
  return env ? ParseWindowId(env) : 0;
}

// --- termination requests ------------------------------------------------------

namespace {
volatile sig_atomic_t termRequested = 0;
int signalPipeWrite = -1;
struct sigaction previousTerm {};

void OnTerm(int) {
  termRequested = 1;
  if (signalPipeWrite >= 0) {
    int saved = errno;
    ssize_t ignored = write(signalPipeWrite, "t", 1);
    (void)ignored;
    errno = saved;
  }
}

// The events of the program's own windows. A full-screen window also hears
// of pointer motion (one event until the pointer is next queried), so that
// mouse travel wakes a show that waits.
constexpr long WindowEvents = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask;
constexpr long FullScreenEvents = WindowEvents | PointerMotionMask | PointerMotionHintMask;

// Xft.dpi, the scaling the desktop asks of every program (X11 scales no
// monitor of its own); 96 when it is not set.
uint32_t DesktopDpi(Display* dpy) {
  const char* value = XGetDefault(dpy, "Xft", "dpi");
  const double dpi = value ? std::atof(value) : 0.0;
  return dpi >= 24.0 && dpi <= 2400.0 ? uint32_t(dpi + 0.5) : 96u;
}

// The monitors of RandR 1.5, else of Xinerama, else the whole screen as
// one; the primary first (RandR's flagged one, else the first listed).
std::vector<QMonitorInfo> ListMonitors(Display* dpy, Window root, int screen) {
  std::vector<QMonitorInfo> list;
  const uint32_t dpi = DesktopDpi(dpy);
  auto add = [&](int x, int y, int width, int height, std::string name, bool primary) {
    if (width <= 0 || height <= 0) return;
    QMonitorInfo m;
    m.Bounds = Bounds(x, y, width, height);
    m.Dpi = dpi;
    m.Name = std::move(name);
    if (primary && !list.empty() && !list.front().Primary) {
      m.Primary = true;
      list.insert(list.begin(), m);
    } else {
      list.push_back(m);
    }
  };
  int major = 0, minor = 0, eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int n = 0;
    XRRMonitorInfo* m = XRRGetMonitors(dpy, root, True, &n);
    for (int i = 0; m && i < n; ++i) {
      char* name = m[i].name ? XGetAtomName(dpy, m[i].name) : nullptr;
      add(m[i].x, m[i].y, m[i].width, m[i].height, name ? name : "", m[i].primary);
      if (name) XFree(name);
    }
    if (m) XRRFreeMonitors(m);
  }
  if (list.empty() && XineramaQueryExtension(dpy, &eventBase, &errorBase) &&
      XineramaIsActive(dpy)) {
    int n = 0;
    XineramaScreenInfo* s = XineramaQueryScreens(dpy, &n);
    for (int i = 0; s && i < n; ++i)
      add(s[i].x_org, s[i].y_org, s[i].width, s[i].height, std::to_string(s[i].screen_number),
          false);
    if (s) XFree(s);
  }
  if (list.empty())
    add(0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen), "screen", false);
  list.front().Primary = true;
  return list;
}

// Lists the monitors into the state (the primary's bounds too); true when
// they are not those listed before.
bool MeasureMonitors(QX11State& s) {
  std::vector<QMonitorInfo> now = ListMonitors(s.Dpy, s.Root, s.Screen);
  s.Primary = now.front().Bounds;
  if (now == s.KnownMonitors) return false;
  s.KnownMonitors = std::move(now);
  return true;
}
} // namespace

// --- opening and closing ------------------------------------------------------

QX11Host::QX11Host() : S(std::make_unique<QX11State>()) {}

QServices QX11Host::Services() {
  return QServices{.System = this, .Windows = this, .Surface = this, .Text = this, .Dialogs = this};
}

QX11Host::~QX11Host() {
  Close();
}

bool QX11Host::IsOpen() const {
  return S->Dpy != nullptr;
}

bool QX11Host::Open(const char* displayName) {
  if (S->Dpy) return true;
  Display* dpy = XOpenDisplay(displayName);
  if (!dpy) return false;
  S->Dpy = dpy;
  S->Screen = DefaultScreen(dpy);
  S->Root = RootWindow(dpy, S->Screen);
  S->DefaultVisual = DefaultVisual(dpy, S->Screen);
  S->DefaultDepth = DefaultDepth(dpy, S->Screen);
  S->DefaultColormap = DefaultColormap(dpy, S->Screen);
  S->WmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  S->WmDeleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  S->ShmAvailable = XShmQueryExtension(dpy);
  S->ShmCompletionType = S->ShmAvailable ? XShmGetEventBase(dpy) + ShmCompletion : -1;
  int eventBase = 0, errorBase = 0;
  S->FixesAvailable = XFixesQueryExtension(dpy, &eventBase, &errorBase);
  MeasureMonitors(*S);
  Bool detectable = False;
  S->DetectableRepeat = XkbSetDetectableAutoRepeat(dpy, True, &detectable) && detectable;
  // The root hears of the monitors changing: RandR 1.5 monitors come and
  // go with a ConfigureNotify of the root, outputs and resolutions with
  // RandR's own events.
  X11WatchMonitors(*S);
  if (XRRQueryExtension(dpy, &S->RandrEventBase, &errorBase))
    XRRSelectInput(dpy, S->Root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  else
    S->RandrEventBase = -1;
  X11InstallErrorHandlers();

  if (pipe2(FSignalPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
    signalPipeWrite = FSignalPipe[1];
    S->SignalWake = FSignalPipe[0];
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &previousTerm);
  }

  AdoptHostWindow(XScreenSaverWindowId(QPosixClock().CommandLine()));
  return true;
}

void QX11Host::Close() {
  if (!S->Dpy) return;
  Display* dpy = S->Dpy;
  if (S->KeyboardGrab) X11UngrabKeyboard(*S);
  if (S->CursorHidden && S->FixesAvailable) XFixesShowCursor(dpy, S->Root);
  S->CursorHidden = false;
  for (auto& [id, w] : S->Windows) {
    X11FreeSurface(*S, w.Surface);
    X11FreeWindowGc(*S, w);
    if (w.Adopted)
      XSelectInput(dpy, w.Xid, 0);
    else if (!w.Dead)
      XDestroyWindow(dpy, w.Xid);
  }
  S->Windows.clear();
  XSync(dpy, False);
  if (FSignalPipe[0] >= 0) {
    sigaction(SIGTERM, &previousTerm, nullptr);
    signalPipeWrite = -1;
    S->SignalWake = -1;
    close(FSignalPipe[0]);
    close(FSignalPipe[1]);
    FSignalPipe[0] = FSignalPipe[1] = -1;
  }
  // The dialog toolkit keeps the connection it was given for the rest of the
  // process (it caches fonts and atoms of it); any other is closed.
  if (!X11ToolkitOwns(*S)) XCloseDisplay(dpy);
  S->Dpy = nullptr;
  S->Posted.clear();
  S->Input.clear();
  S->HostWindow = 0;
  S->MainWindow = 0;
}

void QX11Host::SetSharedMemory(bool enable) {
  S->ShmEnabled = enable;
  // Surfaces are rebuilt on their next use with the chosen kind of image.
  for (auto& [id, w] : S->Windows) X11FreeSurface(*S, w.Surface);
}

bool QX11Host::SharedMemoryActive() const {
  return S->Dpy && S->ShmAvailable && S->ShmEnabled;
}

QWindowId QX11Host::HostWindow() const {
  return S->HostWindow;
}

bool QX11Host::AdoptHostWindow(QWindowId window) {
  S->HostWindow = 0;
  if (!S->Dpy) return false;
  MeasureMonitors(*S);
  if (!window) return true;
  if (window > 0x1FFFFFFFu) return false;
  XWindowAttributes a{};
  QX11ErrorTrap trap(S->Dpy);
  bool ok = XGetWindowAttributes(S->Dpy, Window(window), &a) != 0;
  if (trap.Failed() || !ok) return false;
  // Inside the host's window the screen is that window.
  S->HostWindow = window;
  S->Primary = Bounds(0, 0, a.width, a.height);
  S->VirtualCursor = QPoint{a.width / 2, a.height / 2};
  return true;
}

// --- events -------------------------------------------------------------------

void X11UngrabKeyboard(QX11State& s) {
  XUngrabKeyboard(s.Dpy, CurrentTime);
  s.KeyboardGrab = 0;
  // The releases of the keys still down go to whoever has the keyboard now.
  s.KeysDown.reset();
}

void X11Translate(QX11State& s, XEvent& ev) {
  if (ev.type == s.ShmCompletionType) {
    auto* done = reinterpret_cast<XShmCompletionEvent*>(&ev);
    auto it = s.Windows.find(done->drawable);
    if (it != s.Windows.end()) it->second.Surface.Pending = false;
    return;
  }
  if (ev.xany.window == s.Root &&
      (ev.type == ConfigureNotify || (s.RandrEventBase >= 0 && ev.type >= s.RandrEventBase &&
                                      ev.type <= s.RandrEventBase + RRNotify))) {
    // The monitors may have changed. Inside the host's window the host
    // follows them itself; otherwise every top-level window of ours hears
    // of it.
    if (ev.type == s.RandrEventBase + RRScreenChangeNotify) XRRUpdateConfiguration(&ev);
    if (s.HostWindow) return;
    // One change comes as several events (the screen's, its outputs',
    // the root's): the windows hear of it once.
    if (!MeasureMonitors(s)) return;
    for (const auto& [id, w] : s.Windows)
      if (!w.Parent && !w.Adopted && !w.Dead)
        s.Posted.push_back(
            QMessage{id, WM_DISPLAYCHANGE, uintptr_t(s.DefaultDepth),
                     intptr_t(RectHeight(s.Primary)) << 16 | intptr_t(RectWidth(s.Primary))});
    return;
  }
  // Which keys are down is kept from every key event, also one for a
  // window that has gone, so that no release is missed. A key already down
  // is the server repeating it: the message says so, as the key's previous
  // state does on Windows.
  bool repeat = false;
  if (ev.type == KeyPress) {
    repeat = s.KeysDown[uint8_t(ev.xkey.keycode)];
    s.KeysDown[uint8_t(ev.xkey.keycode)] = true;
  } else if (ev.type == KeyRelease) {
    // Without detectable autorepeat a repeat comes as this release and a
    // press of the same key at the same moment: the key stays down.
    if (!s.DetectableRepeat && XEventsQueued(s.Dpy, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(s.Dpy, &next);
      if (next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode &&
          next.xkey.time == ev.xkey.time)
        return;
    }
    s.KeysDown[uint8_t(ev.xkey.keycode)] = false;
  }
  auto it = s.Windows.find(ev.xany.window);
  if (ev.type == DestroyNotify) it = s.Windows.find(ev.xdestroywindow.window);
  if (it == s.Windows.end()) return;
  QX11Window& w = it->second;
  QWindowId id = it->first;
  if (w.Dead) return;
  switch (ev.type) {
  case KeyPress:
    if (!w.Adopted)
      s.Input.push_back(QMessage{id, WM_KEYDOWN,
                                 KeyCodeOfKeysym(uint32_t(XLookupKeysym(&ev.xkey, 0))),
                                 repeat ? KeyWasDown : 0});
    break;
  case KeyRelease:
    if (!w.Adopted)
      s.Input.push_back(
          QMessage{id, WM_KEYUP, KeyCodeOfKeysym(uint32_t(XLookupKeysym(&ev.xkey, 0))), 0});
    break;
  case MotionNotify:
    if (!w.Adopted)
      s.Input.push_back(QMessage{
          id, WM_MOUSEMOVE, 0, intptr_t((ev.xmotion.y & 0xFFFF) << 16 | (ev.xmotion.x & 0xFFFF))});
    break;
  case Expose:
    // What was drawn last is put back at once; the program hears of it too.
    X11RestoreFromSurface(s, w,
                          Bounds(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height));
    if (ev.xexpose.count == 0) w.NeedsPaint = true;
    break;
  case ClientMessage:
    if (ev.xclient.message_type == s.WmProtocols && Atom(ev.xclient.data.l[0]) == s.WmDeleteWindow)
      s.Posted.push_back(QMessage{id, WM_CLOSE, 0, 0});
    break;
  case DestroyNotify:
    // Destroyed from outside (a preview parent went away and took its
    // children along): the window is gone, and its procedure hears of it.
    w.Dead = true;
    w.Mapped = false;
    X11FreeSurface(s, w.Surface);
    X11FreeWindowGc(s, w);
    if (s.KeyboardGrab == w.Xid) s.KeyboardGrab = 0;
    s.Posted.push_back(QMessage{id, WM_DESTROY, 0, 0});
    break;
  case ConfigureNotify:
    if (w.Adopted) {
      w.Rect = Bounds(0, 0, ev.xconfigure.width, ev.xconfigure.height);
      if (id == s.HostWindow) s.Primary = w.Rect;
    }
    break;
  default:
    break;
  }
}

bool QX11Host::Drain() {
  bool any = false;
  // While a dialog is up its toolkit reads the connection and hands our
  // windows' events over; reading here as well would steal its events.
  if (S->Modal) return false;
  while (XPending(S->Dpy)) {
    XEvent ev;
    XNextEvent(S->Dpy, &ev);
    X11Translate(*S, ev);
    any = true;
  }
  return any;
}

void QX11Host::Pump() {
  if (!S->Dpy) return;
  if (termRequested) {
    termRequested = 0;
    char buf[64];
    while (read(FSignalPipe[0], buf, sizeof buf) > 0) {
    }
    if (S->Modal) S->ModalEndRequest = true;
    auto it = S->Windows.find(S->MainWindow);
    if (it != S->Windows.end() && !it->second.Dead)
      S->Posted.push_back(QMessage{S->MainWindow, WM_CLOSE, 0, 0});
    else {
      S->Quit = true;
      S->QuitCode = 0;
    }
  }
  Drain();
}

bool QX11Host::PeekMessage(QMessage& message) {
  if (!S->Dpy) return QNoDisplayWindows::PeekMessage(message);
  Pump();
  if (S->TakeQueued(message)) return true;
  for (auto& [id, w] : S->Windows) {
    if (!w.Dead && w.Visible && w.NeedsPaint) {
      // Taken once per invalidation, so a procedure that does not paint
      // cannot make the loop spin.
      w.NeedsPaint = false;
      message = QMessage{id, WM_PAINT, 0, 0};
      return true;
    }
  }
  return false;
}

void QX11Host::Sync() {
  if (S->Dpy) XSync(S->Dpy, False);
}

void QX11Host::Poll(int32_t timeoutMs) {
  XFlush(S->Dpy);
  // The connection, the backend's own SIGTERM pipe and the pipe of the
  // system's close requests; a descriptor of -1 is skipped by poll.
  pollfd fds[3] = {{ConnectionNumber(S->Dpy), POLLIN, 0},
                   {FSignalPipe[0], POLLIN, 0},
                   {CloseRequestDescriptor(), POLLIN, 0}};
  poll(fds, 3, timeoutMs);
}

bool QX11Host::MessagePending() {
  Pump();
  if (S->Queued()) return true;
  for (const auto& [id, w] : S->Windows)
    if (!w.Dead && w.Visible && w.NeedsPaint) return true;
  return QPosixSystem::WaitCloseRequest(0);
}

bool QX11Host::WaitMessage(QMessage& message, int32_t timeoutMs) {
  if (!S->Dpy) return PeekMessage(message);
  return WaitToTake(
      timeoutMs, [&] { return PeekMessage(message); },
      [this](int32_t left) {
        Poll(left);
        return true;
      });
}

bool QX11Host::WaitForMessage(uint32_t timeoutMs) {
  if (!S->Dpy) return QNoDisplayWindows::WaitForMessage(timeoutMs);
  // A finished shared-memory put wakes the poll too.
  return WaitToTake(
      WaitLimit(timeoutMs), [this] { return MessagePending(); },
      [this](int32_t left) {
        Poll(left);
        return true;
      });
}

bool QX11Host::GetMessage(QMessage& message) {
  if (!S->Dpy) return QNoDisplayWindows::GetMessage(message);
  WaitMessage(message, -1);
  return message.Message != WM_QUIT;
}

bool QX11Host::PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead) return false;
  S->Posted.push_back(QMessage{window, message, wParam, lParam});
  return true;
}

void QX11Host::PostQuitMessage(int32_t exitCode) {
  if (!S->Dpy) return QNoDisplayWindows::PostQuitMessage(exitCode);
  S->Quit = true;
  S->QuitCode = exitCode;
}

intptr_t QX11Host::DispatchMessage(const QMessage& message) {
  if (message.Message == WM_QUIT) return 0;
  intptr_t r = SendMessage(message.Window, message.Message, message.WParam, message.LParam);
  auto it = S->Windows.find(message.Window);
  if (message.Message == WM_DESTROY && it != S->Windows.end() && it->second.Dead)
    S->Windows.erase(it);
  return r;
}

intptr_t QX11Host::SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return 0;
  return S->Send(*this, it->second.ClassName, window, message, wParam, lParam);
}

// --- windows -------------------------------------------------------------------

bool QX11Host::RegisterWindowClass(const std::string& className, QWindowProc proc) {
  return S->RegisterClass(className, std::move(proc));
}

bool QX11Host::UnregisterWindowClass(const std::string& className) {
  for (const auto& [id, w] : S->Windows)
    if (w.ClassName == className && !w.Dead) return false;
  return S->Classes.erase(className) > 0;
}

QWindowId QX11Host::CreateWindow(const std::string& className, const std::string& caption,
                                 uint32_t style, const QRect& rect, QWindowId parent) {
  if (!S->Dpy || !S->Classes.count(className)) return 0;
  Display* dpy = S->Dpy;
  bool child = (style & WS_CHILD) != 0;
  int32_t width = RectWidth(rect), height = RectHeight(rect);
  // X windows have at least one pixel; a window of no size is kept unmapped.
  unsigned xw = unsigned(std::clamp(width, 1, 32767)), xh = unsigned(std::clamp(height, 1, 32767));
  QX11Window w;
  w.ClassName = className;
  w.Caption = caption;
  w.Style = style;
  w.Rect = rect;
  Window xid = 0;
  XSetWindowAttributes a{};
  a.background_pixmap = XNone; // the screen keeps what it shows until we draw
  if (child) {
    if (!parent || parent > 0x1FFFFFFFu) return 0;
    auto p = S->Windows.find(parent);
    if (p != S->Windows.end() && p->second.Dead) return 0;
    QX11ErrorTrap trap(dpy);
    XWindowAttributes pa{};
    if (!XGetWindowAttributes(dpy, Window(parent), &pa) || trap.Failed()) return 0;
    a.event_mask = WindowEvents;
    xid = XCreateWindow(dpy, Window(parent), rect.Left, rect.Top, xw, xh, 0, CopyFromParent,
                        InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &a);
    if (trap.Failed() || !xid) return 0;
    w.Parent = parent;
    w.WindowVisual = pa.visual;
    w.Depth = pa.depth;
  } else if (S->HostWindow && !S->Windows.count(S->HostWindow)) {
    // The host's window becomes the program's main window. Keys are not
    // asked for: there the host decides when the show ends.
    QX11ErrorTrap trap(dpy);
    XWindowAttributes ha{};
    if (!XGetWindowAttributes(dpy, Window(S->HostWindow), &ha) || trap.Failed()) return 0;
    XSelectInput(dpy, Window(S->HostWindow), ExposureMask | StructureNotifyMask);
    if (trap.Failed()) return 0;
    xid = Window(S->HostWindow);
    w.Adopted = true;
    w.Rect = Bounds(0, 0, ha.width, ha.height);
    w.WindowVisual = ha.visual;
    w.Depth = ha.depth;
    w.Mapped = ha.map_state != IsUnmapped;
  } else {
    if (parent && !IsWindow(parent)) return 0;
    a.event_mask = WindowEvents;
    xid = XCreateWindow(dpy, S->Root, rect.Left, rect.Top, xw, xh, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixmap | CWEventMask, &a);
    if (!xid) return 0;
    XStoreName(dpy, xid, caption.c_str());
    XClassHint hint{const_cast<char*>("lumivale"), const_cast<char*>("Lumivale")};
    XSetClassHint(dpy, xid, &hint);
    XSetWMProtocols(dpy, xid, &S->WmDeleteWindow, 1);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = rect.Left;
    size.y = rect.Top;
    size.width = int(xw);
    size.height = int(xh);
    XSetWMNormalHints(dpy, xid, &size);
    w.WindowVisual = S->DefaultVisual;
    w.Depth = S->DefaultDepth;
  }
  w.Xid = xid;
  QWindowId id = QWindowId(xid);
  S->Windows[id] = w;
  if (!child && !S->MainWindow) S->MainWindow = id;
  if (style & WS_VISIBLE) {
    QX11Window& created = S->Windows[id];
    created.Visible = true;
    created.NeedsPaint = true;
    UpdateMapping(created);
  }
  XFlush(dpy);
  SendMessage(id, WM_CREATE, 0, 0);
  return id;
}

void QX11Host::UpdateMapping(QX11Window& w) {
  if (w.Adopted || w.Dead) return;
  bool want = w.Visible && w.State != QWindowState::Minimized && RectWidth(w.Rect) > 0 &&
              RectHeight(w.Rect) > 0;
  if (want == w.Mapped) return;
  if (want) {
    if (w.Parent)
      XMapWindow(S->Dpy, w.Xid);
    else
      XMapRaised(S->Dpy, w.Xid);
  } else {
    XUnmapWindow(S->Dpy, w.Xid);
  }
  w.Mapped = want;
  XFlush(S->Dpy);
}

bool QX11Host::DestroyWindow(QWindowId window) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead) return false;
  SendMessage(window, WM_DESTROY, 0, 0);
  std::vector<QWindowId> children;
  for (const auto& [id, w] : S->Windows)
    if (w.Parent == window) children.push_back(id);
  for (QWindowId c : children) DestroyWindow(c);
  it = S->Windows.find(window); // the procedure may have changed the table
  if (it == S->Windows.end()) return true;
  QX11Window& w = it->second;
  if (S->KeyboardGrab == w.Xid) X11UngrabKeyboard(*S);
  X11FreeSurface(*S, w.Surface);
  X11FreeWindowGc(*S, w);
  {
    // The window may already be gone on the server (its parent was
    // destroyed); that is no failure of this call.
    QX11ErrorTrap trap(S->Dpy);
    if (w.Adopted)
      XSelectInput(S->Dpy, w.Xid, 0);
    else if (!w.Dead)
      XDestroyWindow(S->Dpy, w.Xid);
    trap.Failed();
  }
  if (S->MainWindow == window) S->MainWindow = 0;
  S->Windows.erase(it);
  return true;
}

bool QX11Host::IsWindow(QWindowId window) {
  if (!S->Dpy || window == 0) return false;
  if (window == S->Root) return true;
  auto it = S->Windows.find(window);
  if (it != S->Windows.end()) return !it->second.Dead;
  if (window > 0x1FFFFFFFu) return false;
  QX11ErrorTrap trap(S->Dpy);
  XWindowAttributes a{};
  bool ok = XGetWindowAttributes(S->Dpy, Window(window), &a) != 0;
  return !trap.Failed() && ok;
}

bool QX11Host::ValidateWindow(QWindowId window) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end()) return false;
  it->second.NeedsPaint = false;
  return true;
}

bool QX11Host::GetWindowRect(QWindowId window, QRect& rect) {
  if (!S->Dpy || window == 0) return false;
  auto it = S->Windows.find(window);
  if (it != S->Windows.end()) {
    const QX11Window& w = it->second;
    if (w.Dead) return false;
    if (!w.Parent && !w.Adopted) {
      rect = w.Rect;
      return true;
    }
    if (w.Parent) {
      QRect p;
      if (!GetWindowRect(w.Parent, p)) return false;
      rect =
          Bounds(p.Left + w.Rect.Left, p.Top + w.Rect.Top, RectWidth(w.Rect), RectHeight(w.Rect));
      return true;
    }
  }
  if (window > 0x1FFFFFFFu) return false;
  QX11ErrorTrap trap(S->Dpy);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(S->Dpy, Window(window), &a) || trap.Failed()) return false;
  int x = 0, y = 0;
  Window childReturn = 0;
  XTranslateCoordinates(S->Dpy, Window(window), S->Root, 0, 0, &x, &y, &childReturn);
  if (trap.Failed()) return false;
  rect = Bounds(x, y, a.width, a.height);
  return true;
}

bool QX11Host::GetClientRect(QWindowId window, QRect& rect) {
  QRect r;
  if (!GetWindowRect(window, r)) return false;
  rect = QRect{0, 0, std::max(0, RectWidth(r)), std::max(0, RectHeight(r))};
  return true;
}

bool QX11Host::SetWindowBounds(QWindowId window, const QRect& rect) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead) return false;
  QX11Window& w = it->second;
  // The host's window keeps the size the host gave it.
  if (w.Adopted) return true;
  Display* dpy = S->Dpy;
  if (w.FullScreen) {
    // Leaves the full-screen mode: the window becomes an ordinary one again,
    // which only takes effect when it is mapped anew.
    if (w.Mapped) XUnmapWindow(dpy, w.Xid);
    w.Mapped = false;
    XSetWindowAttributes a{};
    a.override_redirect = False;
    XChangeWindowAttributes(dpy, w.Xid, CWOverrideRedirect, &a);
    XSelectInput(dpy, w.Xid, WindowEvents);
    if (S->KeyboardGrab == w.Xid) X11UngrabKeyboard(*S);
    w.FullScreen = false;
  }
  w.Rect = rect;
  int32_t width = RectWidth(rect), height = RectHeight(rect);
  if (width > 0 && height > 0) {
    XMoveResizeWindow(dpy, w.Xid, rect.Left, rect.Top, unsigned(std::min(width, 32767)),
                      unsigned(std::min(height, 32767)));
    if (!w.Parent) {
      XSizeHints size{};
      size.flags = USPosition | USSize;
      size.x = rect.Left;
      size.y = rect.Top;
      size.width = width;
      size.height = height;
      XSetWMNormalHints(dpy, w.Xid, &size);
    }
  }
  UpdateMapping(w);
  if (w.Visible) w.NeedsPaint = true;
  XFlush(dpy);
  return true;
}

bool QX11Host::SetWindowCaption(QWindowId window, const std::string& caption) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead) return false;
  it->second.Caption = caption;
  if (!it->second.Adopted) XStoreName(S->Dpy, it->second.Xid, caption.c_str());
  return true;
}

std::string QX11Host::WindowCaption(QWindowId window) {
  auto it = S->Windows.find(window);
  return it == S->Windows.end() ? std::string() : it->second.Caption;
}

bool QX11Host::SetWindowState(QWindowId window, QWindowState state) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead) return false;
  it->second.State = state;
  UpdateMapping(it->second);
  if (it->second.Visible && state != QWindowState::Minimized) it->second.NeedsPaint = true;
  return true;
}

QWindowState QX11Host::WindowState(QWindowId window) {
  auto it = S->Windows.find(window);
  return it == S->Windows.end() ? QWindowState::Normal : it->second.State;
}

bool QX11Host::ShowWindow(QWindowId window, bool visible) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead) return false;
  it->second.Visible = visible;
  if (visible) it->second.NeedsPaint = true;
  UpdateMapping(it->second);
  return true;
}

bool QX11Host::IsWindowVisible(QWindowId window) {
  auto it = S->Windows.find(window);
  return it != S->Windows.end() && !it->second.Dead && it->second.Visible;
}

bool QX11Host::SetFullScreen(QWindowId window) {
  return FullScreenAt(window, S->Primary);
}

std::vector<QMonitorInfo> QX11Host::Monitors() {
  if (!S->Dpy) return {};
  // Inside the host's window the show has one screen, that window.
  if (S->HostWindow) return QNoDisplayWindows::Monitors();
  return ListMonitors(S->Dpy, S->Root, S->Screen);
}

bool QX11Host::SetFullScreenOn(QWindowId window, const QRect& monitor) {
  if (monitor == PrimaryMonitorRect()) return SetFullScreen(window);
  if (S->HostWindow) return false;
  const std::vector<QMonitorInfo> monitors = Monitors();
  if (std::none_of(monitors.begin(), monitors.end(),
                   [&](const QMonitorInfo& m) { return m.Bounds == monitor; }))
    return false;
  return FullScreenAt(window, monitor);
}

bool QX11Host::FullScreenAt(QWindowId window, const QRect& rect) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead || it->second.Parent) return false;
  QX11Window& w = it->second;
  w.State = QWindowState::Normal;
  w.Visible = true;
  w.NeedsPaint = true;
  if (w.Adopted) {
    // The host's window already is the show's screen.
    w.FullScreen = true;
    return true;
  }
  Display* dpy = S->Dpy;
  // Override-redirect keeps window managers from framing, moving or
  // stacking the window; it only takes effect when the window is mapped.
  if (w.Mapped) XUnmapWindow(dpy, w.Xid);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(dpy, w.Xid, CWOverrideRedirect, &a);
  XSelectInput(dpy, w.Xid, FullScreenEvents);
  w.Rect = rect;
  XMoveResizeWindow(dpy, w.Xid, w.Rect.Left, w.Rect.Top, unsigned(RectWidth(w.Rect)),
                    unsigned(RectHeight(w.Rect)));
  XMapRaised(dpy, w.Xid);
  w.Mapped = true;
  w.FullScreen = true;
  // Only over the primary: the keys go to that window, whichever monitor
  // the pointer is on.
  if (rect != S->Primary) {
    XFlush(dpy);
    return true;
  }
  // Once the server has mapped it, the window takes the keyboard: a window
  // manager gives no focus to an override-redirect window, and any key must
  // reach the show.
  QX11ErrorTrap trap(dpy);
  XSetInputFocus(dpy, w.Xid, RevertToParent, CurrentTime);
  if (XGrabKeyboard(dpy, w.Xid, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess)
    S->KeyboardGrab = w.Xid;
  trap.Failed();
  return true;
}

bool QX11Host::InvalidateWindow(QWindowId window) {
  auto it = S->Windows.find(window);
  if (it == S->Windows.end() || it->second.Dead) return false;
  it->second.NeedsPaint = true;
  return true;
}

QWindowId QX11Host::GetForegroundWindow() {
  if (!S->Dpy) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(S->Dpy, &focus, &revert);
  auto it = S->Windows.find(QWindowId(focus));
  return it != S->Windows.end() && !it->second.Dead ? QWindowId(focus) : 0;
}

QWindowId QX11Host::GetDesktopWindow() {
  return S->Dpy ? QWindowId(S->Root) : 0;
}

// --- screen and cursor ------------------------------------------------------------

QRect QX11Host::PrimaryMonitorRect() {
  return S->Dpy ? S->Primary : QRect{};
}

QRect QX11Host::DesktopRect() {
  if (!S->Dpy) return QRect{};
  if (S->HostWindow) return S->Primary;
  return Bounds(0, 0, DisplayWidth(S->Dpy, S->Screen), DisplayHeight(S->Dpy, S->Screen));
}

bool QX11Host::GetCursorPos(QPoint& position) {
  if (!S->Dpy) return false;
  if (S->HostWindow) {
    // Inside the host's window the host watches the mouse; the program sees
    // a cursor that moves only when it moves it itself.
    position = S->VirtualCursor;
    return true;
  }
  Window rootReturn = 0, childReturn = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(S->Dpy, S->Root, &rootReturn, &childReturn, &rx, &ry, &wx, &wy, &mask))
    return false; // the pointer is on another screen
  position = QPoint{rx, ry};
  return true;
}

bool QX11Host::SetCursorPos(int32_t x, int32_t y) {
  if (!S->Dpy) return false;
  QRect d = DesktopRect();
  x = std::clamp(x, d.Left, std::max(d.Left, d.Right - 1));
  y = std::clamp(y, d.Top, std::max(d.Top, d.Bottom - 1));
  if (S->HostWindow) {
    S->VirtualCursor = QPoint{x, y};
    return true;
  }
  XWarpPointer(S->Dpy, XNone, S->Root, 0, 0, 0, 0, x, y);
  XFlush(S->Dpy);
  return true;
}

int32_t QX11Host::ShowCursor(bool show) {
  int32_t count = QNoDisplayWindows::ShowCursor(show);
  // The host hides the cursor over its own window; hiding it here would
  // hide it over the whole desktop of the settings app's preview.
  if (!S->Dpy || !S->FixesAvailable || S->HostWindow) return count;
  bool hide = count < 0;
  if (hide != S->CursorHidden) {
    if (hide)
      XFixesHideCursor(S->Dpy, S->Root);
    else
      XFixesShowCursor(S->Dpy, S->Root);
    S->CursorHidden = hide;
    XFlush(S->Dpy);
  }
  return count;
}

// --- messages to the user -----------------------------------------------------------

void QX11Host::MessageBeep(QIconKind icon) {
  if (!S->Dpy || icon == QIconKind::None) return;
  XBell(S->Dpy, 0);
  XFlush(S->Dpy);
}

QSize QX11Host::TextExtent(const QFont& font, const std::string& text) {
  if (!S->Dpy || !X11DialogsOpen(*S)) return QFreeTypeText::TextExtent(font, text);
  return X11TextExtent(font, text);
}

int32_t QX11Host::ShowModal(QDialog& dialog) {
  if (!S->Dpy || !X11DialogsOpen(*S)) return QNoDisplayDialogs::ShowModal(dialog);
  return X11ShowDialog(*this, *S, dialog);
}

bool QX11Host::ChooseFolder(const std::string& title, const std::string& start,
                            std::string& folder) {
  if (!S->Dpy || !X11DialogsOpen(*S)) return false;
  return X11ChooseFolder(title, start, folder);
}

void QX11Host::FatalMessageBox(const std::string& text, const std::string& caption) {
  QNoDisplayDialogs::FatalMessageBox(text, caption);
  if (!S->Dpy || !X11DialogsOpen(*S)) return;
  // A plain box: the error icon, the text wrapped at half the screen width
  // and one OK button that Enter and Escape both press.
  QDialog d;
  d.Caption = caption;
  QRect textRect{0, 0, std::max(200, RectWidth(S->Primary) / 2), 0};
  DrawTextCalcRect(d.Font, text, textRect, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  int32_t width = std::max(RectWidth(textRect) + 32 + 3 * 12, 180);
  int32_t height = std::max(RectHeight(textRect), 32) + 12 * 3 + 25;
  d.Rect = Bounds(S->Primary.Left + (RectWidth(S->Primary) - width) / 2,
                  S->Primary.Top + (RectHeight(S->Primary) - height) / 2, width, height);
  QControl icon;
  icon.Name = "Image";
  icon.Kind = QControlKind::Image;
  icon.Icon = QIconKind::Error;
  icon.Rect = Bounds(12, 12, 32, 32);
  QControl label;
  label.Name = "Message";
  label.Kind = QControlKind::Label;
  label.WordWrap = true;
  label.Caption = text;
  label.Rect = Bounds(56, 12, RectWidth(textRect), RectHeight(textRect));
  QControl ok;
  // One assignment for both: GCC 12 at -O3 takes a second assignment of a
  // literal to a fresh string for a read of uninitialized memory.
  ok.Name = ok.Caption = "OK";
  ok.Kind = QControlKind::Button;
  ok.Default = ok.Cancel = true;
  ok.ModalResult = mrOk;
  ok.Rect = Bounds((width - 75) / 2, height - 12 - 25, 75, 25);
  d.Controls = {icon, label, ok};
  X11ShowDialog(*this, *S, d);
}

} // namespace lumivale
