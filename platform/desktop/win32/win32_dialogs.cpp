// The dialog service of the Windows backend: a QDialog becomes a window of
// the system's own controls, shown modally with a message loop of its own.
// The program's description stays the model: a control's handlers change
// the QDialog, and after every message the native controls are brought up
// to date with it.
#include <algorithm>
#include <vector>

#include "platform/desktop/win32/win32_internal.h"
#include "platform/text_service.h"
#include "platform/win32/gdi_text.h"
#include "platform/window.h"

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

HFONT FontOf(const QFont& font) {
  auto* text = dynamic_cast<QGdiText*>(&TextService());
  return text ? HFONT(text->DialogFont(font)) : HFONT(::GetStockObject(DEFAULT_GUI_FONT));
}

// A control's rectangle in the dialog's client area: controls inside a
// group box are placed relative to it.
QRect PlaceOf(const QDialog& dialog, const QControl& control) {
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
  // A label sized to its text by the designer shows the whole text even
  // where the host's font is wider.
  if (control.Kind == QControlKind::Label && !control.WordWrap) {
    const QSize e = TextService().TextExtent(control.Font, control.Caption);
    r.Right = std::max(r.Right, r.Left + e.Width);
    r.Bottom = std::max(r.Bottom, r.Top + e.Height);
  }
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

HWND MakeControl(QWin32State& s, const QDialog& dialog, HWND parent, const QControl& c, int id) {
  const char* cls = "STATIC";
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  switch (c.Kind) {
  case QControlKind::GroupBox:
    cls = "BUTTON";
    style |= BS_GROUPBOX;
    break;
  case QControlKind::Label:
    style |= SS_NOTIFY | SS_NOPREFIX | (c.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
    break;
  case QControlKind::ScrollBar:
    cls = "SCROLLBAR";
    style |= SBS_HORZ | WS_TABSTOP;
    break;
  case QControlKind::Panel:
    // No outer bevel, a single border, the text centred.
    style |= SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | (c.Border ? WS_BORDER : 0);
    break;
  case QControlKind::Button:
    cls = "BUTTON";
    style |= WS_TABSTOP | (c.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    break;
  case QControlKind::CheckBox:
    cls = "BUTTON";
    style |= WS_TABSTOP | BS_CHECKBOX;
    break;
  case QControlKind::Image:
    style |= SS_ICON;
    break;
  }
  if (c.Visible) style |= WS_VISIBLE;
  if (!c.Enabled) style |= WS_DISABLED;
  const QRect r = PlaceOf(dialog, c);
  HWND h =
      ::CreateWindowExA(0, cls, c.Kind == QControlKind::Image ? "" : c.Caption.c_str(), style,
                        r.Left, r.Top, RectWidth(r), RectHeight(r), parent,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), s.Instance, nullptr);
  if (!h) return nullptr;
  ::SendMessageA(h, WM_SETFONT, WPARAM(FontOf(c.Font)), FALSE);
  if (c.Kind == QControlKind::ScrollBar) SetScrollBar(h, c);
  if (c.Kind == QControlKind::CheckBox)
    ::SendMessageA(h, BM_SETCHECK, c.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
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
    c.Handle = MakeControl(s, dialog, d.Window, c.Shown, FirstControlId + int(i));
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
    if (c.Caption != n.Shown.Caption && c.Kind != QControlKind::Image)
      ::SetWindowTextA(n.Handle, c.Caption.c_str());
    if (c.Rect != n.Shown.Rect || c.Caption != n.Shown.Caption) {
      const QRect r = PlaceOf(dialog, c);
      ::SetWindowPos(n.Handle, nullptr, r.Left, r.Top, RectWidth(r), RectHeight(r),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (c.Visible != n.Shown.Visible) ::ShowWindow(n.Handle, c.Visible ? SW_SHOWNA : SW_HIDE);
    if (c.Enabled != n.Shown.Enabled) ::EnableWindow(n.Handle, c.Enabled);
    if (c.Kind == QControlKind::CheckBox && c.Checked != n.Shown.Checked)
      ::SendMessageA(n.Handle, BM_SETCHECK, c.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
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
    if (i < 0 || HIWORD(wParam) != BN_CLICKED) return false; // STN_CLICKED is 0 as well
    Handle(s, *d, [&] {
      if (size_t(i) < dialog.Controls.size()) ClickControl(dialog, dialog.Controls[size_t(i)]);
    });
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
  // The dialog's frame: a caption with the system menu around the client
  // area Rect; a dialog of its own stays above the show's topmost window.
  // Not clipping its children: a group box paints only its frame and
  // caption, and the dialog's background shows through inside it.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | (d.OwnWindow ? WS_EX_TOPMOST : 0);
  RECT outer{dialog.Rect.Left, dialog.Rect.Top, dialog.Rect.Right, dialog.Rect.Bottom};
  ::AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  LONG_PTR oldStyle = 0, oldExStyle = 0;
  if (d.OwnWindow) {
    d.Window = ::CreateWindowExA(exStyle, Win32DialogClass, dialog.Caption.c_str(), style,
                                 outer.left, outer.top, outer.right - outer.left,
                                 outer.bottom - outer.top, nullptr, nullptr, s.Instance, nullptr);
  } else {
    d.Window = given;
    oldStyle = ::GetWindowLongPtrA(given, GWL_STYLE);
    oldExStyle = ::GetWindowLongPtrA(given, GWL_EXSTYLE);
    if (::IsIconic(given)) ::ShowWindow(given, SW_RESTORE);
    ::SetWindowLongPtrA(given, GWL_STYLE, style | (oldStyle & WS_VISIBLE));
    ::SetWindowLongPtrA(given, GWL_EXSTYLE, exStyle);
    ::SetWindowTextA(given, dialog.Caption.c_str());
    ::SetWindowPos(given, HWND_NOTOPMOST, outer.left, outer.top, outer.right - outer.left,
                   outer.bottom - outer.top, SWP_FRAMECHANGED | SWP_NOACTIVATE);
  }
  if (!d.Window) return mrClosed;
  d.Face = ::CreateSolidBrush(dialog.Color);
  s.Dialogs.push_back(&d);
  MakeControls(s, d);

  // Modal: the program's other windows take no input while it is up.
  std::vector<HWND> disabled;
  ::EnumThreadWindows(::GetCurrentThreadId(), CollectEnabled, LPARAM(&disabled));
  disabled.erase(std::remove(disabled.begin(), disabled.end(), d.Window), disabled.end());
  for (HWND w : disabled) ::EnableWindow(w, FALSE);

  ::ShowWindow(d.Window, SW_SHOWNORMAL);
  if (d.OwnWindow)
    ::SetWindowPos(d.Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(d.Window);
  ::SetFocus(FirstFocus(d));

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
    if (inside && m.message == WM_KEYDOWN) {
      // Enter and Escape press the default and the cancel button wherever
      // the focus is; other keys reach the dialog only when no control has
      // the focus.
      if (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE || m.hwnd == d.Window) {
        Handle(s, d, [&] { DialogKey(dialog, uint32_t(m.wParam)); });
        continue;
      }
    }
    if (inside && ::IsDialogMessageA(d.Window, &m)) {
      Sync(s, d);
      continue;
    }
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
    if (::IsWindow(d.Window)) Sync(s, d);
  }

  for (HWND w : disabled)
    if (::IsWindow(w)) ::EnableWindow(w, TRUE);
  s.Dialogs.pop_back();
  if (::IsWindow(d.Window)) {
    DestroyControls(d);
    if (d.OwnWindow) {
      ::DestroyWindow(d.Window);
    } else {
      ::ShowWindow(d.Window, SW_HIDE);
      ::SetWindowLongPtrA(d.Window, GWL_STYLE, oldStyle & ~LONG_PTR(WS_VISIBLE));
      ::SetWindowLongPtrA(d.Window, GWL_EXSTYLE, oldExStyle);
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
