/*
 * Checks text escapes, rounding division, dialog layout and the behaviour of message dialogs
 * without opening a window. DialogHost stands in for the desktop: it measures text at a fixed
 * pitch and passes each modal dialog to a function the test supplies, which clicks controls or
 * sends keys and returns the modal result. It also records dialogs, sounds and opened addresses
 * for the checks that follow. The fixture installs the host and clears the shared button widths
 * before each test, so results do not depend on test order.
 */
#include "foundation/msgdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/desktop/headless/host_services.h"
#include "platform/no_display.h"

namespace lumivale {
namespace {

// A host with a fixed-pitch font (7 x 13 per character), a 1024 x 768
// screen and a dialog answered by the test.
class DialogHost : public QHost,
                   public QHostSystem,
                   public QNoDisplayWindows,
                   public QHostText,
                   public QNoDisplayDialogs {
public:
  QServices Services() override {
    return QServices{.System = this, .Windows = this, .Text = this, .Dialogs = this};
  }

  std::function<int32_t(QDialog&)> answer = [](QDialog&) { return mrClosed; };
  std::vector<QDialog> shown;
  std::vector<QIconKind> beeps;
  std::vector<std::string> opened;

  QSize TextExtent(const QFont&, const std::string& text) override {
    // The width counts bytes, so a character stored in several bytes would measure wider than 7;
    // the texts used here are plain ASCII.
    return QSize{7 * int32_t(text.size()), 13};
  }
  // Text is laid out in the fixed pitch above, not by the host's own layout.
  int32_t CalcTextRect(const QFont& font, const std::string& text, QRect& rect,
                       uint32_t flags) override {
    // The qualified name bypasses virtual dispatch; a plain call would come straight back to this
    // override and never end.
    return QTextService::CalcTextRect(font, text, rect, flags);
  }
  QRect PrimaryMonitorRect() override { return QRect{0, 0, 1024, 768}; }
  std::string ApplicationTitle() override { return "Lumivale"; }
  int32_t ShowModal(QDialog& dialog) override {
    // The answer runs before the copy is taken, so shown holds each dialog as the test left it,
    // with its clicks and changed captions.
    int32_t r = answer(dialog);
    shown.push_back(dialog);
    return r;
  }
  void MessageBeep(QIconKind icon) override { beeps.push_back(icon); }
  bool OpenAddress(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
};

class MessageDialog : public ::testing::Test {
protected:
  DialogHost host;
  void SetUp() override {
    SetHost(&host);
    // A width cached by an earlier test would override the captions measured in this one; zero
    // makes the layout measure again.
    ButtonWidthCache.fill(0);
  }
  void TearDown() override { SetHost(nullptr); }
};

// Presses the named button the way a click does.
std::function<int32_t(QDialog&)> Press(const std::string& name, bool tick = false) {
  // The name is captured by value because the returned function outlives the argument. The dialog
  // must have a control of that name, since the result of FindControl is dereferenced at once.
  return [name, tick](QDialog& d) {
    if (tick) ClickControl(d, *FindControl(d, "DontShowAgain"));
    ClickControl(d, *FindControl(d, name));
    return d.ModalResult;
  };
}

TEST(TextEscapes, DecodeTable) {
  // Escapes are read from left to right and a lone # at the end is kept: in "###" the first two
  // give one # and the third stays, making "##".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a##b", "a#b"}, {"it#.s", "it's"}, {"#:q#:", "\"q\""}, {"x#ny", "x\r\ny"},
               {"#t", "\t"},    {"#x", "x"},       {"end#", "end#"},   {"###", "##"},
               {"#", "#"},      {"&Yes", "&Yes"}};
  for (const Case& c : cases) {
    std::string s = c.in;
    DecodeTextEscapes(s);
    EXPECT_EQ(s, c.out) << c.in;
    EXPECT_EQ(TranslateText(c.in), c.out);
  }
}

TEST(MulDivTest, RoundsToNearest) {
  EXPECT_EQ(MulDiv(8, 7, 4), 14);
  EXPECT_EQ(MulDiv(10, 7, 4), 18); // 17.5 rounds up
  EXPECT_EQ(MulDiv(8, 13, 8), 13);
  EXPECT_EQ(MulDiv(15, 13, 8), 24); // 24.375
  // Halves move away from zero on both sides: -17.5 becomes -18, as 17.5 became 18. A zero divisor
  // gives -1 instead of a division fault.
  EXPECT_EQ(MulDiv(-10, 7, 4), -18);
  EXPECT_EQ(MulDiv(1, 2, 0), -1);
}

TEST_F(MessageDialog, LayoutArithmetic) {
  QMessageMeasures m;
  m.AverageChar = QSize{6, 13};
  m.Screen = QSize{1024, 768};
  m.Text = QSize{300, 26};
  m.CaptionWidths[mbYes] = 20;
  m.CaptionWidths[mbNo] = 100; // wider than the default button width of 96
  QMessageLayout l = LayoutMessageForm(m, mbYes | mbNo, true, false);
  EXPECT_EQ(l.HorzMargin, 12);
  EXPECT_EQ(l.VertMargin, 13);
  EXPECT_EQ(l.HorzSpacing, 15);
  EXPECT_EQ(l.VertSpacing, 16); // 16.25
  // The wider caption sets the width of both buttons: 100 plus 8 makes 108, which beats the
  // default of 96.
  EXPECT_EQ(l.ButtonWidth, 108);
  EXPECT_EQ(l.ButtonHeight, 24);
  EXPECT_EQ(l.ButtonSpacing, 6);
  EXPECT_EQ(l.IconTextWidth, 300 + 15 + 32);
  EXPECT_EQ(l.IconTextHeight, 32);
  EXPECT_EQ(l.ButtonGroupWidth, 2 * 108 + 6);
  EXPECT_EQ(l.ClientWidth, 347 + 24);
  // The 32 pixel icon is taller than the 26 pixel text, so it sets the row height; button height,
  // spacing and two margins bring the total to 98.
  EXPECT_EQ(l.ClientHeight, 32 + 24 + 16 + 26);
  // Half the client size is taken with integer division: 371 / 2 is 185 and 98 / 2 is 49.
  EXPECT_EQ(l.Left, 512 - 185);
  EXPECT_EQ(l.Top, 384 - 49);
  EXPECT_EQ(l.Message, Bounds(59, 13, 300, 26));
  EXPECT_EQ(l.Icon, Bounds(12, 13, 32, 32));
  // The group of 222 is centred in the width of 371: (371 - 222) / 2 is 74, and the next button
  // starts at 74 + 108 + 6 = 188. The top is margin 13, row 32 and spacing 16.
  EXPECT_EQ(l.Buttons[mbYes], Bounds(74, 61, 108, 24));
  EXPECT_EQ(l.Buttons[mbNo], Bounds(188, 61, 108, 24));
  EXPECT_EQ(l.CancelButton, mbNo);
  EXPECT_EQ(ButtonWidthCache[mbNo], 108);
  // A later dialog reuses the cached width whatever it measures.
  m.CaptionWidths[mbNo] = 10;
  EXPECT_EQ(LayoutMessageForm(m, ButtonSet(mbNo), false, false).ButtonWidth, 108);
}

TEST_F(MessageDialog, CheckBoxLayout) {
  QMessageMeasures m;
  m.AverageChar = QSize{6, 13};
  m.Screen = QSize{800, 600};
  m.Text = QSize{100, 13};
  m.CheckCaption = QSize{200, 13};
  QMessageLayout l = LayoutMessageForm(m, ButtonSet(mbOK), true, true);
  EXPECT_EQ(l.CheckWidth, 200 + 47 + 12 + 16);
  EXPECT_EQ(l.CheckHeight, 30);
  // The check box row, 275 wide, is wider than icon and text together, so it decides the client
  // width.
  EXPECT_EQ(l.ClientWidth, 275 + 24);
  EXPECT_EQ(l.CheckBox, Bounds(l.Message.Left, 13 + 13 + 30 - 17, 210, 23));
  // The button row starts below the 32 pixel icon, while the check box above is placed from the 13
  // pixel text height.
  EXPECT_EQ(l.Buttons[mbOK].Top, 32 + 13 + 16 + 30);
  EXPECT_EQ(l.CancelButton, mbOK);
}

TEST_F(MessageDialog, ErrorMessageShowsOneOkButtonWrappedAtHalfTheScreen) {
  host.answer = Press("OK");
  std::string text(200, 'x');
  // A space after every nine letters gives the wrapping places to break.
  for (size_t i = 9; i < text.size(); i += 10) text[i] = ' ';
  ShowErrorMessage(text);
  ASSERT_EQ(host.shown.size(), 1u);
  const QDialog& d = host.shown[0];
  EXPECT_EQ(d.Caption, "Lumivale");
  EXPECT_EQ(host.beeps, std::vector<QIconKind>{QIconKind::Information});
  const QControl* label = nullptr;
  int buttons = 0;
  for (const QControl& c : d.Controls) {
    if (c.Name == "Message") label = &c;
    if (c.Kind == QControlKind::Button) {
      ++buttons;
      EXPECT_EQ(c.Caption, "OK");
      // With a single button, Enter and Escape must both lead to it.
      EXPECT_TRUE(c.Default);
      EXPECT_TRUE(c.Cancel);
    }
    if (c.Kind == QControlKind::Image) {
      EXPECT_EQ(c.Icon, QIconKind::Information);
    }
  }
  EXPECT_EQ(buttons, 1);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Caption, text); // shown unchanged, no escape decoding
  EXPECT_LE(RectWidth(label->Rect), 512);
  // Seven groups of ten characters take 490 of the 512 pixels and an eighth would not fit, so 200
  // characters split into 70, 70 and 60.
  EXPECT_EQ(RectHeight(label->Rect), 13 * 3); // 1400 pixels of text wrap onto three lines
  // Centred on the screen.
  EXPECT_EQ(d.Rect.Left, 512 - RectWidth(d.Rect) / 2);
  EXPECT_EQ(d.Rect.Top, 384 - RectHeight(d.Rect) / 2);
}

TEST_F(MessageDialog, EscapePressesTheCancelButton) {
  struct Case {
    TMsgDlgButtons buttons;
    TMsgDlgBtn expected;
  } cases[] = {{mbYes | mbNo, mbNo}, {ButtonSet(mbOK), mbOK}, {mbOK | mbCancel, mbCancel}};
  for (const Case& c : cases) {
    host.answer = [](QDialog& d) {
      DialogKey(d, VK_ESCAPE);
      return d.ModalResult;
    };
    TMessageDlg dlg;
    // The default button is mbYes in each case, yet Escape gives Cancel if present, otherwise No,
    // otherwise OK.
    EXPECT_EQ(dlg.Execute("Sure?", mtConfirmation, c.buttons, mbYes), c.expected);
  }
}

TEST_F(MessageDialog, DontShowAgainRemembersTheAnswer) {
  int32_t show = -1;
  // Starts as a value other than the expected No, so the check below proves that the answer was
  // written.
  uint8_t answer = mbOK;
  TMessageDlg dlg;
  dlg.DontShowVar = &show;
  dlg.ResultVar = &answer;
  host.answer = Press("No", true);
  EXPECT_EQ(dlg.Execute("Again?", mtConfirmation, mbYes | mbNo, mbYes), mbNo);
  EXPECT_EQ(show, 0);
  EXPECT_EQ(answer, mbNo);
  // Suppressed now: nothing is shown, the remembered answer comes back.
  host.answer = Press("Yes");
  EXPECT_EQ(dlg.Execute("Again?", mtConfirmation, mbYes | mbNo, mbYes), mbNo);
  EXPECT_EQ(host.shown.size(), 1u);
}

TEST_F(MessageDialog, ClosingTheWindowReturnsCancelAndWritesNothing) {
  int32_t show = -1;
  uint8_t answer = mbYes;
  TMessageDlg dlg;
  dlg.DontShowVar = &show;
  dlg.ResultVar = &answer;
  host.answer = [](QDialog&) { return mrClosed; };
  // The result is mbCancel even though the dialog has no such button. Both variables keep their
  // starting values, so closing is not remembered as an answer.
  EXPECT_EQ(dlg.Execute("Close me", mtWarning, mbYes | mbNo, mbYes), mbCancel);
  EXPECT_EQ(show, -1);
  EXPECT_EQ(answer, mbYes);
}

TEST_F(MessageDialog, PropertiesAndHelp) {
  TMessageDlg dlg;
  EXPECT_EQ(dlg.CheckBoxCaption(), "&Don't show this message again.");
  dlg.SetCheckBoxCaption("");
  EXPECT_EQ(dlg.CheckBoxCaption(), "??");
  EXPECT_EQ(dlg.Font.Name, "Tahoma");
  EXPECT_EQ(dlg.Font.Height, -11);
  dlg.HelpFile = "https://example.invalid/help";
  host.answer = [&](QDialog& d) {
    ClickControl(d, *FindControl(d, "Help")); // opens help, the dialog stays
    EXPECT_EQ(d.ModalResult, mrNone);
    // The message is changed while the dialog is up, and the label of the running dialog must
    // follow.
    dlg.SetMsg("changed");
    EXPECT_EQ(FindControl(d, "Message")->Caption, "changed");
    return mrClosed;
  };
  dlg.Execute("Help?", mtCustom, mbOK | mbHelp, mbOK);
  EXPECT_EQ(host.opened, std::vector<std::string>{dlg.HelpFile});
  EXPECT_TRUE(host.beeps.empty()); // a custom message makes no sound
  EXPECT_EQ(FindControl(host.shown[0], "Image"), nullptr);
}

} // namespace
} // namespace lumivale
