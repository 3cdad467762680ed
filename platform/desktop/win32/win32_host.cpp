#include <algorithm>
#include <vector>

#include "platform/desktop.h"
#include "platform/desktop/win32/win32_internal.h"
#include "platform/win32/win32_system.h"

namespace lumivale {

namespace {

QWin32Host* openHost = nullptr;

QRect RectOf(const RECT& r) {
  return QRect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

QMessage MessageOf(const MSG& m) {
  return QMessage{IdOf(m.hwnd), uint32_t(m.message), uintptr_t(m.wParam), intptr_t(m.lParam)};
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFOEXA info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoA(monitor, &info)) return TRUE;
  QMonitorInfo m;
  m.Bounds = RectOf(info.rcMonitor);
  m.Primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  m.Dpi = Win32MonitorDpi(monitor);
  m.Name = info.szDevice;
  auto& monitors = *reinterpret_cast<std::vector<QMonitorInfo>*>(list);
  monitors.insert(m.Primary ? monitors.begin() : monitors.end(), m);
  return TRUE;
}

} // namespace

const char* const Win32DialogClass = "TMessageForm";

QWin32Host* OpenWin32Host() {
  return openHost;
}

void Win32RaisePending(QWin32State& s) {
  if (!s.Pending) return;
  std::exception_ptr e = s.Pending;
  s.Pending = nullptr;
  std::rethrow_exception(e);
}

LRESULT CALLBACK Win32WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
  }
  QWin32Host* host = openHost;
  if (!host) return ::DefWindowProcA(window, message, wParam, lParam);
  QWin32State& s = host->State();
  // The session ends: the program is asked to close as on any request of
  // the system.
  if (message == WM_ENDSESSION && wParam) RaiseCloseRequest();
  if (message == WM_DISPLAYCHANGE) s.PaletteDisplay = -1;
  LRESULT result = 0;
  if (Win32DialogMessage(s, window, message, wParam, lParam, result)) return result;
  // The window is gone for good: the host forgets it.
  if (message == WM_NCDESTROY) {
    s.Windows.erase(window);
    Win32FreeBacking(s, window);
  }
  auto* c = reinterpret_cast<QWin32Class*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!c || !c->Proc) return ::DefWindowProcA(window, message, wParam, lParam);
  // No exception may cross the system's frames: it is kept and raised again
  // where the program handed the message over.
  try {
    return LRESULT(c->Proc(IdOf(window), message, uintptr_t(wParam), intptr_t(lParam)));
  } catch (...) {
    if (!s.Pending) s.Pending = std::current_exception();
    return 0;
  }
}

QWin32Host::QWin32Host() : S(std::make_unique<QWin32State>()) {
  S->Instance = ::GetModuleHandleA(nullptr);
  openHost = this;
  WNDCLASSA wc{};
  wc.lpfnWndProc = Win32WindowProcedure;
  wc.hInstance = S->Instance;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = Win32DialogClass;
  ::RegisterClassA(&wc);
}

QWin32Host::~QWin32Host() {
  std::vector<HWND> left;
  for (const auto& [window, state] : S->Windows) left.push_back(window);
  for (HWND w : left)
    if (::IsWindow(w)) ::DestroyWindow(w);
  while (!S->Backings.empty()) Win32FreeBacking(*S, S->Backings.begin()->first);
  ::UnregisterClassA(Win32DialogClass, S->Instance);
  for (const auto& [name, c] : S->Classes) ::UnregisterClassA(name.c_str(), S->Instance);
  if (openHost == this) openHost = nullptr;
}

QServices QWin32Host::Services() {
  QServices s;
  s.Windows = this;
  s.Surface = this;
  s.Dialogs = this;
  return s;
}

std::unique_ptr<QHost> OpenDesktopHost() {
  // Every Windows session has a desktop; a second host would take the
  // window procedure's messages away from the first.
  if (openHost || !::GetDesktopWindow()) return nullptr;
  Win32BecomeDpiAware();
  return std::make_unique<QWin32Host>();
}

// --- screen and cursor -------------------------------------------------------

QRect QWin32Host::PrimaryMonitorRect() {
  HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && ::GetMonitorInfoA(monitor, &info)) return RectOf(info.rcMonitor);
  return Bounds(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
}

std::vector<QMonitorInfo> QWin32Host::Monitors() {
  std::vector<QMonitorInfo> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, LPARAM(&monitors));
  return monitors.empty() ? QWindowService::Monitors() : monitors;
}

QRect QWin32Host::DesktopRect() {
  return Bounds(::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

bool QWin32Host::GetCursorPos(QPoint& position) {
  POINT p{};
  if (!::GetCursorPos(&p)) return false;
  position = QPoint{int32_t(p.x), int32_t(p.y)};
  return true;
}

bool QWin32Host::SetCursorPos(int32_t x, int32_t y) {
  return ::SetCursorPos(x, y) != 0;
}

int32_t QWin32Host::ShowCursor(bool show) {
  return ::ShowCursor(show ? TRUE : FALSE);
}

// --- windows -----------------------------------------------------------------

bool QWin32Host::RegisterWindowClass(const std::string& className, QWindowProc proc) {
  if (className.empty() || S->Classes.count(className)) return false;
  auto c = std::make_unique<QWin32Class>();
  c->Name = className;
  c->Proc = std::move(proc);
  WNDCLASSA wc{};
  wc.lpfnWndProc = Win32WindowProcedure;
  wc.hInstance = S->Instance;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = c->Name.c_str();
  if (!::RegisterClassA(&wc)) return false;
  S->Classes[className] = std::move(c);
  return true;
}

bool QWin32Host::UnregisterWindowClass(const std::string& className) {
  auto it = S->Classes.find(className);
  if (it == S->Classes.end()) return false;
  // The system keeps a class while windows of it exist; so does the host,
  // whose record those windows still point to.
  if (!::UnregisterClassA(className.c_str(), S->Instance)) return false;
  S->Classes.erase(it);
  return true;
}

QWindowId QWin32Host::CreateWindow(const std::string& className, const std::string& caption,
                                   uint32_t style, const QRect& rect, QWindowId parent) {
  auto it = S->Classes.find(className);
  if (it == S->Classes.end()) return 0;
  const bool child = (style & WS_CHILD) != 0;
  HWND owner = nullptr;
  DWORD winStyle = 0;
  if (child) {
    // A number from the command line may name no window at all.
    if (!parent || !::IsWindow(Hwnd(parent))) return 0;
    owner = Hwnd(parent);
    winStyle = (style & (WS_CHILD | WS_VISIBLE)) | WS_CLIPSIBLINGS;
  } else {
    winStyle = WS_POPUP | WS_CLIPCHILDREN | (style & (WS_VISIBLE | WS_CAPTION));
  }
  HWND w = ::CreateWindowExA(0, className.c_str(), caption.c_str(), winStyle, rect.Left, rect.Top,
                             std::max(0, RectWidth(rect)), std::max(0, RectHeight(rect)), owner,
                             nullptr, S->Instance, it->second.get());
  if (!w) return 0;
  QWin32Window& record = S->Windows[w];
  record = QWin32Window{};
  record.Class = it->second.get();
  DWORD parentProcess = 0;
  if (owner && ::GetWindowThreadProcessId(owner, &parentProcess) &&
      parentProcess != ::GetCurrentProcessId())
    record.ForeignParent = owner;
  // A new visible window is painted from the message loop, after its
  // creator has set up what it shows. Some systems paint a child of another
  // process's window while it is being created already; it is painted again.
  if (winStyle & WS_VISIBLE) ::InvalidateRect(w, nullptr, TRUE);
  return IdOf(w);
}

bool QWin32Host::DestroyWindow(QWindowId window) {
  HWND w = Hwnd(window);
  const bool done = window && ::DestroyWindow(w);
  if (done) S->Windows.erase(w);
  return done;
}

bool QWin32Host::IsWindow(QWindowId window) {
  return window && ::IsWindow(Hwnd(window));
}

intptr_t QWin32Host::DefWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  return intptr_t(::DefWindowProcA(Hwnd(window), message, WPARAM(wParam), LPARAM(lParam)));
}

bool QWin32Host::ValidateWindow(QWindowId window) {
  return window && ::ValidateRect(Hwnd(window), nullptr);
}

bool QWin32Host::InvalidateWindow(QWindowId window) {
  return window && ::InvalidateRect(Hwnd(window), nullptr, FALSE);
}

bool QWin32Host::GetWindowRect(QWindowId window, QRect& rect) {
  HWND w = Hwnd(window);
  if (!window || !::IsWindow(w)) return false;
  if (::IsIconic(w) && S->Windows.count(w)) {
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!::GetWindowPlacement(w, &p)) return false;
    rect = RectOf(p.rcNormalPosition);
    return true;
  }
  RECT r{};
  if (!::GetWindowRect(w, &r)) return false;
  rect = RectOf(r);
  return true;
}

bool QWin32Host::GetClientRect(QWindowId window, QRect& rect) {
  RECT r{};
  if (!window || !::GetClientRect(Hwnd(window), &r)) return false;
  rect = RectOf(r);
  return true;
}

bool QWin32Host::SetWindowBounds(QWindowId window, const QRect& rect) {
  HWND w = Hwnd(window);
  auto it = S->Windows.find(w);
  if (it == S->Windows.end() || !::IsWindow(w)) return false;
  const int width = std::max(0, RectWidth(rect)), height = std::max(0, RectHeight(rect));
  if (::IsIconic(w)) {
    // A minimized window keeps its place; the bounds are those it is
    // restored to.
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!::GetWindowPlacement(w, &p)) return false;
    p.rcNormalPosition = RECT{rect.Left, rect.Top, rect.Left + width, rect.Top + height};
    return ::SetWindowPlacement(w, &p) != 0;
  }
  HWND after = nullptr;
  UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
  if (it->second.FullScreen) {
    // Leaving the full-screen mode: no longer above every other window.
    it->second.FullScreen = false;
    after = HWND_NOTOPMOST;
    flags &= ~UINT(SWP_NOZORDER);
  }
  return ::SetWindowPos(w, after, rect.Left, rect.Top, width, height, flags) != 0;
}

bool QWin32Host::SetWindowCaption(QWindowId window, const std::string& caption) {
  return window && ::SetWindowTextA(Hwnd(window), caption.c_str());
}

std::string QWin32Host::WindowCaption(QWindowId window) {
  if (!window) return std::string();
  const int n = ::GetWindowTextLengthA(Hwnd(window));
  std::vector<char> text(size_t(std::max(n, 0)) + 1);
  const int got = ::GetWindowTextA(Hwnd(window), text.data(), int(text.size()));
  return std::string(text.data(), size_t(std::max(got, 0)));
}

bool QWin32Host::SetWindowState(QWindowId window, QWindowState state) {
  HWND w = Hwnd(window);
  auto it = S->Windows.find(w);
  if (it == S->Windows.end() || !::IsWindow(w)) return false;
  it->second.State = state;
  if (!::IsWindowVisible(w)) return true;
  ::ShowWindow(w, state == QWindowState::Minimized   ? SW_MINIMIZE
                  : state == QWindowState::Maximized ? SW_MAXIMIZE
                                                     : SW_RESTORE);
  return true;
}

QWindowState QWin32Host::WindowState(QWindowId window) {
  HWND w = Hwnd(window);
  if (::IsIconic(w)) return QWindowState::Minimized;
  if (::IsZoomed(w)) return QWindowState::Maximized;
  auto it = S->Windows.find(w);
  if (it != S->Windows.end() && !::IsWindowVisible(w)) return it->second.State;
  return QWindowState::Normal;
}

bool QWin32Host::ShowWindow(QWindowId window, bool visible) {
  HWND w = Hwnd(window);
  if (!window || !::IsWindow(w)) return false;
  if (!visible) {
    ::ShowWindow(w, SW_HIDE);
    return true;
  }
  auto it = S->Windows.find(w);
  const QWindowState state = it == S->Windows.end() ? QWindowState::Normal : it->second.State;
  // A window shown minimized stays out of sight: a screen saver has no
  // task-bar button, and its window appears once it is restored, made full
  // screen or shown as the settings dialog.
  if (state == QWindowState::Minimized) return true;
  ::ShowWindow(w, state == QWindowState::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  return true;
}

bool QWin32Host::IsWindowVisible(QWindowId window) {
  return window && ::IsWindowVisible(Hwnd(window));
}

bool QWin32Host::SetFullScreen(QWindowId window) {
  return CoverMonitor(window, PrimaryMonitorRect(), true);
}

bool QWin32Host::SetFullScreenOn(QWindowId window, const QRect& monitor) {
  if (monitor == PrimaryMonitorRect()) return SetFullScreen(window);
  const std::vector<QMonitorInfo> monitors = Monitors();
  if (std::none_of(monitors.begin(), monitors.end(),
                   [&](const QMonitorInfo& m) { return m.Bounds == monitor; }))
    return false;
  return CoverMonitor(window, monitor, false);
}

bool QWin32Host::CoverMonitor(QWindowId window, const QRect& r, bool activate) {
  HWND w = Hwnd(window);
  auto it = S->Windows.find(w);
  if (it == S->Windows.end() || !::IsWindow(w) || (::GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD))
    return false;
  if (::IsIconic(w)) ::ShowWindow(w, activate ? SW_RESTORE : SW_SHOWNOACTIVATE);
  LONG_PTR style = ::GetWindowLongPtrA(w, GWL_STYLE);
  style &= ~LONG_PTR(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZE | WS_MAXIMIZE);
  ::SetWindowLongPtrA(w, GWL_STYLE, style | WS_POPUP);
  ::SetWindowLongPtrA(w, GWL_EXSTYLE,
                      (::GetWindowLongPtrA(w, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_DLGMODALFRAME)) |
                          WS_EX_TOPMOST);
  ::SetWindowPos(w, HWND_TOPMOST, r.Left, r.Top, RectWidth(r), RectHeight(r),
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
  if (activate) {
    ::SetForegroundWindow(w);
    ::SetFocus(w);
  }
  it->second.State = QWindowState::Normal;
  it->second.FullScreen = true;
  return true;
}

QWindowId QWin32Host::GetForegroundWindow() {
  return IdOf(::GetForegroundWindow());
}

QWindowId QWin32Host::GetDesktopWindow() {
  return IdOf(::GetDesktopWindow());
}

// --- messages ----------------------------------------------------------------

bool QWin32Host::PostMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  if (!window || !::IsWindow(Hwnd(window))) return false;
  return ::PostMessageA(Hwnd(window), message, WPARAM(wParam), LPARAM(lParam)) != 0;
}

void QWin32Host::PostQuitMessage(int32_t exitCode) {
  ::PostQuitMessage(exitCode);
}

bool QWin32Host::PeekMessage(QMessage& message) {
  MSG m{};
  if (!::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) return false;
  S->Last = m;
  message = MessageOf(m);
  return true;
}

bool Win32EndOrphans(QWin32State& s) {
  std::vector<std::pair<HWND, QWin32Class*>> gone;
  for (const auto& [window, record] : s.Windows)
    if (record.ForeignParent && (!::IsWindow(window) || !::IsWindow(record.ForeignParent)))
      gone.emplace_back(window, record.Class);
  for (auto& [window, c] : gone) {
    s.Windows.erase(window);
    // The handle may be gone already: the class is known from the record
    // kept before, and the procedure learns of the end under the old id.
    if (::IsWindow(window)) {
      ::DestroyWindow(window);
      continue;
    }
    for (const auto& [name, known] : s.Classes)
      if (known.get() == c && c->Proc) {
        try {
          c->Proc(IdOf(window), WM_DESTROY, 0, 0);
        } catch (...) {
          if (!s.Pending) s.Pending = std::current_exception();
        }
      }
  }
  return !gone.empty();
}

bool QWin32Host::WaitForMessage(uint32_t timeoutMs) {
  HANDLE closing = HANDLE(Win32CloseRequestEvent());
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG m{};
    if (Win32CloseRequestPending() || ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) return true;
    // While windows of this program sit inside other programs' windows, the
    // wait looks after them now and then, as GetMessage does.
    bool watching = false;
    for (const auto& [window, record] : S->Windows) watching |= record.ForeignParent != nullptr;
    if (watching && Win32EndOrphans(*S)) {
      Win32RaisePending(*S);
      return true;
    }
    const DWORD passed = ::GetTickCount() - start;
    if (passed >= timeoutMs) return false;
    const DWORD slice = watching ? std::min<DWORD>(timeoutMs - passed, 250) : timeoutMs - passed;
    const DWORD r = ::MsgWaitForMultipleObjectsEx(closing ? 1 : 0, closing ? &closing : nullptr,
                                                  slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0 || (closing && r == WAIT_OBJECT_0 + 1)) return true;
    if (r == WAIT_FAILED) return false;
  }
}

bool QWin32Host::GetMessage(QMessage& message) {
  MSG m{};
  // While windows of this program sit inside other programs' windows, the
  // wait looks after them now and then: their parent may go with its
  // process, and nothing else would tell.
  for (;;) {
    bool watching = false;
    for (const auto& [window, record] : S->Windows) watching |= record.ForeignParent != nullptr;
    if (!watching) break;
    if (Win32EndOrphans(*S)) Win32RaisePending(*S);
    if (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 250, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  const BOOL r = ::GetMessageA(&m, nullptr, 0, 0);
  if (r == -1) {
    // The call itself failed: nothing more can come, end the loop as a
    // quit message would.
    message = QMessage{0, WM_QUIT, 0, 0};
    return false;
  }
  S->Last = m;
  message = MessageOf(m);
  return r != 0;
}

intptr_t QWin32Host::DispatchMessage(const QMessage& message) {
  MSG m = S->Last;
  // The message taken last keeps its time and point; another one is
  // dispatched as the program describes it.
  if (MessageOf(m) != message) {
    m = MSG{};
    m.hwnd = Hwnd(message.Window);
    m.message = message.Message;
    m.wParam = WPARAM(message.WParam);
    m.lParam = LPARAM(message.LParam);
    m.time = ::GetMessageTime();
  }
  ::TranslateMessage(&m);
  const LRESULT r = ::DispatchMessageA(&m);
  Win32RaisePending(*S);
  return intptr_t(r);
}

intptr_t QWin32Host::SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
  if (!window) return 0;
  const LRESULT r = ::SendMessageA(Hwnd(window), message, WPARAM(wParam), LPARAM(lParam));
  Win32RaisePending(*S);
  return intptr_t(r);
}

} // namespace lumivale
