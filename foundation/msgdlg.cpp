/*
 * Builds and runs a modal message box. Execute stores the request, returns the remembered answer
 * at once if the user has turned the message off, and otherwise has CreateMessageForm measure the
 * texts, pass the sizes to LayoutMessageForm and fill the form with controls. A click comes back
 * through the form's OnClick to ButtonClick, which stores the answer and closes the form. Control
 * names and tags link these steps: SetMsg and ButtonClick find controls by name, and a button's
 * tag is its TMsgDlgBtn value.
 */
#include "foundation/msgdlg.h"

#include <algorithm>
#include <bit>

#include "platform/system.h"
#include "platform/windowing.h"

namespace lumivale {

// Indexed by button alone, so the first measurement of a caption holds for every later dialog,
// whatever its font.
std::array<int32_t, MsgDlgButtonCount> ButtonWidthCache{};

namespace {

// Both tables are indexed by TMsgDlgBtn, so their order must follow the enum.
const char* const ButtonNames[MsgDlgButtonCount] = {
    "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help"};
const char* const ButtonCaptions[MsgDlgButtonCount] = {
    "&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
    "&Ignore", "&All", "N&o to All", "Yes to &All", "Help"};

// The height a check box has before the layout sets its bounds.
constexpr int32_t CheckBoxDefaultHeight = 17;

QIconKind IconOf(TMsgDlgType type) {
  switch (type) {
  case mtWarning:
    return QIconKind::Warning;
  case mtError:
    return QIconKind::Error;
  case mtInformation:
    return QIconKind::Information;
  case mtConfirmation:
    return QIconKind::Question;
  default:
    return QIconKind::None;
  }
}

} // namespace

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  // The 64-bit product cannot overflow. Adding half the divisor to the absolute value rounds
  // halves away from zero: 8 * 96 / 72 is (768 + 36) / 72 = 11, and -5 * 1 / 2 gives -3.
  int64_t p = int64_t(a) * b;
  bool negative = (p < 0) != (c < 0);
  int64_t q = (std::abs(p) + std::abs(int64_t(c)) / 2) / std::abs(int64_t(c));
  return int32_t(negative ? -q : q);
}

void DecodeTextEscapes(std::string& text) {
  size_t i = 0;
  while ((i = text.find('#', i)) != std::string::npos) {
    if (i + 1 >= text.size()) break; // a final "#" stays
    char next = text[i + 1];
    std::string with;
    switch (next) {
    case '#':
      with = "#";
      break;
    case '.':
      with = "'";
      break;
    case ':':
      with = "\"";
      break;
    case 'n':
      with = "\r\n";
      break;
    case 't':
      with = "\t";
      break;
    default:
      with = std::string(1, next);
    }
    text.replace(i, 2, with);
    // Skipping the replacement keeps a produced "#" from being decoded again: "##n" becomes "#n",
    // not a line break.
    i += with.size();
  }
}

std::string TranslateText(const std::string& text) {
  try {
    std::string copy = text;
    DecodeTextEscapes(copy);
    return copy;
  } catch (...) {
    return "<<ERROR>>: " + text;
  }
}

QMessageLayout LayoutMessageForm(const QMessageMeasures& m, TMsgDlgButtons buttons, bool hasIcon,
                                 bool hasCheckBox) {
  QMessageLayout l;
  int32_t x = m.AverageChar.Width, y = m.AverageChar.Height;
  // Distances are given in quarters of the average character width and eighths of its height, so
  // the form scales with its font. With a 6 by 13 character the margins are 12 and 13, and a
  // button is at least 96 wide and 24 high.
  l.HorzMargin = MulDiv(8, x, 4);
  l.VertMargin = MulDiv(8, y, 8);
  l.HorzSpacing = MulDiv(10, x, 4);
  l.VertSpacing = MulDiv(10, y, 8);
  l.ButtonWidth = MulDiv(64, x, 4);
  for (int32_t b = 0; b < MsgDlgButtonCount; ++b) {
    if (!HasButton(buttons, b)) continue;
    // A width of 0 means not yet measured; the caller must supply CaptionWidths for such buttons.
    // The 8 is room around the caption.
    if (ButtonWidthCache[size_t(b)] == 0) ButtonWidthCache[size_t(b)] = m.CaptionWidths[b] + 8;
    // All buttons share the width of the widest one.
    l.ButtonWidth = std::max(l.ButtonWidth, ButtonWidthCache[size_t(b)]);
  }
  l.ButtonHeight = buttons != 0 ? MulDiv(15, y, 8) : 0;
  l.ButtonSpacing = MulDiv(4, x, 4);
  l.TextWidth = m.Text.Width;
  l.TextHeight = m.Text.Height;
  l.IconTextWidth = l.TextWidth;
  l.IconTextHeight = l.TextHeight;
  if (hasIcon) {
    l.IconTextWidth += l.HorzSpacing + 32;
    l.IconTextHeight = std::max(l.IconTextHeight, 32);
  }
  // The mask drops bits beyond the known buttons, which would otherwise widen the group without a
  // button to show. Two buttons of 96 with a spacing of 6 need 198.
  int32_t n = std::popcount(unsigned(buttons & ((1u << MsgDlgButtonCount) - 1)));
  l.ButtonGroupWidth = n > 0 ? l.ButtonWidth * n + l.ButtonSpacing * (n - 1) : 0;
  if (hasCheckBox) {
    // The icon's indent is included because the check box is aligned with the message text, not
    // with the icon.
    l.CheckWidth = m.CheckCaption.Width + (l.IconTextWidth - l.TextWidth) + l.HorzMargin + 16;
    l.CheckHeight = 30;
  }
  l.ClientWidth =
      std::max(l.IconTextWidth, std::max(l.ButtonGroupWidth, l.CheckWidth)) + 2 * l.HorzMargin;
  l.ClientHeight =
      l.IconTextHeight + l.ButtonHeight + l.CheckHeight + l.VertSpacing + 2 * l.VertMargin;
  // A form larger than the screen gets a negative position, as nothing limits it here.
  l.Left = m.Screen.Width / 2 - l.ClientWidth / 2;
  l.Top = m.Screen.Height / 2 - l.ClientHeight / 2;
  l.Icon = Bounds(l.HorzMargin, l.VertMargin, 32, 32);
  l.Message =
      Bounds(l.IconTextWidth - l.TextWidth + l.HorzMargin, l.VertMargin, l.TextWidth, l.TextHeight);
  // With none of the three in the set this stays mbOK, which then matches no button, so no button
  // is marked as Cancel.
  l.CancelButton = HasButton(buttons, mbCancel) ? mbCancel : HasButton(buttons, mbNo) ? mbNo : mbOK;
  int32_t bx = (l.ClientWidth - l.ButtonGroupWidth) / 2;
  // Example with the 6 by 13 character, an icon, one line of text and no check box: 32 + 13 + 16 =
  // 61. The button ends at 85 and the client height is 98, which leaves the bottom margin of 13.
  int32_t by = l.IconTextHeight + l.VertMargin + l.VertSpacing + l.CheckHeight;
  for (int32_t b = 0; b < MsgDlgButtonCount; ++b) {
    if (!HasButton(buttons, b)) continue;
    l.Buttons[size_t(b)] = Bounds(bx, by, l.ButtonWidth, l.ButtonHeight);
    bx += l.ButtonWidth + l.ButtonSpacing;
  }
  if (hasCheckBox)
    l.CheckBox =
        Bounds(l.Message.Left, l.Message.Top + l.TextHeight + l.CheckHeight - CheckBoxDefaultHeight,
               m.CheckCaption.Width + 10, m.CheckCaption.Height + 10);
  return l;
}

TMessageDlg::TMessageDlg() {
  FCheckBoxCaption = TranslateText("&Don't show this message again.");
  ButtonFont.Name = Font.Name = "Tahoma";
  // A negative height means character height rather than cell height in Windows fonts; 8 points at
  // 96 dots per inch give -11.
  ButtonFont.Height = Font.Height = -MulDiv(8, 96, 72); // 8 points
}

void TMessageDlg::SetCheckBoxCaption(const std::string& caption) {
  FCheckBoxCaption = caption.empty() ? "??" : caption;
}

void TMessageDlg::SetMsg(const std::string& msg) {
  FMsg = msg;
  // Only the caption changes; the layout is not computed again, so the label keeps the rectangle
  // of the first text.
  if (FActive)
    if (QControl* label = FindControl(*FActive, "Message")) label->Caption = msg;
}

void TMessageDlg::CreateMessageForm(QDialog& form) {
  form = QDialog{};
  form.Font = Font;
  form.Color = Color;
  QIconKind icon = IconOf(DlgType);
  // A custom icon counts only when the type brings no icon of its own.
  if (icon == QIconKind::None && CustomIcon) icon = QIconKind::Custom;

  QMessageMeasures m;
  m.AverageChar = AverageCharSize(Font);
  QRect screen = WindowService().PrimaryMonitorRect();
  m.Screen = QSize{RectWidth(screen), RectHeight(screen)};
  // The message wraps at half the screen width. The rectangle starts at 0, so after the call Right
  // and Bottom are the text's size.
  QRect text{0, 0, m.Screen.Width / 2, 0};
  DrawTextCalcRect(Font, FMsg, text, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  m.Text = QSize{text.Right, text.Bottom};
  for (int32_t b = 0; b < MsgDlgButtonCount; ++b) {
    // Cached captions keep a measured width of 0, which the layout does not read for them.
    if (!HasButton(Buttons, b) || ButtonWidthCache[size_t(b)] != 0) continue;
    QRect r{};
    DrawTextCalcRect(Font, TranslateText(ButtonCaptions[b]), r, DT_CALCRECT | DT_SINGLELINE);
    m.CaptionWidths[b] = r.Right;
  }
  if (HasCheckBox()) m.CheckCaption = TextExtent(Font, FCheckBoxCaption);
  QMessageLayout l = LayoutMessageForm(m, Buttons, icon != QIconKind::None, HasCheckBox());

  form.Caption = CustomCaption.empty() ? WindowService().ApplicationTitle() : CustomCaption;
  form.Rect = Bounds(l.Left, l.Top, l.ClientWidth, l.ClientHeight);
  if (icon != QIconKind::None) {
    QControl image;
    image.Name = "Image";
    image.Kind = QControlKind::Image;
    image.Icon = icon;
    image.Rect = l.Icon;
    form.Controls.push_back(image);
  }
  QControl label;
  label.Name = "Message";
  label.Kind = QControlKind::Label;
  label.WordWrap = true;
  label.Caption = FMsg;
  label.Font = Font;
  label.Rect = l.Message;
  form.Controls.push_back(label);
  for (int32_t b = 0; b < MsgDlgButtonCount; ++b) {
    if (!HasButton(Buttons, b)) continue;
    QControl button;
    button.Name = ButtonNames[b];
    button.Kind = QControlKind::Button;
    button.Caption = TranslateText(ButtonCaptions[b]);
    button.Tag = b;
    button.Font = ButtonFont;
    button.Default = b == DefaultButton;
    button.Cancel = b == l.CancelButton;
    button.Rect = l.Buttons[size_t(b)];
    form.Controls.push_back(button);
  }
  if (HasCheckBox()) {
    QControl check;
    check.Name = "DontShowAgain";
    check.Kind = QControlKind::CheckBox;
    check.Caption = FCheckBoxCaption;
    check.Font = Font;
    check.Rect = l.CheckBox;
    // Execute does not get here when the variable is 0, so the box starts ticked only if the form
    // is built directly.
    check.Checked = *DontShowVar == 0;
    form.Controls.push_back(check);
  }
  // The handler keeps a pointer to this object, which must therefore outlive the form. Help leaves
  // the form open.
  form.OnClick = [this](QDialog& d, QControl& c) {
    if (c.Kind != QControlKind::Button) return;
    if (c.Tag == mbHelp)
      HelpButtonClick();
    else
      ButtonClick(d, c);
  };
}

void TMessageDlg::ButtonClick(QDialog& form, QControl& button) {
  ResultButton = TMsgDlgBtn(button.Tag);
  if (HasCheckBox()) {
    QControl* check = FindControl(form, "DontShowAgain");
    *DontShowVar = check && check->Checked ? 0 : -1;
  }
  // The answer is stored whether or not the box is ticked, so a later suppressed call repeats the
  // last button pressed.
  if (ResultVar) *ResultVar = ResultButton;
  form.ModalResult = mrOk; // closes the form; the answer is ResultButton
}

void TMessageDlg::HelpButtonClick() {
  if (!HelpFile.empty()) SystemService().OpenAddress(HelpFile);
}

TMsgDlgBtn TMessageDlg::Execute(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                                TMsgDlgBtn defaultButton) {
  // Closing the window without a button runs no ButtonClick, so this value is then the result.
  ResultButton = mbCancel;
  FMsg = msg;
  DlgType = type;
  Buttons = buttons;
  DefaultButton = defaultButton;
  if (HasCheckBox() && *DontShowVar == 0) {
    ResultButton = TMsgDlgBtn(*ResultVar);
    return ResultButton;
  }
  QDialog form;
  CreateMessageForm(form);
  // SetMsg writes through this pointer, so it must be cleared on both ways out, before the local
  // form is destroyed.
  FActive = &form;
  try {
    if (type != mtCustom) MessageBeep(IconOf(type));
    ShowModal(form);
  } catch (...) {
    FActive = nullptr;
    throw;
  }
  FActive = nullptr;
  return ResultButton;
}

void ShowMessageEx(const std::string& text, TMsgDlgType type, int32_t* dontShowVar) {
  TMessageDlg dlg;
  // The local answer makes the check box depend on dontShowVar alone, and a suppressed message
  // answers OK.
  uint8_t answer = mbOK;
  dlg.DontShowVar = dontShowVar;
  dlg.ResultVar = &answer;
  dlg.Execute(text, type, ButtonSet(mbOK), mbOK);
}

void ShowErrorMessage(const std::string& text, int32_t* dontShowVar) {
  ShowMessageEx(text, mtInformation, dontShowVar);
}

} // namespace lumivale
