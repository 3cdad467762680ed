#include "platform/desktop/headless/headless.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/window.h"

namespace lumivale {

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

std::string SettingKey(const std::string& key, const std::string& name) {
  return Lower(key) + "\n" + Lower(name);
}

// The date-time the virtual clock starts at: 2026-01-01 12:00, in days since
// 1899-12-30.
constexpr double StartDate = 46023.5;
// The tick count at the start, away from 0 so that code subtracting ticks
// is not helped by a zero start.
constexpr uint32_t StartTick = 100000;

} // namespace

QHeadlessHost::QHeadlessHost(int32_t screenWidth, int32_t screenHeight)
    : FMadeWidth(screenWidth > 0 ? screenWidth : 1),
      FMadeHeight(screenHeight > 0 ? screenHeight : 1) {
  SetMonitors({});
  FCursor = QPoint{FWidth / 2, FHeight / 2};

  FTempFolder = CreateTempFolder("lumivale-headless-");

  // Each headless run starts as a fresh program.
  ApplicationReset();
  SetMessageFilter(nullptr);
}

QServices QHeadlessHost::Services() {
  return QServices{
      .Clock = this, .System = this, .Windows = this, .Surface = this, .Dialogs = this};
}

QHeadlessHost::~QHeadlessHost() {
  if (!FTempFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(FTempFolder, ec);
  }
}

uint32_t QHeadlessHost::DesktopPixel(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Red grows to the right, green downwards, and a checkerboard of 32-pixel
  // squares in blue shows any shift or mirror of the picture.
  uint32_t r = width > 1 ? uint32_t(x * 255 / (width - 1)) : 0;
  uint32_t g = height > 1 ? uint32_t(y * 255 / (height - 1)) : 0;
  uint32_t b = ((x / 32 + y / 32) & 1) ? 192 : 64;
  return (r << 16) | (g << 8) | b;
}

// --- set-up and script -------------------------------------------------------

void QHeadlessHost::SetSystemString(const std::string& key, const std::string& name,
                                    const std::string& value) {
  FSystem[SettingKey(key, name)] = value;
  FUnreadable.erase(SettingKey(key, name));
}

void QHeadlessHost::SetSystemStringUnreadable(const std::string& key, const std::string& name) {
  FUnreadable.insert(SettingKey(key, name));
}

void QHeadlessHost::RemoveSystemString(const std::string& key, const std::string& name) {
  FSystem.erase(SettingKey(key, name));
  FUnreadable.erase(SettingKey(key, name));
}

void QHeadlessHost::SetUserString(const std::string& key, const std::string& name,
                                  const std::string& value) {
  FUserStrings[SettingKey(key, name)] = value;
}

bool QHeadlessHost::UserString(const std::string& key, const std::string& name,
                               std::string& value) const {
  auto it = FUserStrings.find(SettingKey(key, name));
  if (it == FUserStrings.end()) return false;
  value = it->second;
  return true;
}

void QHeadlessHost::SetMonitors(const std::vector<QMonitorInfo>& monitors) {
  FMonitors = monitors;
  if (FMonitors.empty()) {
    QMonitorInfo only;
    only.Bounds = QRect{0, 0, FMadeWidth, FMadeHeight};
    only.Name = "HEADLESS-1";
    FMonitors.push_back(only);
  }
  FMonitors.front().Primary = true;
  FDesktop = FMonitors.front().Bounds;
  for (const QMonitorInfo& m : FMonitors) {
    FDesktop.Left = std::min(FDesktop.Left, m.Bounds.Left);
    FDesktop.Top = std::min(FDesktop.Top, m.Bounds.Top);
    FDesktop.Right = std::max(FDesktop.Right, m.Bounds.Right);
    FDesktop.Bottom = std::max(FDesktop.Bottom, m.Bounds.Bottom);
  }
  FWidth = std::max(1, RectWidth(FDesktop));
  FHeight = std::max(1, RectHeight(FDesktop));
  FScreen.resize(size_t(FWidth) * size_t(FHeight));
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x)
      FScreen[size_t(y) * size_t(FWidth) + size_t(x)] = DesktopPixel(x, y, FWidth, FHeight);
  SetCursorPos(FCursor.X, FCursor.Y); // onto the new screen
  for (const auto& [id, w] : FWindows)
    if (!w.Parent)
      FQueue.push_back(QMessage{id, WM_DISPLAYCHANGE, 32,
                                intptr_t(RectHeight(FMonitors.front().Bounds)) << 16 |
                                    intptr_t(RectWidth(FMonitors.front().Bounds))});
}

void QHeadlessHost::AddForeignWindow(QWindowId window, const QRect& rect) {
  FForeign[window] = rect;
}

void QHeadlessHost::Advance(uint32_t milliseconds) {
  FClock += milliseconds;
}

namespace {
template <class V, class T> void InsertSorted(V& script, const T& s) {
  auto at = std::upper_bound(script.begin(), script.end(), s, [](const T& a, const T& b) {
    return a.At != b.At ? a.At < b.At : a.Order < b.Order;
  });
  script.insert(at, s);
}
} // namespace

void QHeadlessHost::ScriptKey(uint64_t at, uint32_t key, QWindowId window) {
  Scripted s;
  s.At = at;
  s.Order = FScriptOrder++;
  s.What = Scripted::Key;
  s.Msg = QMessage{window, WM_KEYDOWN, key, 0};
  InsertSorted(FScript, s);
}

void QHeadlessHost::ScriptCursor(uint64_t at, int32_t x, int32_t y) {
  Scripted s;
  s.At = at;
  s.Order = FScriptOrder++;
  s.What = Scripted::Cursor;
  s.X = x;
  s.Y = y;
  InsertSorted(FScript, s);
}

void QHeadlessHost::ScriptClose(uint64_t at, QWindowId window) {
  Scripted s;
  s.At = at;
  s.Order = FScriptOrder++;
  s.What = Scripted::Close;
  s.Msg = QMessage{window, WM_CLOSE, 0, 0};
  InsertSorted(FScript, s);
}

void QHeadlessHost::ScriptForeignClose(uint64_t at, QWindowId window) {
  Scripted s;
  s.At = at;
  s.Order = FScriptOrder++;
  s.What = Scripted::ForeignClose;
  s.Msg = QMessage{window, WM_NULL, 0, 0};
  InsertSorted(FScript, s);
}

void QHeadlessHost::ScriptMessage(uint64_t at, const QMessage& message) {
  Scripted s;
  s.At = at;
  s.Order = FScriptOrder++;
  s.What = Scripted::Message;
  s.Msg = message;
  InsertSorted(FScript, s);
}

void QHeadlessHost::ScriptDialog(const std::vector<QDialogAction>& actions) {
  FDialogScripts.push_back(actions);
}

bool QHeadlessHost::MarkerExists(const std::string& name) const {
  auto it = FMarkers.find(name);
  return it != FMarkers.end() && it->second > 0;
}

// --- time and program ------------------------------------------------------

uint32_t QHeadlessHost::TickCount() {
  return uint32_t(StartTick + FClock);
}
double QHeadlessHost::Now() {
  return StartDate + double(FClock) / 86400000.0;
}
void QHeadlessHost::Sleep(uint32_t milliseconds) {
  FClock += milliseconds;
}
std::string QHeadlessHost::ProgramPath() {
  return FProgramPath;
}

bool QHeadlessHost::ShortPathName(const std::string& path, std::string& shortPath) {
  if (FShortPathFails || path.empty()) return false;
  shortPath = path;
  return true;
}

std::string QHeadlessHost::CommandLine() {
  return FCommandLine;
}

void QHeadlessHost::SetStateFolder(const std::string& folder) {
  FStateFolder = folder.empty() || folder.back() == PathDelim ? folder : folder + PathDelim;
}

bool QHeadlessHost::ReadSystemString(const std::string& key, const std::string& name,
                                     std::string& value) {
  std::string k = SettingKey(key, name);
  if (FUnreadable.count(k)) throw EPlatform("Invalid data type for '" + name + "'");
  auto it = FSystem.find(k);
  if (it == FSystem.end()) return false;
  value = it->second;
  return true;
}

bool QHeadlessHost::UserDataFolder(std::string& base, std::string& photos) {
  if (FUserBase.empty()) return false;
  base = FUserBase;
  photos = FUserPhotos;
  return true;
}

bool QHeadlessHost::ReadUserString(const std::string& key, const std::string& name,
                                   std::string& value) {
  return UserString(key, name, value);
}

bool QHeadlessHost::WriteUserString(const std::string& key, const std::string& name,
                                    const std::string& value) {
  if (FUserReadOnly) return false;
  SetUserString(key, name, value);
  return true;
}

bool QHeadlessHost::EraseUserString(const std::string& key, const std::string& name) {
  if (FUserReadOnly) return false;
  FUserStrings.erase(SettingKey(key, name));
  return true;
}

uintptr_t QHeadlessHost::OpenInstanceMarker(const std::string& name) {
  if (!MarkerExists(name)) return 0;
  ++FMarkers[name];
  uintptr_t h = FNextMarker++;
  FMarkerHandles[h] = name;
  return h;
}

uintptr_t QHeadlessHost::CreateInstanceMarker(const std::string& name) {
  ++FMarkers[name];
  uintptr_t h = FNextMarker++;
  FMarkerHandles[h] = name;
  return h;
}

void QHeadlessHost::CloseInstanceMarker(uintptr_t marker) {
  auto it = FMarkerHandles.find(marker);
  if (it == FMarkerHandles.end()) return;
  if (--FMarkers[it->second] <= 0) FMarkers.erase(it->second);
  FMarkerHandles.erase(it);
}

bool QHeadlessHost::OpenAddress(const std::string& address) {
  FAddresses.push_back(address);
  return true;
}

bool QHeadlessHost::SetSystemScreenSaver(const std::string& programShortPath) {
  FScreenSaver = programShortPath;
  return true;
}

bool QHeadlessHost::SetScreenSaverActive(bool active) {
  FScreenSaverActive = active;
  return true;
}

// --- messages to the user --------------------------------------------------

void QHeadlessHost::FatalMessageBox(const std::string& text, const std::string& caption) {
  FFatal.push_back(caption + ": " + text);
}

int32_t QHeadlessHost::ShowModal(QDialog& dialog) {
  QDialogRecord record;
  record.Shown = dialog;
  bool hadVisible = dialog.Window && IsWindowVisible(dialog.Window);
  if (dialog.Window) ShowWindow(dialog.Window, true);
  std::vector<QDialogAction> actions;
  if (!FDialogScripts.empty()) {
    actions = FDialogScripts.front();
    FDialogScripts.pop_front();
  }
  int32_t result = mrNone;
  // The control with the focus, by name: a handler may change the list.
  std::string focus;
  // The modal loop keeps the program's messages flowing, as a real one does.
  ProcessMessages();
  for (const QDialogAction& a : actions) {
    if (dialog.ModalResult != mrNone) break;
    switch (a.Action) {
    case QDialogAction::SetPosition:
      if (QControl* c = FindControl(dialog, a.Control)) SetPosition(dialog, *c, a.Value);
      break;
    case QDialogAction::Select:
      if (QControl* c = FindControl(dialog, a.Control)) SetItemIndex(dialog, *c, a.Value);
      break;
    case QDialogAction::Click:
      if (QControl* c = FindControl(dialog, a.Control)) ClickControl(dialog, *c);
      break;
    case QDialogAction::Focus:
      focus = a.Control;
      break;
    case QDialogAction::Key:
      DialogKey(dialog, uint32_t(a.Value), focus.empty() ? nullptr : FindControl(dialog, focus));
      break;
    case QDialogAction::Close:
      result = mrClosed;
      break;
    }
    if (result == mrClosed) break;
    ProcessMessages();
  }
  if (result == mrNone) result = dialog.ModalResult != mrNone ? dialog.ModalResult : mrClosed;
  if (dialog.Window && !hadVisible && IsWindow(dialog.Window)) ShowWindow(dialog.Window, false);
  record.Final = dialog;
  record.Result = result;
  FDialogs.push_back(record);
  return result;
}

void QHeadlessHost::MessageBeep(QIconKind icon) {
  FBeeps.push_back(icon);
}

bool QHeadlessHost::ChooseFolder(const std::string& title, const std::string& start,
                                 std::string& folder) {
  FFolderChoices.push_back(QFolderChoiceRecord{title, start});
  if (FFolderScripts.empty()) return false;
  folder = FFolderScripts.front();
  FFolderScripts.pop_front();
  return !folder.empty();
}

// --- screen and cursor -----------------------------------------------------

QRect QHeadlessHost::PrimaryMonitorRect() {
  return FMonitors.front().Bounds;
}
QRect QHeadlessHost::DesktopRect() {
  return FDesktop;
}
std::vector<QMonitorInfo> QHeadlessHost::Monitors() {
  return FMonitors;
}

bool QHeadlessHost::GetCursorPos(QPoint& position) {
  // The cursor is the mouse's own state, not a queued message: a move that
  // fell due is seen at once, pump or no pump.
  TakeDue();
  if (FCursorFails) return false;
  position = FCursor;
  return true;
}

bool QHeadlessHost::SetCursorPos(int32_t x, int32_t y) {
  FCursor.X = std::clamp(x, FDesktop.Left, FDesktop.Left + FWidth - 1);
  FCursor.Y = std::clamp(y, FDesktop.Top, FDesktop.Top + FHeight - 1);
  return true;
}

int32_t QHeadlessHost::ShowCursor(bool show) {
  return FCursorCount += show ? 1 : -1;
}

// --- windows ----------------------------------------------------------------

QHeadlessHost::Window* QHeadlessHost::Find(QWindowId id) {
  auto it = FWindows.find(id);
  return it == FWindows.end() ? nullptr : &it->second;
}

const QHeadlessHost::Window* QHeadlessHost::Find(QWindowId id) const {
  auto it = FWindows.find(id);
  return it == FWindows.end() ? nullptr : &it->second;
}

bool QHeadlessHost::ScreenRect(QWindowId id, QRect& rect) const {
  if (id == DesktopId) {
    rect = FDesktop;
    return true;
  }
  auto f = FForeign.find(id);
  if (f != FForeign.end()) {
    rect = f->second;
    return true;
  }
  const Window* w = Find(id);
  if (!w) return false;
  rect = w->Rect;
  if (w->Parent) {
    QRect p;
    if (!ScreenRect(w->Parent, p)) return false;
    rect =
        Bounds(p.Left + w->Rect.Left, p.Top + w->Rect.Top, RectWidth(w->Rect), RectHeight(w->Rect));
  }
  return true;
}

bool QHeadlessHost::OnScreen(QWindowId id) const {
  const Window* w = Find(id);
  if (!w || !w->Visible || w->State == QWindowState::Minimized) return false;
  if (!w->Parent || FForeign.count(w->Parent)) return true;
  return OnScreen(w->Parent);
}

void QHeadlessHost::Resize(Window& w) {
  int32_t width = std::max(0, RectWidth(w.Rect)), height = std::max(0, RectHeight(w.Rect));
  uint64_t bytes = 0;
  if (!CheckedBitmapSize(width, height, 32, bytes)) width = height = 0;
  if (width == w.PixelWidth && height == w.PixelHeight) return;
  w.Pixels.assign(size_t(width) * size_t(height), 0);
  w.Last = QLastDraw{};
  w.PixelWidth = width;
  w.PixelHeight = height;
}

std::vector<QWindowId> QHeadlessHost::Windows() const {
  std::vector<QWindowId> ids;
  for (const auto& [id, w] : FWindows) ids.push_back(id);
  return ids;
}

bool QHeadlessHost::IsFullScreen(QWindowId window) const {
  const Window* w = Find(window);
  return w && w->FullScreen;
}

bool QHeadlessHost::RegisterWindowClass(const std::string& className, QWindowProc proc) {
  if (className.empty() || FClasses.count(className)) return false;
  FClasses[className] = std::move(proc);
  return true;
}

bool QHeadlessHost::UnregisterWindowClass(const std::string& className) {
  for (const auto& [id, w] : FWindows)
    if (w.ClassName == className) return false; // still in use
  return FClasses.erase(className) > 0;
}

QWindowId QHeadlessHost::CreateWindow(const std::string& className, const std::string& caption,
                                      uint32_t style, const QRect& rect, QWindowId parent) {
  if (!FClasses.count(className)) return 0;
  if (style & WS_CHILD) {
    if (!parent || !IsWindow(parent)) return 0;
  } else if (parent && !IsWindow(parent)) {
    return 0;
  }
  QWindowId id = FNextId++;
  Window& w = FWindows[id];
  w.ClassName = className;
  w.Caption = caption;
  w.Style = style;
  w.Rect = rect;
  w.Parent = (style & WS_CHILD) ? parent : 0;
  w.Visible = (style & WS_VISIBLE) != 0;
  w.NeedsPaint = w.Visible;
  Resize(w);
  if (w.Visible && !w.Parent) FForeground = id;
  SendMessage(id, WM_CREATE, 0, 0);
  return id;
}

bool QHeadlessHost::DestroyWindow(QWindowId window) {
  if (!Find(window)) return false;
  SendMessage(window, WM_DESTROY, 0, 0);
  std::vector<QWindowId> children;
  for (const auto& [id, w] : FWindows)
    if (w.Parent == window) children.push_back(id);
  for (QWindowId c : children) DestroyWindow(c);
  FWindows.erase(window);
  if (FForeground == window) FForeground = 0;
  return true;
}

bool QHeadlessHost::IsWindow(QWindowId window) {
  return window == DesktopId || FForeign.count(window) || Find(window);
}

bool QHeadlessHost::ValidateWindow(QWindowId window) {
  Window* w = Find(window);
  if (!w) return false;
  w->NeedsPaint = false;
  return true;
}

bool QHeadlessHost::GetWindowRect(QWindowId window, QRect& rect) {
  return ScreenRect(window, rect);
}

bool QHeadlessHost::GetClientRect(QWindowId window, QRect& rect) {
  QRect r;
  if (!ScreenRect(window, r)) return false;
  rect = QRect{0, 0, std::max(0, RectWidth(r)), std::max(0, RectHeight(r))};
  return true;
}

bool QHeadlessHost::SetWindowBounds(QWindowId window, const QRect& rect) {
  Window* w = Find(window);
  if (!w) return false;
  w->Rect = rect;
  w->FullScreen = false;
  Resize(*w);
  if (w->Visible) w->NeedsPaint = true;
  return true;
}

bool QHeadlessHost::SetWindowCaption(QWindowId window, const std::string& caption) {
  Window* w = Find(window);
  if (!w) return false;
  w->Caption = caption;
  return true;
}

std::string QHeadlessHost::WindowCaption(QWindowId window) {
  Window* w = Find(window);
  return w ? w->Caption : std::string();
}

bool QHeadlessHost::SetWindowState(QWindowId window, QWindowState state) {
  Window* w = Find(window);
  if (!w) return false;
  w->State = state;
  if (w->Visible && state != QWindowState::Minimized) w->NeedsPaint = true;
  return true;
}

QWindowState QHeadlessHost::WindowState(QWindowId window) {
  Window* w = Find(window);
  return w ? w->State : QWindowState::Normal;
}

bool QHeadlessHost::ShowWindow(QWindowId window, bool visible) {
  Window* w = Find(window);
  if (!w) return false;
  w->Visible = visible;
  if (visible) {
    w->NeedsPaint = true;
    if (!w->Parent) FForeground = window;
  } else if (FForeground == window) {
    FForeground = 0;
  }
  return true;
}

bool QHeadlessHost::IsWindowVisible(QWindowId window) {
  Window* w = Find(window);
  return w && w->Visible;
}

bool QHeadlessHost::SetFullScreen(QWindowId window) {
  return SetFullScreenOn(window, PrimaryMonitorRect());
}

bool QHeadlessHost::SetFullScreenOn(QWindowId window, const QRect& monitor) {
  Window* w = Find(window);
  if (!w || w->Parent) return false;
  if (std::none_of(FMonitors.begin(), FMonitors.end(),
                   [&](const QMonitorInfo& m) { return m.Bounds == monitor; }))
    return false;
  w->Rect = monitor;
  w->State = QWindowState::Normal;
  w->FullScreen = true;
  w->Visible = true;
  w->NeedsPaint = true;
  Resize(*w);
  if (monitor == PrimaryMonitorRect()) FForeground = window;
  return true;
}

bool QHeadlessHost::InvalidateWindow(QWindowId window) {
  Window* w = Find(window);
  if (!w) return false;
  w->NeedsPaint = true;
  return true;
}

QWindowId QHeadlessHost::GetForegroundWindow() {
  return FForeground;
}
QWindowId QHeadlessHost::GetDesktopWindow() {
  return DesktopId;
}

// --- messages ---------------------------------------------------------------

bool QHeadlessHost::PostMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
  if (!Find(window)) return false;
  FQueue.push_back(QMessage{window, message, wParam, lParam});
  return true;
}

void QHeadlessHost::PostQuitMessage(int32_t exitCode) {
  FQuit = true;
  FQuitCode = exitCode;
}

void QHeadlessHost::Deliver(const Scripted& s) {
  QWindowId target = s.Msg.Window ? s.Msg.Window : FForeground;
  switch (s.What) {
  case Scripted::Cursor: {
    SetCursorPos(s.X, s.Y);
    if (FForeground && Find(FForeground)) {
      QRect r;
      ScreenRect(FForeground, r);
      intptr_t x = FCursor.X - r.Left, y = FCursor.Y - r.Top;
      FQueue.push_back(
          QMessage{FForeground, WM_MOUSEMOVE, 0, intptr_t((y & 0xFFFF) << 16 | (x & 0xFFFF))});
    }
    break;
  }
  case Scripted::ForeignClose: {
    std::vector<QWindowId> children;
    for (const auto& [id, w] : FWindows)
      if (w.Parent == s.Msg.Window) children.push_back(id);
    for (QWindowId c : children) DestroyWindow(c);
    FForeign.erase(s.Msg.Window);
    break;
  }
  case Scripted::Key:
  case Scripted::Close:
  case Scripted::Message:
    // Input for a window that no longer exists is lost, as it would be.
    if (Find(target)) {
      QMessage m = s.Msg;
      m.Window = target;
      FQueue.push_back(m);
    }
    break;
  }
}

bool QHeadlessHost::TakeDue() {
  bool any = false;
  while (!FScript.empty() && FScript.front().At <= FClock) {
    Scripted s = FScript.front();
    FScript.erase(FScript.begin());
    Deliver(s);
    any = true;
  }
  return any;
}

bool QHeadlessHost::PeekMessage(QMessage& message) {
  TakeDue();
  if (!FQueue.empty()) {
    message = FQueue.front();
    FQueue.pop_front();
    return true;
  }
  if (FQuit) {
    FQuit = false;
    message = QMessage{0, WM_QUIT, uintptr_t(FQuitCode), 0};
    return true;
  }
  for (auto& [id, w] : FWindows) {
    if (w.NeedsPaint && w.Visible) {
      // Taken once per invalidation, so a procedure that does not paint
      // cannot make the pump spin.
      w.NeedsPaint = false;
      message = QMessage{id, WM_PAINT, 0, 0};
      return true;
    }
  }
  return false;
}

bool QHeadlessHost::GetMessage(QMessage& message) {
  for (;;) {
    if (PeekMessage(message)) return message.Message != WM_QUIT;
    if (FScript.empty()) {
      // Nothing will ever come: a real host would wait forever. End the
      // loop instead and count it, so a test sees the starvation.
      ++FStarved;
      message = QMessage{0, WM_QUIT, 0, 0};
      return false;
    }
    if (FScript.front().At > FClock) FClock = FScript.front().At;
  }
}

bool QHeadlessHost::WaitForMessage(uint32_t timeoutMs) {
  // Something already at hand (a message, a due input, a paint, a close
  // request) ends the wait before any time passes.
  bool due = TakeDue() || !FQueue.empty() || FQuit || QHostSystem::WaitCloseRequest(0);
  for (const auto& [id, w] : FWindows) due = due || (w.NeedsPaint && w.Visible);
  if (due) return true;
  // Otherwise the virtual clock sleeps until the next scripted input, or the
  // whole time when none falls due within it.
  const uint64_t until = FClock + timeoutMs;
  if (!FScript.empty() && FScript.front().At <= until) {
    Sleep(uint32_t(FScript.front().At - FClock));
    return true;
  }
  Sleep(uint32_t(until - FClock));
  return false;
}

intptr_t QHeadlessHost::DispatchMessage(const QMessage& message) {
  if (message.Message == WM_QUIT) return 0;
  return SendMessage(message.Window, message.Message, message.WParam, message.LParam);
}

intptr_t QHeadlessHost::SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam) {
  Window* w = Find(window);
  if (!w) return 0;
  auto c = FClasses.find(w->ClassName);
  if (c == FClasses.end() || !c->second) return DefWindowProc(window, message, wParam, lParam);
  // A copy: the procedure may unregister its own class.
  QWindowProc proc = c->second;
  return proc(window, message, wParam, lParam);
}

// --- drawing ----------------------------------------------------------------

uint64_t QHeadlessHost::Checksum(const uint32_t* pixels, size_t count) {
  // Four independent lanes keep the multiplications from waiting on each
  // other; the lanes are folded together at the end, with the count.
  uint64_t lane[4] = {1469598103934665603ull, 1099511628211ull, 0x9E3779B97F4A7C15ull,
                      0xC2B2AE3D27D4EB4Full};
  size_t i = 0;
  for (; i + 4 <= count; i += 4)
    for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ pixels[i + size_t(k)]) * 0x100000001B3ull;
  for (; i < count; ++i) lane[0] = (lane[0] ^ pixels[i]) * 0x100000001B3ull;
  uint64_t h = count;
  for (uint64_t l : lane) h = (h ^ l) * 0x9E3779B97F4A7C15ull;
  return h;
}

bool QHeadlessHost::ScreenIndex(int32_t x, int32_t y, size_t& index) const {
  const int64_t sx = int64_t(x) - FDesktop.Left, sy = int64_t(y) - FDesktop.Top;
  if (sx < 0 || sy < 0 || sx >= FWidth || sy >= FHeight) return false;
  index = size_t(sy) * size_t(FWidth) + size_t(sx);
  return true;
}

void QHeadlessHost::CopyToScreen(QWindowId id) {
  const Window* w = Find(id);
  QRect r;
  if (!w || !OnScreen(id) || !ScreenRect(id, r)) return;
  // The columns of the window that lie on the screen, counted in the window.
  int32_t x0 = std::max(0, FDesktop.Left - r.Left);
  int32_t x1 = std::min(w->PixelWidth, FDesktop.Left + FWidth - r.Left);
  if (x0 >= x1) return;
  for (int32_t y = 0; y < w->PixelHeight; ++y) {
    size_t at = 0;
    if (!ScreenIndex(r.Left + x0, r.Top + y, at)) continue;
    std::memcpy(&FScreen[at], &w->Pixels[size_t(y) * size_t(w->PixelWidth) + size_t(x0)],
                size_t(x1 - x0) * sizeof(uint32_t));
  }
}

int32_t QHeadlessHost::DrawToWindow(QWindowId window, const QDibDraw& draw,
                                    const QDrawChanges* changes) {
  Window* w = Find(window);
  if (!w) return 0;
  QPixelTarget t{reinterpret_cast<uint8_t*>(w->Pixels.data()), w->PixelWidth, w->PixelHeight,
                 w->PixelWidth * 4};
  if (w->Pixels.empty()) {
    // A window without area draws nothing but the call itself succeeds.
    FFrames.push_back(
        QFrameRecord{window, TickCount(), RectHeight(draw.Source), Checksum(nullptr, 0)});
    return RectHeight(draw.Source);
  }
  // Like a desktop backend that keeps the window's pixels, a draw that
  // continues the last one with a change list converts only those pixels;
  // the frame log's checksums then show whether the lists were complete.
  if (ContinuesLastDraw(draw, changes, w->Last)) {
    DibRenderChanges(draw, *changes, t);
    ++FIncremental;
  } else if (!DibRender(draw, t)) {
    w->Last = QLastDraw{};
    return 0;
  }
  w->Last = LastDrawOf(draw);
  CopyToScreen(window);
  int32_t rows = RectHeight(draw.Source);
  FFrames.push_back(
      QFrameRecord{window, TickCount(), rows, Checksum(w->Pixels.data(), w->Pixels.size())});
  return rows;
}

bool QHeadlessHost::ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) {
  if (!target.Pixels) return false;
  const std::vector<uint32_t>* src = nullptr;
  int32_t sw = 0, sh = 0, ox = 0, oy = 0; // ox, oy: where the source's first pixel lies
  if (window == DesktopId) {
    src = &FScreen;
    sw = FWidth;
    sh = FHeight;
    ox = FDesktop.Left;
    oy = FDesktop.Top;
  } else if (const Window* w = Find(window)) {
    src = &w->Pixels;
    sw = w->PixelWidth;
    sh = w->PixelHeight;
  } else {
    return false;
  }
  for (int32_t y = 0; y < target.Height; ++y) {
    uint8_t* row = target.Pixels + int64_t(y) * target.Stride;
    for (int32_t x = 0; x < target.Width; ++x) {
      int32_t sx = rect.Left + x - ox, sy = rect.Top + y - oy;
      uint32_t c = 0;
      if (sx >= 0 && sx < sw && sy >= 0 && sy < sh)
        c = (*src)[size_t(sy) * size_t(sw) + size_t(sx)];
      row[4 * x] = uint8_t(c);
      row[4 * x + 1] = uint8_t(c >> 8);
      row[4 * x + 2] = uint8_t(c >> 16);
      row[4 * x + 3] = 0;
    }
  }
  return true;
}

bool QHeadlessHost::IsPaletteDisplay() {
  return FPaletteDisplay;
}

uint32_t QHeadlessHost::SystemPalette(QPaletteEntry (&entries)[256]) {
  if (!FPaletteDisplay) return 0;
  const QLogPalette& p = DefaultPalette();
  for (int i = 0; i < 256; ++i) entries[i] = p.palPalEntry[i];
  return 256;
}

uint32_t QHeadlessHost::RealizeWindowPalette(QWindowId, const QLogPalette& palette) {
  if (!FPaletteDisplay) return 0;
  FRealized.push_back(palette);
  return palette.palNumEntries;
}

uint32_t QHeadlessHost::ScreenPixel(int32_t x, int32_t y) const {
  size_t at = 0;
  return ScreenIndex(x, y, at) ? FScreen[at] : 0;
}

uint64_t QHeadlessHost::ScreenChecksum() const {
  return Checksum(FScreen.data(), FScreen.size());
}

uint32_t QHeadlessHost::WindowPixel(QWindowId window, int32_t x, int32_t y) const {
  const Window* w = Find(window);
  if (!w || x < 0 || y < 0 || x >= w->PixelWidth || y >= w->PixelHeight) return 0;
  return w->Pixels[size_t(y) * size_t(w->PixelWidth) + size_t(x)];
}

QFolderHandle QHeadlessSlowFolders::FolderOpen(const std::string& folder) {
  ++FOpened;
  FHost.Advance(FDelay);
  return QHostFiles::FolderOpen(folder);
}

} // namespace lumivale
