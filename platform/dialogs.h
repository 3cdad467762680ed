// Modal dialogs as data. The program describes a dialog (its window, its
// controls at their positions, their texts) and the handlers it wants called;
// the platform shows it, calls the handlers as the user works the controls,
// and answers when the dialog ends. The desktop backend shows real widgets;
// the headless backend answers from a script and records what it was shown.
//
// The settings dialog and the message dialog are both described this way:
// the settings dialog with group boxes, labels, a scroll bar, a panel and two
// buttons; the message dialog with an icon, a message label, its buttons and
// an optional check box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/types.h"

namespace lumivale {

enum class QControlKind : uint8_t { GroupBox, Label, ScrollBar, Panel, Button, CheckBox, Image };

// Standard icons of an Image control.
enum class QIconKind : uint8_t { None, Warning, Error, Information, Question, Custom };

// How a modal dialog ended.
constexpr int32_t mrNone = 0;
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;
// The dialog's window was closed (close box, window manager), not a button.
constexpr int32_t mrClosed = -1;

struct QControl {
  std::string Name; // "btnOK", "scrWait", "Message", ...
  QControlKind Kind = QControlKind::Label;
  std::string Parent; // the name of the group box holding it; empty = the dialog
  QRect Rect;         // left, top, right, bottom inside the parent
  std::string Caption;
  QFont Font;
  bool Visible = true;
  bool Enabled = true;
  bool WordWrap = false;            // labels
  bool Default = false;             // buttons: Enter presses it
  bool Cancel = false;              // buttons: Escape presses it
  int32_t ModalResult = mrNone;     // buttons: ends the dialog with this result after its click
  int32_t Tag = 0;                  // the program's own number (the message dialog's button kind)
  bool Checked = false;             // check boxes
  bool HandCursor = false;          // labels that act as links
  bool Border = false;              // panels: a single border
  QIconKind Icon = QIconKind::None; // images
  // Scroll bars.
  int32_t Min = 0;
  int32_t Max = 100;
  int32_t Position = 0;
  int32_t SmallChange = 1;
  int32_t LargeChange = 10;
};

struct QDialog {
  // The program's window that becomes the dialog (0: the platform makes a
  // window of its own for it).
  QWindowId Window = 0;
  std::string Caption;
  QRect Rect; // the window's client area on the screen
  QFont Font;
  uint32_t Color = clBtnFace;
  std::vector<QControl> Controls;

  // Called by the platform while the dialog is up. OnClick: a button, label
  // or check box was clicked (check boxes have already toggled Checked).
  // OnChange: a scroll bar's Position changed (also when the program sets it
  // through SetPosition). OnKeyDown: a key reached the dialog's window and
  // not a focused control.
  std::function<void(QDialog&, QControl&)> OnClick;
  std::function<void(QDialog&, QControl&)> OnChange;
  std::function<void(QDialog&, uint32_t key)> OnKeyDown;

  // Set by a handler (or by a button's ModalResult) to end the dialog.
  int32_t ModalResult = mrNone;
};

// The control named Name, or nullptr.
QControl* FindControl(QDialog& dialog, const std::string& name);

// Moves a scroll bar to Position (clamped to its range) and calls OnChange
// when the position changed.
void SetPosition(QDialog& dialog, QControl& scrollBar, int32_t position);

// Presses a button as a click does: OnClick, then the button's ModalResult
// (when not mrNone) ends the dialog. Check boxes toggle before OnClick.
void ClickControl(QDialog& dialog, QControl& control);

// The key handling of a dialog: Enter presses the default button, Escape the
// cancel button; other keys go to OnKeyDown.
void DialogKey(QDialog& dialog, uint32_t key);

// Shows Dialog modally (QDialogService::ShowModal) and returns how it ended: the
// ModalResult set by a button or handler, or mrClosed when the user closed
// the dialog's window. Messages posted to the program's windows are
// dispatched while it is up, so a window procedure may end the dialog by
// setting its ModalResult.
int32_t ShowModal(QDialog& dialog);

// Plays the sound that goes with a message of the given icon.
void MessageBeep(QIconKind icon);

} // namespace lumivale
