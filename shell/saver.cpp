/*
 * Runs the program as a screen saver: the command line is reduced to a letter and a number, the
 * letter picks a mode, and Execute carries that mode out through the hooks assigned to the saver.
 * Preview mode also creates a child window in the given parent and pumps messages until it goes;
 * its static window procedure finds the saver through PreviewOwner. The busy flags are shared by
 * all savers in the process, so a nested Execute or preview paint does nothing. Mouse movement is
 * measured from the origin last stored by ResetMouseOrigin.
 */
#include "shell/saver.h"

#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

namespace lumivale {

const char* const PreviewClassName = "SSaver_Preview_Class";
const char* const PreviewWindowName = "SSaver_Preview_Window";

// The saver whose hooks the static PreviewWindowProc calls; null when there is none.
// RunPreviewHost sets it and the destructor clears it.
QSaver* PreviewOwner = nullptr;

namespace {
bool executeBusy = false;
bool paintBusy = false;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
} // namespace

bool SaverExecuteBusy() {
  return executeBusy;
}
bool SaverPaintBusy() {
  return paintBusy;
}

// Characters other than letters, digits and underscores become underscores, so C:\My-App.exe gives
// C__MY_APP_EXE. Copies started from different paths therefore usually get different names.
std::string MakeInstanceName() {
  std::string name = ClockService().ProgramPath();
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (!IsDigit(c) && !(c >= 'A' && c <= 'Z') && c != '_') c = '_';
  }
  return name;
}

// A dash counts only when the line holds no slash at all. "/p 1234" gives P and 1234, "/c:99"
// gives C and 99; without a switch the result is C and 0.
void ParseCommandLine(const std::string& line, char& letter, uint32_t& number) {
  letter = 'C';
  number = 0;
  size_t i = line.find('/');
  if (i == std::string::npos) i = line.find('-');
  if (i == std::string::npos) return;
  if (i + 1 < line.size()) {
    char c = line[i + 1];
    letter = c >= 'a' && c <= 'z' ? char(c - 32) : c;
  }
  // For a switch mark at the very end, j starts beyond the line; both loops test the bound first,
  // so the number stays 0.
  size_t j = i + 2;
  while (j < line.size() && !IsDigit(line[j])) ++j;
  while (j < line.size() && IsDigit(line[j])) {
    number = number * 10u + uint32_t(line[j] - '0'); // wraps modulo 2^32
    ++j;
  }
}

TSaverMode RequestedMode(const std::string& line) {
  char letter = 'C';
  uint32_t number = 0;
  ParseCommandLine(line, letter, number);
  switch (letter) {
  case 'D':
    return smInstall;
  case 'P':
    return number != 0 ? smPreview : smPreviewNoParent;
  case 'S':
    return smShow;
  default: // C, L and every other letter
    return smConfigure;
  }
}

void InstallAsSystemSaver(const std::string& path) {
  try {
    // Without a short form the full path is written: never anything that
    // was not given.
    std::string shortPath = path;
    std::string s;
    if (ClockService().ShortPathName(path, s)) shortPath = s;
    SystemService().SetSystemScreenSaver(shortPath);
    SystemService().SetScreenSaverActive(true);
  } catch (...) {
  }
}

QPoint CursorPos() {
  QPoint p;
  if (!GetCursorPos(p)) return QPoint{0, 0};
  return p;
}

void OpenURL(const std::string& address) {
  SystemService().OpenAddress(address);
}

QSaver::QSaver() {
  try {
    InstanceName = MakeInstanceName();
    // A nonzero probe means the name is already taken: the probe is closed again and this saver
    // owns no marker.
    uintptr_t probe = SystemService().OpenInstanceMarker(InstanceName);
    if (probe) SystemService().CloseInstanceMarker(probe);
    if (!probe) {
      InstanceMarker = SystemService().CreateInstanceMarker(InstanceName);
      // A marker that could not be made is not owned.
      OwnsInstanceMarker = InstanceMarker != 0;
    }
    ResetMouseOrigin(DefaultMouseThreshold);
  } catch (...) {
    // The exception stops here, so the destructor will still run; clearing both fields keeps it
    // from closing the marker twice.
    if (InstanceMarker) SystemService().CloseInstanceMarker(InstanceMarker);
    InstanceMarker = 0;
    OwnsInstanceMarker = false;
  }
}

QSaver::~QSaver() {
  if (OwnsInstanceMarker && InstanceMarker) SystemService().CloseInstanceMarker(InstanceMarker);
  // A preview window may outlive its saver; its procedure must not reach a
  // saver that is gone.
  if (PreviewOwner == this) PreviewOwner = nullptr;
}

void QSaver::ResetMouseOrigin(int32_t threshold) {
  MouseOrigin = CursorPos();
  // DefaultMouseThreshold stands for an eighth of the screen width, 240 pixels on a screen 1920
  // wide.
  MouseThreshold = threshold == DefaultMouseThreshold ? ScreenWidth() / 8 : threshold;
}

bool QSaver::MouseMoved() {
  QPoint p = CursorPos();
  int64_t dx = int64_t(p.X) - MouseOrigin.X, dy = int64_t(p.Y) - MouseOrigin.Y;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  // Each axis is tested alone and must exceed the threshold: with 240, a move of 240 both ways
  // does not count.
  return dx > MouseThreshold || dy > MouseThreshold;
}

namespace {
bool Call(QSaverHook& hook, QSaver& sender) {
  if (!hook) return false;
  // A copy: the hook may reassign itself while it runs.
  QSaverHook h = hook;
  h(sender);
  return true;
}
} // namespace

bool QSaver::DoShow() {
  return Call(OnShow, *this);
}
bool QSaver::DoPreviewStart() {
  return Call(OnPreviewStart, *this);
}
bool QSaver::DoPreviewEnd() {
  return Call(OnPreviewEnd, *this);
}
bool QSaver::DoConfigure() {
  return Call(OnConfigure, *this);
}
bool QSaver::DoInstall() {
  return Call(OnInstall, *this);
}

// Returns whether a hook is assigned, not whether it ran: a nested call also returns true.
bool QSaver::DoPreviewPaint() {
  if (!OnPreviewPaint) return false;
  if (paintBusy) return true;
  paintBusy = true;
  try {
    Call(OnPreviewPaint, *this);
  } catch (...) {
    paintBusy = false;
    throw;
  }
  paintBusy = false;
  return true;
}

void QSaver::Execute() {
  if (executeBusy) return;
  executeBusy = true;
  try {
    const std::string line = ClockService().CommandLine();
    char letter = 'C';
    uint32_t number = 0;
    ParseCommandLine(line, letter, number);
    Mode = RequestedMode(line);
    switch (Mode) {
    case smInstall:
      // The built-in installation runs only when no hook is assigned; a hook that throws goes
      // straight to the handler below.
      if (!DoInstall()) InstallAsSystemSaver(ClockService().ProgramPath());
      break;
    case smPreview:
    case smPreviewNoParent:
      ParentWindow = number;
      RunPreviewHost();
      break;
    case smShow:
      DoShow();
      break;
    case smConfigure:
      DoConfigure();
      break;
    }
  } catch (...) {
    // A mode's failure ends it silently.
  }
  executeBusy = false;
}

void QSaver::RunPreviewHost() {
  QWindowService& host = WindowService();
  host.RegisterWindowClass(PreviewClassName, &QSaver::PreviewWindowProc);
  QRect r;
  if (host.GetWindowRect(ParentWindow, r)) {
    PreviewWidth = RectWidth(r);
    PreviewHeight = RectHeight(r);
    PreviewRect = QRect{0, 0, PreviewWidth, PreviewHeight};
  }
  // Set before the window is created, so that messages arriving during creation already find their
  // saver.
  PreviewOwner = this;
  PreviewWindow = host.CreateWindow(PreviewClassName, PreviewWindowName, WS_CHILD | WS_VISIBLE,
                                    Bounds(0, 0, PreviewWidth, PreviewHeight), ParentWindow);
  DoPreviewStart();
  // The loop ends when the preview window goes. Without one (no parent, or a
  // number that names no window) nothing would ever end it, and the program
  // would stay behind unseen: the preview then ends at once.
  if (PreviewWindow != 0) {
    QMessage m;
    while (GetMessage(m)) DispatchMessage(m);
  }
  DoPreviewEnd();
  host.UnregisterWindowClass(PreviewClassName);
}

intptr_t QSaver::PreviewWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  switch (message) {
  case WM_DESTROY:
  case WM_CLOSE:
    // Makes GetMessage return false, which ends the loop in RunPreviewHost.
    PostQuitMessage(0);
    return 0;
  case WM_QUIT:
    return 0;
  case WM_PAINT: {
    QDC dc = BeginPaint(window);
    QSaver* owner = PreviewOwner;
    if (owner) owner->PaintDC = dc;
    try {
      if (owner) owner->DoPreviewPaint();
    } catch (...) {
      if (owner && PreviewOwner == owner) owner->PaintDC = nullptr;
      EndPaint(window, dc);
      throw;
    }
    // The hook may have destroyed the saver, whose destructor clears PreviewOwner; comparing
    // pointers first avoids writing to a dead object.
    if (owner && PreviewOwner == owner) owner->PaintDC = nullptr;
    EndPaint(window, dc);
    return 0;
  }
  default:
    return DefWindowProc(window, message, wParam, lParam);
  }
}

void QSaver::SaverMessageFilter(QMessage& message, bool& handled) {
  if (message.Message == WM_SYSCOMMAND &&
      (message.WParam == SC_CLOSE || message.WParam == SC_SCREENSAVE))
    handled = true;
}

} // namespace lumivale
