/*
 * Answers window, message, drawing, dialog and text-size calls on a host that has no display. Most
 * window and drawing calls ignore their arguments and return a fixed result at once, so the caller
 * goes down its own failure path. State is kept for two things: the cursor count, and a quit
 * request that PostQuitMessage stores and PeekMessage or GetMessage takes. Dialog calls write to
 * the error stream and return without waiting for input.
 */
#include "platform/no_display.h"

#include <cstdio>

namespace lumivale {

// --- windows ------------------------------------------------------------------

QRect QNoDisplayWindows::PrimaryMonitorRect() {
  return QRect{};
}
QRect QNoDisplayWindows::DesktopRect() {
  return QRect{};
}
// The caller's point is left unwritten, so it means nothing after false.
bool QNoDisplayWindows::GetCursorPos(QPoint&) {
  return false;
}
bool QNoDisplayWindows::SetCursorPos(int32_t, int32_t) {
  return false;
}
int32_t QNoDisplayWindows::ShowCursor(bool show) {
  // The new count is returned: from 0, a first hide gives -1 and a show after it gives 0.
  return FCursorCount += show ? 1 : -1;
}

bool QNoDisplayWindows::RegisterWindowClass(const std::string&, QWindowProc) {
  return false;
}
bool QNoDisplayWindows::UnregisterWindowClass(const std::string&) {
  return false;
}
QWindowId QNoDisplayWindows::CreateWindow(const std::string&, const std::string&, uint32_t,
                                          const QRect&, QWindowId) {
  return 0;
}
bool QNoDisplayWindows::DestroyWindow(QWindowId) {
  return false;
}
bool QNoDisplayWindows::IsWindow(QWindowId) {
  return false;
}
bool QNoDisplayWindows::ValidateWindow(QWindowId) {
  return false;
}
bool QNoDisplayWindows::InvalidateWindow(QWindowId) {
  return false;
}
// Fails without writing to the rectangle, as GetClientRect does.
bool QNoDisplayWindows::GetWindowRect(QWindowId, QRect&) {
  return false;
}
bool QNoDisplayWindows::GetClientRect(QWindowId, QRect&) {
  return false;
}
bool QNoDisplayWindows::SetWindowBounds(QWindowId, const QRect&) {
  return false;
}
bool QNoDisplayWindows::SetWindowCaption(QWindowId, const std::string&) {
  return false;
}
std::string QNoDisplayWindows::WindowCaption(QWindowId) {
  return std::string();
}
bool QNoDisplayWindows::SetWindowState(QWindowId, QWindowState) {
  return false;
}
// The result has no failure value, so unknown windows too are reported as Normal.
QWindowState QNoDisplayWindows::WindowState(QWindowId) {
  return QWindowState::Normal;
}
bool QNoDisplayWindows::ShowWindow(QWindowId, bool) {
  return false;
}
bool QNoDisplayWindows::IsWindowVisible(QWindowId) {
  return false;
}
bool QNoDisplayWindows::SetFullScreen(QWindowId) {
  return false;
}
QWindowId QNoDisplayWindows::GetForegroundWindow() {
  return 0;
}
QWindowId QNoDisplayWindows::GetDesktopWindow() {
  return 0;
}

// --- messages -------------------------------------------------------------------

bool QNoDisplayWindows::PostMessage(QWindowId, uint32_t, uintptr_t, intptr_t) {
  // The message is dropped, not queued. Even a WM_QUIT sent this way leaves FQuit unset;
  // PostQuitMessage is the way to end a loop.
  return false;
}
void QNoDisplayWindows::PostQuitMessage(int32_t exitCode) {
  // The flag is separate from the code because 0 is a valid exit code. A second call before the
  // quit is taken replaces the code.
  FQuit = true;
  FQuitCode = exitCode;
}
bool QNoDisplayWindows::PeekMessage(QMessage& message) {
  if (!FQuit) return false;
  // Clearing the flag delivers a posted quit once; the next call returns false and leaves the
  // message alone.
  FQuit = false;
  message = QMessage{0, WM_QUIT, uintptr_t(FQuitCode), 0};
  return true;
}
bool QNoDisplayWindows::GetMessage(QMessage& message) {
  // Without windows the only message that can come is the quit message;
  // waiting for anything else would wait forever, so the loop ends at once.
  message = QMessage{0, WM_QUIT, uintptr_t(FQuitCode), 0};
  // Taken here too, so that a later PeekMessage does not deliver the same quit again. FQuitCode
  // stays, and is 0 if no quit was ever posted.
  FQuit = false;
  return false;
}
bool QNoDisplayWindows::WaitForMessage(uint32_t timeoutMs) {
  // The flag is tested first, so a pending quit skips the base class's wait. It is not cleared,
  // and stays for PeekMessage or GetMessage to take.
  return FQuit || QWindowService::WaitForMessage(timeoutMs);
}
intptr_t QNoDisplayWindows::DispatchMessage(const QMessage&) {
  return 0;
}
intptr_t QNoDisplayWindows::SendMessage(QWindowId, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

// --- drawing --------------------------------------------------------------------

int32_t QNoDisplaySurface::DrawToWindow(QWindowId, const QDibDraw&, const QDrawChanges*) {
  return 0;
}
bool QNoDisplaySurface::ReadWindowPixels(QWindowId, const QRect&, QPixelTarget&) {
  return false;
}
bool QNoDisplaySurface::IsPaletteDisplay() {
  return false;
}
uint32_t QNoDisplaySurface::SystemPalette(QPaletteEntry (&)[256]) {
  return 0;
}
uint32_t QNoDisplaySurface::RealizeWindowPalette(QWindowId, const QLogPalette&) {
  return 0;
}

// --- dialogs and text -------------------------------------------------------------

int32_t QNoDisplayDialogs::ShowModal(QDialog& dialog) {
  // No display: say what the dialog would have shown and end it as closed.
  std::fprintf(stderr, "%s\n", dialog.Caption.c_str());
  // Labels come out in the order of the control list; other kinds, such as buttons, are left out.
  for (const QControl& c : dialog.Controls)
    if (c.Visible && c.Kind == QControlKind::Label && !c.Caption.empty())
      std::fprintf(stderr, "  %s\n", c.Caption.c_str());
  std::fflush(stderr);
  return mrClosed;
}

void QNoDisplayDialogs::FatalMessageBox(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

void QNoDisplayDialogs::MessageBeep(QIconKind) {}

QSize NoDisplayTextExtent(const QFont& font, const std::string& text) {
  // Without a display there is no font; a fixed cell keeps layouts sane.
  int32_t h = font.Height < 0 ? -font.Height + 2 : font.Height;
  // A negative height gets two added to its absolute value, so -11 gives 13; a positive one is
  // taken as it is, and 0 falls back to 13.
  if (h <= 0) h = 13;
  int32_t w = (h * 6 + 6) / 13;
  // The width counts bytes, not characters: at height 13 a cell is 84 / 13 = 6 wide, so "abc"
  // measures 18 by 13, and a two-byte UTF-8 letter takes 12. Empty text is 0 wide but keeps the
  // height.
  return QSize{int32_t(text.size()) * w, h};
}

} // namespace lumivale
