// The program's own message box: a dialog laid out from its text and buttons,
// shown modally through the platform, with an optional "don't show again"
// check box whose state and answer live in two variables of the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dialogs.h"
#include "platform/text.h"

namespace lumivale {

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : uint8_t {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
constexpr int32_t MsgDlgButtonCount = 11;

// A set of buttons, one bit per TMsgDlgBtn.
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons ButtonSet(TMsgDlgBtn b) {
  return TMsgDlgButtons(1u << b);
}
constexpr TMsgDlgButtons operator|(TMsgDlgBtn a, TMsgDlgBtn b) {
  return TMsgDlgButtons(ButtonSet(a) | ButtonSet(b));
}
inline bool HasButton(TMsgDlgButtons set, int32_t b) {
  return (set >> b) & 1u;
}

// Shows Text in a message box of the given type with one OK button; returns
// when the user has closed it. DontShowVar (optional) adds the check box.
void ShowMessageEx(const std::string& text, TMsgDlgType type, int32_t* dontShowVar);
// ShowMessageEx with the information icon: how the user is told of a problem.
void ShowErrorMessage(const std::string& text, int32_t* dontShowVar = nullptr);

// Decodes "#" escapes in place: "##" -> "#", "#." -> "'", "#:" -> '"',
// "#n" -> CR LF, "#t" -> TAB, "#x" -> "x"; a final "#" stays.
void DecodeTextEscapes(std::string& text);
// The decoded copy of Text, or "<<ERROR>>: " + Text when decoding fails.
std::string TranslateText(const std::string& text);

// Windows-style MulDiv: A * B / C rounded to the nearest integer (halves away
// from zero); -1 when C is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// What the message layout needs measured, so that the arithmetic itself is a
// pure function.
struct QMessageMeasures {
  QSize AverageChar;                             // AverageCharSize of the form font
  QSize Screen;                                  // screen width and height
  QSize Text;                                    // the message's calc-rect at half the screen width
  int32_t CaptionWidths[MsgDlgButtonCount] = {}; // single-line widths of the captions
  QSize CheckCaption;                            // the check box caption's text extent
};

struct QMessageLayout {
  int32_t HorzMargin = 0, VertMargin = 0, HorzSpacing = 0, VertSpacing = 0;
  int32_t ButtonWidth = 0, ButtonHeight = 0, ButtonSpacing = 0;
  int32_t TextWidth = 0, TextHeight = 0, IconTextWidth = 0, IconTextHeight = 0;
  int32_t ButtonGroupWidth = 0, CheckWidth = 0, CheckHeight = 0;
  int32_t ClientWidth = 0, ClientHeight = 0, Left = 0, Top = 0;
  QRect Icon, Message, CheckBox;
  std::array<QRect, MsgDlgButtonCount> Buttons{}; // only those in the set are used
  TMsgDlgBtn CancelButton = mbOK;
};

// The width cache of the button captions, shared by every dialog of the run:
// 0 until a caption is first measured, then its width + 8.
extern std::array<int32_t, MsgDlgButtonCount> ButtonWidthCache;

// Lays out a message form from the measured sizes; fills ButtonWidthCache
// for captions not yet cached.
QMessageLayout LayoutMessageForm(const QMessageMeasures& m, TMsgDlgButtons buttons, bool hasIcon,
                                 bool hasCheckBox);

class TMessageDlg {
public:
  TMessageDlg();

  std::string CustomCaption;
  const std::string& CheckBoxCaption() const { return FCheckBoxCaption; }
  void SetCheckBoxCaption(const std::string& caption); // empty stores "??"
  const std::string& Msg() const { return FMsg; }
  void SetMsg(const std::string& msg); // also replaces the shown message's text
  TMsgDlgType DlgType = mtWarning;
  TMsgDlgButtons Buttons = ButtonSet(mbOK);
  TMsgDlgBtn DefaultButton = mbOK;
  uint32_t Color = clBtnFace;
  QFont ButtonFont;
  QFont Font;
  bool CustomIcon = false; // an icon of the caller's is assigned
  std::string HelpFile;

  int32_t* DontShowVar = nullptr; // non-zero: show; 0: do not show again
  uint8_t* ResultVar = nullptr;   // the remembered answer
  TMsgDlgBtn ResultButton = mbCancel;

  // Shows the dialog (unless suppressed) and returns the pressed button;
  // mbCancel when its window was closed.
  TMsgDlgBtn Execute(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                     TMsgDlgBtn defaultButton);

  bool HasCheckBox() const { return DontShowVar != nullptr && ResultVar != nullptr; }
  // The form while it is shown, else nullptr.
  QDialog* ActiveForm() { return FActive; }

  // Builds the form: layout, icon, message label, buttons and check box.
  void CreateMessageForm(QDialog& form);
  void ButtonClick(QDialog& form, QControl& button);
  void HelpButtonClick();

private:
  std::string FCheckBoxCaption;
  std::string FMsg;
  QDialog* FActive = nullptr;
};

} // namespace lumivale
