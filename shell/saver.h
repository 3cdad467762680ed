// QSaver: what makes the program a screen saver. It reads the screen-saver
// switch from the command line, records which of five modes was asked for
// and runs it through one of six hooks or its own code: it hosts the small
// preview window inside the window the display settings hand over, and it
// can install the program as the system's screen saver. It also offers the
// mouse-movement test that ends a show, and marks the running instance with
// a named marker while it exists. It knows nothing about pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/draw.h"
#include "platform/types.h"

namespace lumivale {

enum TSaverMode : uint8_t {
  smShow = 0,            // letter S
  smConfigure = 1,       // letters C and L, any other letter, no switch
  smPreview = 2,         // letter P with a non-zero number
  smPreviewNoParent = 3, // letter P with no number or 0
  smInstall = 4,         // letter D
};

class QSaver;

// A hook: a callable bound to its object, called with the saver as sender.
// It counts as assigned when it is not empty.
using QSaverHook = std::function<void(QSaver& sender)>;

// The threshold value that stands for "the default": screen width div 8.
constexpr int32_t DefaultMouseThreshold = 2147483647;

// The names of the preview window's class and title.
extern const char* const PreviewClassName;  // "SSaver_Preview_Class"
extern const char* const PreviewWindowName; // "SSaver_Preview_Window"

// The name of the instance marker: the program's full path, ASCII letters
// upper-cased, every character other than 0-9, A-Z and '_' replaced by '_'.
std::string MakeInstanceName();

// Reads the screen-saver switch from a command line: the first '/' (or,
// when there is none, the first '-'), the character after it upper-cased
// (a-z only) as Letter, and the first run of decimal digits after that as
// Number, wrapping at 2^32. Letter 'C' and Number 0 when there is no switch.
void ParseCommandLine(const std::string& line, char& letter, uint32_t& number);

// The mode a command line asks for, as Execute chooses it.
TSaverMode RequestedMode(const std::string& line);

// Makes the program at Path the system's screen saver: its short path (the
// path itself when no short form can be had) is recorded and the screen
// saver switched on. Reports nothing, whatever fails.
void InstallAsSystemSaver(const std::string& path);

// The cursor position, or (0, 0) when it cannot be read.
QPoint CursorPos();

// Opens an address or document with the desktop's handler; the result is
// ignored.
void OpenURL(const std::string& address);

class QSaver {
public:
  // Builds the saver: the instance name, the marker when no other saver of
  // this program holds it, cleared hooks and the mouse origin. Never fails.
  QSaver();
  // Closes the marker when this saver owns it.
  virtual ~QSaver();
  QSaver(const QSaver&) = delete;
  QSaver& operator=(const QSaver&) = delete;

  // Parses the command line and runs the chosen mode; returns when it has
  // finished. A nested call while a mode runs returns at once. Every
  // exception of a mode is dropped here without a message.
  void Execute();

  // MouseOrigin := CursorPos; MouseThreshold := Threshold, or screen width
  // div 8 for DefaultMouseThreshold.
  void ResetMouseOrigin(int32_t threshold);
  // True when the cursor is now more than MouseThreshold pixels from the
  // origin in x or in y (strictly more).
  bool MouseMoved();

  // Each calls its hook if assigned and returns whether it was assigned.
  bool DoShow();
  bool DoPreviewStart();
  // Skips the hook (still answering whether it is assigned) while a paint
  // is already running.
  bool DoPreviewPaint();
  bool DoPreviewEnd();
  bool DoConfigure();
  bool DoInstall();

  // The preview: a child window of ParentWindow, the start hook, the message
  // loop until a quit message, the end hook.
  void RunPreviewHost();

  // The procedure of the preview window class.
  static intptr_t PreviewWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);

  // The application's message filter: drops the system commands that would
  // close the program or start another screen saver. Uses no state, so the
  // start-up installs it before any saver exists.
  static void SaverMessageFilter(QMessage& message, bool& handled);

  bool OwnsInstanceMarker = false;
  std::string InstanceName;
  uintptr_t InstanceMarker = 0; // valid only when OwnsInstanceMarker
  TSaverMode Mode = smShow;
  QWindowId ParentWindow = 0;
  QWindowId PreviewWindow = 0;
  int32_t PreviewWidth = 0;
  int32_t PreviewHeight = 0;
  QRect PreviewRect;
  QDC PaintDC = nullptr; // meaningful only inside the paint hook
  QPoint MouseOrigin;
  int32_t MouseThreshold = 0;

  QSaverHook OnShow;
  QSaverHook OnPreviewStart;
  QSaverHook OnPreviewPaint;
  QSaverHook OnPreviewEnd;
  QSaverHook OnConfigure;
  QSaverHook OnInstall;
};

// The saver whose preview window is open (nullptr when none).
extern QSaver* PreviewOwner;

// The process-wide busy flags, for tests.
bool SaverExecuteBusy();
bool SaverPaintBusy();

} // namespace lumivale
