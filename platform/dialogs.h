// Modal dialogs as data. The program describes a dialog (its window, its
// controls at their positions, their texts) and the handlers it wants called;
// the platform shows it, calls the handlers as the user works the controls,
// and answers when the dialog ends. The desktop backend shows real widgets;
// the headless backend answers from a script and records what it was shown.
//
// The settings dialog and the message dialog are both described this way:
// the settings dialog with group boxes, labels, a scroll bar, panels,
// buttons, check boxes, radio buttons and drop-down lists; the message
// dialog with an icon, a message label, its buttons and an optional check
// box. Positions are designed for 96 dots per inch: a backend on a screen
// of another resolution scales them, and the fonts, by its DPI / 96.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/types.h"

namespace lumivale {

enum class QControlKind : uint8_t {
  GroupBox,
  Label,
  ScrollBar,
  Panel,
  Button,
  CheckBox,
  Image,
  RadioButton,
  ComboBox, // a drop-down list to choose one of Items from
};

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
  bool WordWrap = false;        // labels
  bool Default = false;         // buttons: Enter presses it
  bool Cancel = false;          // buttons: Escape presses it
  int32_t ModalResult = mrNone; // buttons: ends the dialog with this result after its click
  int32_t Tag = 0;              // the program's own number (the message dialog's button kind)
  bool Checked = false;         // check boxes
  bool HandCursor = false;      // labels that act as links
  bool Border = false;          // panels: a single border
  // Panels: the caption is a path, drawn from the left and shortened in its
  // middle where it does not fit.
  bool PathEllipsis = false;
  // Radio buttons: of those with the same Group, a click checks one and
  // clears the others.
  int32_t Group = 0;
  // Combo boxes: the list and the chosen item (-1: none).
  std::vector<std::string> Items;
  int32_t ItemIndex = -1;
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
  // A window (of this program or another) the dialog belongs to: it takes
  // no input while the dialog is up. 0: none.
  QWindowId Owner = 0;
  std::string Caption;
  QRect Rect; // the window's client area on the screen
  QFont Font;
  uint32_t Color = clBtnFace;
  std::vector<QControl> Controls;

  // Called by the platform while the dialog is up. OnClick: a button, label,
  // check box or radio button was clicked (check boxes have already toggled
  // Checked, radio buttons checked themselves). OnChange: a scroll bar's
  // Position or a combo box's ItemIndex changed (also when the program sets
  // it through SetPosition or SetItemIndex). OnKeyDown: a key reached the
  // dialog's window and not a focused control.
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

// Chooses Index (clamped to -1 .. the last item) in a combo box and calls
// OnChange when the choice changed.
void SetItemIndex(QDialog& dialog, QControl& comboBox, int32_t index);

// Presses a button as a click does: OnClick, then the button's ModalResult
// (when not mrNone) ends the dialog. Check boxes toggle before OnClick;
// radio buttons are checked and the others of their group cleared.
void ClickControl(QDialog& dialog, QControl& control);

// The key handling of a dialog: Enter presses the focused control when it
// is a button (Focused: the control with the keyboard focus, or none), else
// the default button; Escape presses the cancel button; other keys go to
// OnKeyDown.
void DialogKey(QDialog& dialog, uint32_t key, QControl* focused = nullptr);

// Shows Dialog modally (QDialogService::ShowModal) and returns how it ended: the
// ModalResult set by a button or handler, or mrClosed when the user closed
// the dialog's window. Messages posted to the program's windows are
// dispatched while it is up, so a window procedure may end the dialog by
// setting its ModalResult.
int32_t ShowModal(QDialog& dialog);

// Plays the sound that goes with a message of the given icon.
void MessageBeep(QIconKind icon);

// Lets the user pick a folder with the system's own folder picker, over the
// dialog that is up, titled Title and opening at Start (when it names a
// folder). True with Folder set when one was picked; false when the user
// cancelled or the host has no picker.
bool ChooseFolder(const std::string& title, const std::string& start, std::string& folder);

} // namespace lumivale
