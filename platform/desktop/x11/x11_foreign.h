// A window of another program, on a connection of its own: the preview
// parent a control panel would hand over, for tests and demonstrations.
// It also reads the screen and sends window-manager requests as another
// client would, so a test can check the backend from outside.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace lumivale {

class QForeignWindow {
public:
  QForeignWindow();
  ~QForeignWindow();
  QForeignWindow(const QForeignWindow&) = delete;
  QForeignWindow& operator=(const QForeignWindow&) = delete;

  // Connects to $DISPLAY; false when it cannot.
  bool Connect();
  // Creates and maps a top-level window with the given screen rectangle,
  // filled with Rgb (0xRRGGBB); waits until it is shown. False on failure.
  bool Create(const QRect& rect, uint32_t rgb, const std::string& name);
  QWindowId Id() const { return FWindow; }
  // Sets the text property Name of the window (type STRING), as another
  // program marks its windows; false without a window.
  bool SetTextProperty(const std::string& name, const std::string& value);
  // Destroys the window (its children, of whatever program, go with it).
  void Destroy();
  // The colour of the screen pixel (X, Y) as 0xRRGGBB, read through this
  // connection; false when it cannot be read.
  bool ScreenPixel(int32_t x, int32_t y, uint32_t& rgb);
  // Adds a monitor of the given screen rectangle to the server's monitor
  // list (a virtual monitor), the primary one when Primary is set; false
  // when the server cannot.
  bool AddMonitor(const std::string& name, const QRect& rect, bool primary);
  // Removes a monitor added by AddMonitor.
  void RemoveMonitor(const std::string& name);
  // The window named Name, waiting at most TimeoutMs for it; 0 when none came.
  QWindowId WaitWindowNamed(const std::string& name, int32_t timeoutMs);
  // Asks the top-level window named Name to close, as a window manager's
  // close box does; waits at most TimeoutMs for such a window to appear.
  bool CloseWindowNamed(const std::string& name, int32_t timeoutMs);

private:
  void* FDisplay = nullptr;
  QWindowId FWindow = 0;
};

} // namespace lumivale
