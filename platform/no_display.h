// The answers of a host without a display, in one place: the host's own
// services use them where there is no window system, and a desktop backend
// falls back on them while it is not connected. Windows, drawing and the
// cursor fail (0, false, empty); a dialog ends as closed after its caption
// and texts were written to the error stream; text is measured in a fixed
// cell.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog_service.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/windowing.h"

namespace lumivale {

class QNoDisplayWindows : public QWindowService {
public:
  QRect PrimaryMonitorRect() override;
  QRect DesktopRect() override;
  bool GetCursorPos(QPoint& position) override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  // Counts, although there is no cursor to show.
  int32_t ShowCursor(bool show) override;

  bool RegisterWindowClass(const std::string& className, QWindowProc proc) override;
  bool UnregisterWindowClass(const std::string& className) override;
  QWindowId CreateWindow(const std::string& className, const std::string& caption, uint32_t style,
                         const QRect& rect, QWindowId parent) override;
  bool DestroyWindow(QWindowId window) override;
  bool IsWindow(QWindowId window) override;
  bool ValidateWindow(QWindowId window) override;
  bool InvalidateWindow(QWindowId window) override;
  bool GetWindowRect(QWindowId window, QRect& rect) override;
  bool GetClientRect(QWindowId window, QRect& rect) override;
  bool SetWindowBounds(QWindowId window, const QRect& rect) override;
  bool SetWindowCaption(QWindowId window, const std::string& caption) override;
  std::string WindowCaption(QWindowId window) override;
  bool SetWindowState(QWindowId window, QWindowState state) override;
  QWindowState WindowState(QWindowId window) override;
  bool ShowWindow(QWindowId window, bool visible) override;
  bool IsWindowVisible(QWindowId window) override;
  bool SetFullScreen(QWindowId window) override;
  QWindowId GetForegroundWindow() override;
  QWindowId GetDesktopWindow() override;

  // Only the quit message comes: PeekMessage takes a posted one, and
  // GetMessage, with nothing else that could ever come, ends the loop at once.
  bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuitMessage(int32_t exitCode) override;
  bool PeekMessage(QMessage& message) override;
  bool GetMessage(QMessage& message) override;
  // A posted quit ends the wait at once, as does a close request.
  bool WaitForMessage(uint32_t timeoutMs) override;
  intptr_t DispatchMessage(const QMessage& message) override;
  intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;

private:
  int32_t FCursorCount = 0;
  bool FQuit = false;
  int32_t FQuitCode = 0;
};

class QNoDisplaySurface : public QSurfaceService {
public:
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override;
  bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) override;
  bool IsPaletteDisplay() override;
  uint32_t SystemPalette(QPaletteEntry (&entries)[256]) override;
  uint32_t RealizeWindowPalette(QWindowId window, const QLogPalette& palette) override;
};

class QNoDisplayDialogs : public QDialogService {
public:
  // Writes the caption and the visible label texts to the error stream and
  // ends the dialog as closed.
  int32_t ShowModal(QDialog& dialog) override;
  // Writes "Caption: Text" to the error stream.
  void FatalMessageBox(const std::string& text, const std::string& caption) override;
  void MessageBeep(QIconKind icon) override;
};

// Text measured without a font: a fixed cell of the font's height, about
// half as wide, keeps layouts sane.
QSize NoDisplayTextExtent(const QFont& font, const std::string& text);

} // namespace lumivale
