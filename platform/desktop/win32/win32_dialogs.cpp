// The dialog service of the Windows backend: a QDialog becomes a window of
// the system's own controls, shown modally with a message loop of its own.
// The program's description stays the model: a control's handlers change
// the QDialog, and after every message the native controls are brought up
// to date with it. The dialog is laid out for 96 dots per inch; on a
// monitor of another DPI its positions and fonts are scaled by DPI / 96.
// The controls' texts go through the wide calls, so that a path of any
// script shows whatever the program's code page.
#include <algorithm>
#include <vector>

#include "platform/desktop/win32/win32_internal.h"
#include "platform/text_service.h"
#include "platform/win32/gdi_text.h"
#include "platform/win32/wide.h"
#include "platform/window.h"

#include <shobjidl.h>

namespace lumivale {

namespace {

constexpr int FirstControlId = 1000;

QWin32Dialog* DialogOf(QWin32State& s, HWND window) {
  for (QWin32Dialog* d : s.Dialogs)
    if (d->Window == window) return d;
  return nullptr;
}

int ControlIndex(const QWin32Dialog& d, HWND control) {
  for (size_t i = 0; i < d.Controls.size(); ++i)
    if (d.Controls[i].Handle == control) return int(i);
  return -1;
}

// A length of the 96-dpi design at Dpi.
int Scaled(int value, int dpi) {
  return ::MulDiv(value, dpi, 96);
}

QRect Scaled(const QRect& r, int dpi) {
  return QRect{Scaled(r.Left, dpi), Scaled(r.Top, dpi), Scaled(r.Right, dpi),
               Scaled(r.Bottom, dpi)};
}

// The DPI of the monitor nearest to Rect's centre: the monitor's own where
// the system tells it (Windows 8.1 on), else the system's; 96 when neither
// answers.
int DpiAt(const QRect& rect) {
  const POINT centre{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
  const int dpi = int(Win32MonitorDpi(::MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST)));
  // Beyond what any display is set to, a broken answer: the design stands.
  return dpi >= 48 && dpi <= 960 ? dpi : 96;
}

HFONT FontOf(const QFont& font, int dpi) {
  auto* text = dynamic_cast<QGdiText*>(&TextService());
  QFont scaled = font;
  scaled.Height = Scaled(font.Height, dpi);
  return text ? HFONT(text->DialogFont(scaled)) : HFONT(::GetStockObject(DEFAULT_GUI_FONT));
}

// A control's rectangle in the dialog's client area at Dpi: controls inside
// a group box are placed relative to it. A drop-down list's window holds
// its list too, below the part always seen.
QRect PlaceOf(const QDialog& dialog, const QControl& control, int dpi) {
  QRect r = control.Rect;
  std::string parent = control.Parent;
  for (int depth = 0; !parent.empty() && depth < 8; ++depth) {
    const QControl* p = nullptr;
    for (const QControl& c : dialog.Controls)
      if (c.Name == parent) p = &c;
    if (!p) break;
    r = Bounds(r.Left + p->Rect.Left, r.Top + p->Rect.Top, RectWidth(r), RectHeight(r));
    parent = p->Parent;
  }
  r = Scaled(r, dpi);
  // A label sized to its text by the designer shows the whole text even
  // where the host's font is wider, and at every size: text does not grow
  // quite in step with its font.
  if (control.Kind == QControlKind::Label && !control.WordWrap) {
    QFont font = control.Font;
    font.Height = Scaled(font.Height, dpi);
    const QSize e = TextService().TextExtent(font, control.Caption);
    r.Right = std::max(r.Right, r.Left + e.Width);
    r.Bottom = std::max(r.Bottom, r.Top + e.Height);
  }
  if (control.Kind == QControlKind::ComboBox) r.Bottom = r.Top + 9 * RectHeight(r);
  return r;
}

const char* IconName(QIconKind icon) {
  switch (icon) {
  case QIconKind::Warning:
    return IDI_WARNING;
  case QIconKind::Error:
    return IDI_ERROR;
  case QIconKind::Information:
    return IDI_INFORMATION;
  case QIconKind::Question:
    return IDI_QUESTION;
  default:
    return IDI_APPLICATION;
  }
}

void SetScrollBar(HWND bar, const QControl& c) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  si.nMin = c.Min;
  si.nMax = c.Max;
  si.nPage = 0;
  si.nPos = c.Position;
  ::SetScrollInfo(bar, SB_CTL, &si, TRUE);
}

// The items and choice of a drop-down list.
void SetComboItems(HWND list, const QControl& c) {
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : c.Items)
    ::SendMessageW(list, CB_ADDSTRING, 0, LPARAM(Wide(item).c_str()));
  ::SendMessageW(list, CB_SETCURSEL, WPARAM(c.ItemIndex), 0);
}

HWND MakeControl(QWin32State& s, const QDialog& dialog, HWND parent, const QControl& c, int id,
                 int dpi) {
  const wchar_t* cls = L"STATIC";
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  switch (c.Kind) {
  case QControlKind::GroupBox:
    cls = L"BUTTON";
    style |= BS_GROUPBOX;
    break;
  case QControlKind::Label:
    style |= SS_NOTIFY | SS_NOPREFIX | (c.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
    break;
  case QControlKind::ScrollBar:
    cls = L"SCROLLBAR";
    style |= SBS_HORZ | WS_TABSTOP;
    break;
  case QControlKind::Panel:
    // No outer bevel, a single border, the text centred; a path from the
    // left, shortened in its middle by the system.
    style |= (c.PathEllipsis ? SS_LEFT | SS_PATHELLIPSIS : SS_CENTER) | SS_CENTERIMAGE |
             SS_NOPREFIX | (c.Border ? WS_BORDER : 0);
    break;
  case QControlKind::Button:
    cls = L"BUTTON";
    style |= WS_TABSTOP | (c.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    break;
  case QControlKind::CheckBox:
    cls = L"BUTTON";
    style |= WS_TABSTOP | BS_CHECKBOX;
    break;
  case QControlKind::RadioButton:
    // Checked by the model, which clears the others of its group.
    cls = L"BUTTON";
    style |= WS_TABSTOP | BS_RADIOBUTTON;
    break;
  case QControlKind::ComboBox:
    cls = L"COMBOBOX";
    style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    break;
  case QControlKind::Image:
    style |= SS_ICON;
    break;
  }
  if (c.Visible) style |= WS_VISIBLE;
  if (!c.Enabled) style |= WS_DISABLED;
  const QRect r = PlaceOf(dialog, c, dpi);
  const bool texted = c.Kind != QControlKind::Image && c.Kind != QControlKind::ComboBox;
  HWND h =
      ::CreateWindowExW(0, cls, texted ? Wide(c.Caption).c_str() : L"", style, r.Left, r.Top,
                        RectWidth(r), RectHeight(r), parent,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), s.Instance, nullptr);
  if (!h) return nullptr;
  ::SendMessageW(h, WM_SETFONT, WPARAM(FontOf(c.Font, dpi)), FALSE);
  if (c.Kind == QControlKind::ScrollBar) SetScrollBar(h, c);
  if (c.Kind == QControlKind::CheckBox || c.Kind == QControlKind::RadioButton)
    ::SendMessageW(h, BM_SETCHECK, c.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (c.Kind == QControlKind::ComboBox) SetComboItems(h, c);
  if (c.Kind == QControlKind::Image)
    ::SendMessageA(h, STM_SETICON, WPARAM(::LoadIconA(nullptr, IconName(c.Icon))), 0);
  return h;
}

void DestroyControls(QWin32Dialog& d) {
  for (QWin32Control& c : d.Controls)
    if (c.Handle) ::DestroyWindow(c.Handle);
  d.Controls.clear();
}

void MakeControls(QWin32State& s, QWin32Dialog& d) {
  DestroyControls(d);
  const QDialog& dialog = *d.Dialog;
  for (size_t i = 0; i < dialog.Controls.size(); ++i) {
    QWin32Control c;
    c.Shown = dialog.Controls[i];
    c.Handle = MakeControl(s, dialog, d.Window, c.Shown, FirstControlId + int(i), d.Dpi);
    d.Controls.push_back(c);
  }
  // Group boxes lie below the controls inside them: siblings made earlier
  // are on top, and a group box there would clip away what it holds. Moved
  // last first, the first-made group box ends lowest, below any it holds.
  for (size_t i = d.Controls.size(); i-- > 0;)
    if (d.Controls[i].Handle && d.Controls[i].Shown.Kind == QControlKind::GroupBox)
      ::SetWindowPos(d.Controls[i].Handle, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Brings the native controls up to date with the description.
void Sync(QWin32State& s, QWin32Dialog& d) {
  QDialog& dialog = *d.Dialog;
  if (dialog.Controls.size() != d.Controls.size()) {
    MakeControls(s, d);
    return;
  }
  for (size_t i = 0; i < d.Controls.size(); ++i) {
    QWin32Control& n = d.Controls[i];
    const QControl& c = dialog.Controls[i];
    if (!n.Handle) continue;
    if (c.Kind != n.Shown.Kind || c.Name != n.Shown.Name || !(c.Font == n.Shown.Font)) {
      MakeControls(s, d);
      return;
    }
    if (c.Caption != n.Shown.Caption && c.Kind != QControlKind::Image &&
        c.Kind != QControlKind::ComboBox)
      ::SetWindowTextW(n.Handle, Wide(c.Caption).c_str());
    if (c.Rect != n.Shown.Rect || c.Caption != n.Shown.Caption) {
      const QRect r = PlaceOf(dialog, c, d.Dpi);
      ::SetWindowPos(n.Handle, nullptr, r.Left, r.Top, RectWidth(r), RectHeight(r),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (c.Visible != n.Shown.Visible) ::ShowWindow(n.Handle, c.Visible ? SW_SHOWNA : SW_HIDE);
    if (c.Enabled != n.Shown.Enabled) ::EnableWindow(n.Handle, c.Enabled);
    if ((c.Kind == QControlKind::CheckBox || c.Kind == QControlKind::RadioButton) &&
        c.Checked != n.Shown.Checked)
      ::SendMessageW(n.Handle, BM_SETCHECK, c.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (c.Kind == QControlKind::ComboBox && c.Items != n.Shown.Items)
      SetComboItems(n.Handle, c);
    else if (c.Kind == QControlKind::ComboBox && c.ItemIndex != n.Shown.ItemIndex)
      ::SendMessageW(n.Handle, CB_SETCURSEL, WPARAM(c.ItemIndex), 0);
    if (c.Kind == QControlKind::ScrollBar &&
        (c.Position != n.Shown.Position || c.Min != n.Shown.Min || c.Max != n.Shown.Max))
      SetScrollBar(n.Handle, c);
    n.Shown = c;
  }
}

// The scroll bar's new position for a scroll request.
int32_t ScrolledTo(HWND bar, const QControl& c, WORD request) {
  switch (request) {
  case SB_LINELEFT:
    return c.Position - c.SmallChange;
  case SB_LINERIGHT:
    return c.Position + c.SmallChange;
  case SB_PAGELEFT:
    return c.Position - c.LargeChange;
  case SB_PAGERIGHT:
    return c.Position + c.LargeChange;
  case SB_LEFT:
    return c.Min;
  case SB_RIGHT:
    return c.Max;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    return ::GetScrollInfo(bar, SB_CTL, &si) ? si.nTrackPos : c.Position;
  }
  default:
    return c.Position;
  }
}

// Runs a handler of the program; an exception ends the dialog and is
// raised again once the system's frames are left.
template <class F> void Handle(QWin32State& s, QWin32Dialog& d, F handler) {
  try {
    handler();
  } catch (...) {
    if (!s.Pending) s.Pending = std::current_exception();
    if (d.Dialog->ModalResult == mrNone) d.Closed = true;
  }
  Sync(s, d);
}

// The first control the keyboard goes to: the scroll bar, else the
// default button, else the first that takes the focus.
HWND FirstFocus(const QWin32Dialog& d) {
  auto usable = [](const QWin32Control& c) {
    return c.Handle && c.Shown.Visible && c.Shown.Enabled;
  };
  for (const QWin32Control& c : d.Controls)
    if (usable(c) && c.Shown.Kind == QControlKind::ScrollBar) return c.Handle;
  for (const QWin32Control& c : d.Controls)
    if (usable(c) && c.Shown.Kind == QControlKind::Button && c.Shown.Default) return c.Handle;
  for (const QWin32Control& c : d.Controls)
    if (usable(c) &&
        (c.Shown.Kind == QControlKind::Button || c.Shown.Kind == QControlKind::CheckBox))
      return c.Handle;
  return d.Window;
}

// The control of the dialog with the keyboard focus, or -1.
int FocusedIndex(const QWin32Dialog& d) {
  return ControlIndex(d, ::GetFocus());
}

// The push button Enter presses looks it: the focused one, else the
// default one.
void ShowEnterButton(QWin32Dialog& d) {
  const int focused = FocusedIndex(d);
  const bool onButton =
      focused >= 0 && d.Controls[size_t(focused)].Shown.Kind == QControlKind::Button;
  for (size_t i = 0; i < d.Controls.size(); ++i) {
    const QWin32Control& c = d.Controls[i];
    if (!c.Handle || c.Shown.Kind != QControlKind::Button) continue;
    const bool marked = onButton ? int(i) == focused : c.Shown.Default;
    const bool is = (::GetWindowLongPtrW(c.Handle, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
    if (marked != is)
      ::SendMessageW(c.Handle, BM_SETSTYLE, marked ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

// An arrow key on a focused radio button moves to the next radio button of
// its group (the one before, for Left and Up), round at the ends, and
// checks it, as the system does with its own radio buttons. True when the
// key was taken so.
bool StepRadio(QWin32State& s, QWin32Dialog& d, WPARAM key) {
  const int step = key == VK_RIGHT || key == VK_DOWN ? 1 : key == VK_LEFT || key == VK_UP ? -1 : 0;
  const int focused = FocusedIndex(d);
  if (step == 0 || focused < 0 ||
      d.Controls[size_t(focused)].Shown.Kind != QControlKind::RadioButton)
    return false;
  const int n = int(d.Controls.size());
  for (int k = 1; k < n; ++k) {
    const int i = ((focused + step * k) % n + n) % n;
    const QWin32Control& c = d.Controls[size_t(i)];
    if (c.Shown.Kind != QControlKind::RadioButton ||
        c.Shown.Group != d.Controls[size_t(focused)].Shown.Group || !c.Shown.Visible ||
        !c.Shown.Enabled || !c.Handle)
      continue;
    ::SetFocus(c.Handle);
    QDialog& dialog = *d.Dialog;
    Handle(s, d, [&] {
      if (size_t(i) < dialog.Controls.size()) ClickControl(dialog, dialog.Controls[size_t(i)]);
    });
    break;
  }
  return true;
}

// The window rectangle of a dialog whose client area is Client: inside the
// work area of its monitor as far as it fits.
RECT OuterRect(const QRect& client, DWORD style, DWORD exStyle, int dpi) {
  RECT outer{client.Left, client.Top, client.Right, client.Bottom};
  using TAdjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const TAdjust adjustForDpi = reinterpret_cast<TAdjust>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (!adjustForDpi || !adjustForDpi(&outer, style, FALSE, exStyle, UINT(dpi)))
    ::AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const POINT centre{(client.Left + client.Right) / 2, (client.Top + client.Bottom) / 2};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(::MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT& work = info.rcWork;
    const LONG dx = std::max(work.left - outer.left, std::min(LONG(0), work.right - outer.right));
    const LONG dy = std::max(work.top - outer.top, std::min(LONG(0), work.bottom - outer.bottom));
    ::OffsetRect(&outer, dx, dy);
  }
  return outer;
}

BOOL CALLBACK CollectEnabled(HWND window, LPARAM list) {
  if (::IsWindowVisible(window) && ::IsWindowEnabled(window))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

} // namespace

bool Win32DialogMessage(QWin32State& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) {
  QWin32Dialog* d = DialogOf(s, window);
  if (!d) return false;
  QDialog& dialog = *d->Dialog;
  switch (message) {
  case WM_COMMAND: {
    const int i = ControlIndex(*d, HWND(lParam));
    if (i < 0 || size_t(i) >= dialog.Controls.size()) return false;
    QControl& c = dialog.Controls[size_t(i)];
    if (c.Kind == QControlKind::ComboBox) {
      if (HIWORD(wParam) != CBN_SELCHANGE) return false;
      const int chosen = int(::SendMessageW(HWND(lParam), CB_GETCURSEL, 0, 0));
      Handle(s, *d, [&] { SetItemIndex(dialog, c, chosen); });
    } else {
      if (HIWORD(wParam) != BN_CLICKED) return false; // STN_CLICKED is 0 as well
      Handle(s, *d, [&] { ClickControl(dialog, c); });
    }
    result = 0;
    return true;
  }
  case WM_HSCROLL: {
    const int i = ControlIndex(*d, HWND(lParam));
    if (i < 0 || size_t(i) >= dialog.Controls.size()) return false;
    QControl& bar = dialog.Controls[size_t(i)];
    const int32_t to = ScrolledTo(HWND(lParam), bar, LOWORD(wParam));
    Handle(s, *d, [&] { SetPosition(dialog, bar, to); });
    // The bar shows the position the program keeps, also when the request
    // changed nothing.
    SetScrollBar(HWND(lParam), bar);
    result = 0;
    return true;
  }
  case WM_CTLCOLORSTATIC:
  case WM_CTLCOLORBTN: {
    const int i = ControlIndex(*d, HWND(lParam));
    HDC dc = HDC(wParam);
    ::SetBkColor(dc, dialog.Color);
    ::SetTextColor(dc, i >= 0 ? d->Controls[size_t(i)].Shown.Font.Color : COLORREF(0));
    result = LRESULT(d->Face);
    return true;
  }
  case WM_ERASEBKGND: {
    RECT r{};
    ::GetClientRect(window, &r);
    ::FillRect(HDC(wParam), &r, d->Face);
    result = 1;
    return true;
  }
  case WM_SETCURSOR: {
    const int i = ControlIndex(*d, HWND(wParam));
    if (i < 0 || !d->Controls[size_t(i)].Shown.HandCursor || LOWORD(lParam) != HTCLIENT)
      return false;
    ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
    result = TRUE;
    return true;
  }
  case WM_CLOSE:
    // The dialog's own window closed by the user: the dialog ends as
    // closed. The program's window has its own answer to closing.
    if (!d->OwnWindow) return false;
    d->Closed = true;
    result = 0;
    return true;
  default:
    return false;
  }
}

int32_t QWin32Host::ShowModal(QDialog& dialog) {
  QWin32State& s = *S;
  QWin32Dialog d;
  d.Dialog = &dialog;
  HWND given = dialog.Window ? Hwnd(dialog.Window) : nullptr;
  d.OwnWindow = !given || !::IsWindow(given);
  // The window the dialog belongs to, when it names one that exists.
  HWND owner = dialog.Owner ? Hwnd(dialog.Owner) : nullptr;
  if (owner && (!::IsWindow(owner) || owner == given)) owner = nullptr;
  // The dialog's frame: a caption with the system menu around the client
  // area; a dialog of its own stays above the show's topmost window. Not
  // clipping its children: a group box paints only its frame and caption,
  // and the dialog's background shows through inside it. The client area
  // keeps the centre of Rect and takes its size at the monitor's DPI.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | (d.OwnWindow ? WS_EX_TOPMOST : 0);
  d.Dpi = DpiAt(dialog.Rect);
  const int width = Scaled(RectWidth(dialog.Rect), d.Dpi);
  const int height = Scaled(RectHeight(dialog.Rect), d.Dpi);
  const int left = (dialog.Rect.Left + dialog.Rect.Right) / 2 - width / 2;
  const int top = (dialog.Rect.Top + dialog.Rect.Bottom) / 2 - height / 2;
  const RECT outer = OuterRect(Bounds(left, top, width, height), style, exStyle, d.Dpi);
  LONG_PTR oldStyle = 0, oldExStyle = 0, oldOwner = 0;
  const std::wstring caption = Wide(dialog.Caption);
  if (d.OwnWindow) {
    d.Window = ::CreateWindowExW(exStyle, Wide(Win32DialogClass).c_str(), caption.c_str(), style,
                                 outer.left, outer.top, outer.right - outer.left,
                                 outer.bottom - outer.top, owner, nullptr, s.Instance, nullptr);
  } else {
    d.Window = given;
    oldStyle = ::GetWindowLongPtrW(given, GWL_STYLE);
    oldExStyle = ::GetWindowLongPtrW(given, GWL_EXSTYLE);
    oldOwner = ::GetWindowLongPtrW(given, GWLP_HWNDPARENT);
    if (::IsIconic(given)) ::ShowWindow(given, SW_RESTORE);
    ::SetWindowLongPtrW(given, GWL_STYLE, style | (oldStyle & WS_VISIBLE));
    ::SetWindowLongPtrW(given, GWL_EXSTYLE, exStyle);
    if (owner) ::SetWindowLongPtrW(given, GWLP_HWNDPARENT, LONG_PTR(owner));
    ::SetWindowTextW(given, caption.c_str());
    ::SetWindowPos(given, HWND_NOTOPMOST, outer.left, outer.top, outer.right - outer.left,
                   outer.bottom - outer.top, SWP_FRAMECHANGED | SWP_NOACTIVATE);
  }
  if (!d.Window) return mrClosed;
  d.Face = ::CreateSolidBrush(dialog.Color);
  s.Dialogs.push_back(&d);
  MakeControls(s, d);

  // Modal: the program's other windows take no input while it is up, nor
  // does the window it belongs to (another program's, as the display
  // settings' is).
  std::vector<HWND> disabled;
  ::EnumThreadWindows(::GetCurrentThreadId(), CollectEnabled, LPARAM(&disabled));
  disabled.erase(std::remove(disabled.begin(), disabled.end(), d.Window), disabled.end());
  for (HWND w : disabled) ::EnableWindow(w, FALSE);
  const bool ownerDisabled = owner && ::IsWindowEnabled(owner) &&
                             std::find(disabled.begin(), disabled.end(), owner) == disabled.end();
  if (ownerDisabled) ::EnableWindow(owner, FALSE);

  ::ShowWindow(d.Window, SW_SHOWNORMAL);
  if (d.OwnWindow)
    ::SetWindowPos(d.Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(d.Window);
  ::SetFocus(FirstFocus(d));
  ShowEnterButton(d);

  bool quit = false;
  WPARAM quitCode = 0;
  while (dialog.ModalResult == mrNone && !d.Closed && ::IsWindow(d.Window) && !s.Pending) {
    RunLoopPoll();
    if (dialog.ModalResult != mrNone) break;
    MSG m{};
    const BOOL got = ::GetMessageA(&m, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      quit = got == 0;
      quitCode = m.wParam;
      break;
    }
    const bool inside = m.hwnd == d.Window || ::IsChild(d.Window, m.hwnd);
    if (inside && m.message == WM_KEYDOWN &&
        (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE || m.hwnd == d.Window)) {
      // Enter presses the focused button, else the default one, and Escape
      // the cancel button, wherever the focus is; other keys reach the
      // dialog only when no control has the focus. An open list takes
      // Enter and Escape itself: they choose or close it.
      const int focused = FocusedIndex(d);
      const bool listOpen =
          focused >= 0 && d.Controls[size_t(focused)].Shown.Kind == QControlKind::ComboBox &&
          ::SendMessageW(d.Controls[size_t(focused)].Handle, CB_GETDROPPEDSTATE, 0, 0);
      if (!listOpen) {
        Handle(s, d, [&] {
          QControl* control = focused >= 0 && size_t(focused) < dialog.Controls.size()
                                  ? &dialog.Controls[size_t(focused)]
                                  : nullptr;
          DialogKey(dialog, uint32_t(m.wParam), control);
        });
        continue;
      }
    }
    if (inside && m.message == WM_KEYDOWN && StepRadio(s, d, m.wParam)) continue;
    if (inside && ::IsDialogMessageA(d.Window, &m)) {
      Sync(s, d);
      ShowEnterButton(d);
      continue;
    }
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
    if (::IsWindow(d.Window)) {
      Sync(s, d);
      ShowEnterButton(d);
    }
  }

  // The owner first, so that the system gives it the activation back when
  // the dialog goes.
  if (ownerDisabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  for (HWND w : disabled)
    if (::IsWindow(w)) ::EnableWindow(w, TRUE);
  s.Dialogs.pop_back();
  if (::IsWindow(d.Window)) {
    DestroyControls(d);
    if (d.OwnWindow) {
      ::DestroyWindow(d.Window);
    } else {
      ::ShowWindow(d.Window, SW_HIDE);
      ::SetWindowLongPtrW(d.Window, GWL_STYLE, oldStyle & ~LONG_PTR(WS_VISIBLE));
      ::SetWindowLongPtrW(d.Window, GWL_EXSTYLE, oldExStyle);
      if (owner) ::SetWindowLongPtrW(d.Window, GWLP_HWNDPARENT, oldOwner);
      ::SetWindowPos(d.Window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  ::DeleteObject(d.Face);
  // The quit message belongs to the loop outside the dialog.
  if (quit) ::PostQuitMessage(int(quitCode));
  Win32RaisePending(s);
  return dialog.ModalResult != mrNone ? dialog.ModalResult : mrClosed;
}

bool QWin32Host::ChooseFolder(const std::string& title, const std::string& start,
                              std::string& folder) {
  QWin32State& s = *S;
  // Over the innermost dialog that is up, which the picker disables while
  // it runs.
  HWND owner = s.Dialogs.empty() ? nullptr : s.Dialogs.back()->Window;
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool picked = false;
  IFileOpenDialog* picker = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFileOpenDialog, reinterpret_cast<void**>(&picker)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    picker->GetOptions(&options);
    picker->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    picker->SetTitle(Wide(title).c_str());
    IShellItem* at = nullptr;
    if (!start.empty() &&
        SUCCEEDED(::SHCreateItemFromParsingName(Wide(start).c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(&at)))) {
      picker->SetFolder(at);
      at->Release();
    }
    IShellItem* result = nullptr;
    if (SUCCEEDED(picker->Show(owner)) && SUCCEEDED(picker->GetResult(&result)) && result) {
      PWSTR path = nullptr;
      if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
        folder = Narrow(path);
        picked = !folder.empty();
        ::CoTaskMemFree(path);
      }
      result->Release();
    }
    picker->Release();
  }
  // Started here (also S_FALSE, already started on this thread): ended here.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return picked;
}

void QWin32Host::FatalMessageBox(const std::string& text, const std::string& caption) {
  ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void QWin32Host::MessageBeep(QIconKind icon) {
  UINT sound = MB_OK;
  switch (icon) {
  case QIconKind::Warning:
    sound = MB_ICONWARNING;
    break;
  case QIconKind::Error:
    sound = MB_ICONERROR;
    break;
  case QIconKind::Information:
    sound = MB_ICONINFORMATION;
    break;
  case QIconKind::Question:
    sound = MB_ICONQUESTION;
    break;
  default:
    break;
  }
  ::MessageBeep(sound);
}

} // namespace lumivale
