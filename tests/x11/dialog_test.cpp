// The dialogs on Xvfb: a settings-like dialog worked with xdotool, and the
// message dialog over a full-screen window.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "foundation/msgdlg.h"
#include "platform/desktop/x11/x11_foreign.h"
#include "platform/dialogs.h"
#include "x11/x11_fixture.h"

namespace lumivale::testing {
namespace {

// Runs Body in a child process, as another program working the screen while
// this one sits in a modal dialog. Body's answer comes back through a pipe;
// should the dialog not end, the child closes it after a while, so a broken
// key path fails the test instead of hanging it.
class QHelper {
public:
  QHelper(const std::string& window, std::function<int()> body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      close(fds[0]);
      char code = char(body());
      ssize_t ignored = write(fds[1], &code, 1);
      (void)ignored;
      sleep(8);
      QForeignWindow manager;
      manager.CloseWindowNamed(window, 1000);
      _exit(0);
    }
    close(fds[1]);
    FRead = fds[0];
  }
  // Body's answer (-1 when it gave none); stops the child.
  int Finish() {
    char code = -1;
    pollfd p{FRead, POLLIN, 0};
    if (FRead >= 0 && poll(&p, 1, 10000) > 0 && read(FRead, &code, 1) != 1) code = -1;
    if (FRead >= 0) close(FRead);
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    FPid = -1;
    FRead = -1;
    return code;
  }
  ~QHelper() {
    if (FPid > 0) Finish();
  }

private:
  pid_t FPid = -1;
  int FRead = -1;
};

int Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> all{"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  return WaitProgram(StartProgram(all));
}

const char* SettingsCaption = "Lumivale settings test";

// The settings window's layout: the delay box with its label, scroll bar and
// value panel, the about box with the notice and the link, and OK and Cancel.
QDialog SettingsDialog(std::vector<int32_t>& changes, std::vector<std::string>& clicks) {
  QDialog d;
  d.Caption = SettingsCaption;
  d.Rect = Bounds(100, 100, 412, 265);
  d.Font.Name = "MS Sans Serif";
  auto add = [&](QControl c) { d.Controls.push_back(c); };
  QControl c;
  c = QControl{};
  c.Name = "boxDelay", c.Kind = QControlKind::GroupBox, c.Rect = Bounds(12, 8, 388, 86);
  c.Caption = "Delay";
  add(c);
  c = QControl{};
  c.Name = "Label1", c.Kind = QControlKind::Label, c.Parent = "boxDelay";
  c.Rect = Bounds(20, 29, 185, 13), c.Caption = "Delay between the images (in seconds)";
  add(c);
  c = QControl{};
  c.Name = "scrWait", c.Kind = QControlKind::ScrollBar, c.Parent = "boxDelay";
  c.Rect = Bounds(20, 49, 296, 16), c.Min = 1, c.Max = 30, c.Position = 6;
  add(c);
  c = QControl{};
  c.Name = "panWait", c.Kind = QControlKind::Panel, c.Parent = "boxDelay";
  c.Rect = Bounds(328, 47, 44, 22), c.Border = true, c.Caption = "6";
  add(c);
  c = QControl{};
  c.Name = "boxHomePage", c.Kind = QControlKind::GroupBox, c.Rect = Bounds(12, 105, 388, 96);
  c.Caption = "About";
  add(c);
  c = QControl{};
  c.Name = "labCopr", c.Kind = QControlKind::Label, c.Parent = "boxHomePage";
  c.Rect = Bounds(20, 29, 44, 13), c.Caption = "Lumivale photo screen saver";
  c.Font.Bold = true, c.Font.Height = -12;
  add(c);
  c = QControl{};
  c.Name = "labURL", c.Kind = QControlKind::Label, c.Parent = "boxHomePage";
  c.Rect = Bounds(20, 64, 36, 13), c.Caption = "Click here to visit Lumivale home page";
  c.Font.Bold = c.Font.Underline = true, c.Font.Color = clBlue, c.HandCursor = true;
  add(c);
  c = QControl{};
  c.Name = "btnOK", c.Kind = QControlKind::Button, c.Rect = Bounds(211, 220, 90, 28);
  c.Caption = "OK", c.Default = true, c.ModalResult = mrOk;
  add(c);
  c = QControl{};
  c.Name = "btnCancel", c.Kind = QControlKind::Button, c.Rect = Bounds(306, 220, 90, 28);
  c.Caption = "Cancel", c.Cancel = true, c.ModalResult = mrCancel;
  add(c);
  d.OnChange = [&changes](QDialog& dialog, QControl& bar) {
    changes.push_back(bar.Position);
    FindControl(dialog, "panWait")->Caption = std::to_string(bar.Position);
  };
  d.OnClick = [&clicks](QDialog&, QControl& control) { clicks.push_back(control.Name); };
  return d;
}

// Screen positions inside the dialog: the scroll bar spans x 132..428 at y 157..173.
constexpr int BarY = 100 + 8 + 49 + 8;
constexpr int RightArrowX = 100 + 12 + 20 + 296 - 8;
constexpr int RightTroughX = 100 + 12 + 20 + 250;

TEST(X11Dialog, ScrollBarArrowAndTroughFireOnChangeAndEnterPressesOk) {
  std::vector<int32_t> changes;
  std::vector<std::string> clicks;
  QDialog d = SettingsDialog(changes, clicks);
  QHelper helper(SettingsCaption, [] {
    if (Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lumivale settings test$",
                 "windowfocus", "--sync", "%1"}) != 0)
      return 1;
    return Xdotool({"mousemove", std::to_string(RightArrowX), std::to_string(BarY), "click", "1",
                    "sleep", "0.2", "mousemove", std::to_string(RightTroughX), std::to_string(BarY),
                    "click", "1", "sleep", "0.2", "key", "Return"});
  });
  int32_t result = ShowModal(d);
  EXPECT_EQ(helper.Finish(), 0) << "xdotool failed";
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(changes, (std::vector<int32_t>{7, 17}));
  EXPECT_EQ(FindControl(d, "scrWait")->Position, 17);
  EXPECT_EQ(FindControl(d, "panWait")->Caption, "17");
  EXPECT_EQ(clicks, (std::vector<std::string>{"btnOK"}));
}

TEST(X11Dialog, EscapePressesCancelAndClosingTheWindowEndsItAsClosed) {
  std::vector<int32_t> changes;
  std::vector<std::string> clicks;
  {
    QDialog d = SettingsDialog(changes, clicks);
    QHelper helper(SettingsCaption, [] {
      if (Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lumivale settings test$",
                   "windowfocus", "--sync", "%1"}) != 0)
        return 1;
      return Xdotool({"key", "Escape"});
    });
    EXPECT_EQ(ShowModal(d), mrCancel);
    EXPECT_EQ(helper.Finish(), 0);
    EXPECT_EQ(clicks, (std::vector<std::string>{"btnCancel"}));
  }
  {
    clicks.clear();
    QDialog d = SettingsDialog(changes, clicks);
    QHelper helper(SettingsCaption, [] {
      QForeignWindow manager;
      return manager.CloseWindowNamed(SettingsCaption, 10000) ? 0 : 1;
    });
    EXPECT_EQ(ShowModal(d), mrClosed);
    EXPECT_EQ(helper.Finish(), 0);
    EXPECT_TRUE(clicks.empty());
  }
  EXPECT_TRUE(changes.empty());
}

TEST(X11Dialog, ATerminationSignalEndsTheDialogAndLeavesTheCloseRequestQueued) {
  QRecorder recorder("MainWindowClass");
  QWindowId main = TestHost().CreateWindow(recorder.ClassName, "-", 0, QRect{}, 0);
  ASSERT_NE(main, 0u);
  std::vector<int32_t> changes;
  std::vector<std::string> clicks;
  QDialog d = SettingsDialog(changes, clicks);
  pid_t self = getpid();
  QHelper helper(SettingsCaption, [self] {
    QForeignWindow probe;
    if (!probe.WaitWindowNamed(SettingsCaption, 10000)) return 2;
    return kill(self, SIGTERM) == 0 ? 0 : 1;
  });
  EXPECT_EQ(ShowModal(d), mrClosed);
  EXPECT_EQ(helper.Finish(), 0);
  QMessage m;
  ASSERT_TRUE(TestHost().PeekMessage(m));
  EXPECT_EQ(m, (QMessage{main, WM_CLOSE, 0, 0}));
  TestHost().DestroyWindow(main);
}

class X11MessageDialog : public ::testing::TestWithParam<const char*> {};

TEST_P(X11MessageDialog, AppearsOnTopOfTheShowAndItsKeyEndsIt) {
  QRecorder recorder("ShowWindowClass");
  QWindowId show = TestHost().CreateWindow(recorder.ClassName, "show", 0, QRect{}, 0);
  ASSERT_NE(show, 0u);
  ASSERT_TRUE(TestHost().SetFullScreen(show));
  // The show paints the screen green and hides the cursor.
  QDibHeader h = Header24(ScreenW, ScreenH);
  std::vector<uint8_t> bits(size_t(DibStride(ScreenW, 24)) * ScreenH, 0);
  for (size_t i = 1; i < bits.size(); i += 3) bits[i] = 0xFF;
  QDibDraw draw;
  draw.Header = &h;
  draw.Bits = bits.data();
  draw.Source = draw.Dest = Bounds(0, 0, ScreenW, ScreenH);
  ASSERT_EQ(TestHost().DrawToWindow(show, draw, nullptr), ScreenH);
  int32_t count = TestHost().ShowCursor(false);
  TestHost().Sync();
  TestHost().SetApplicationTitle("Lumivale message test");

  std::string key = GetParam();
  QHelper helper("Lumivale message test", [key] {
    QForeignWindow probe;
    if (!probe.WaitWindowNamed("Lumivale message test", 10000)) return 2;
    // The dialog is centred: the middle of the screen is no longer the show's.
    // (The window is mapped before the dialog has painted it.)
    uint32_t rgb = 0x00FF00;
    for (int i = 0; i < 250 && rgb == 0x00FF00; ++i)
      if (!probe.ScreenPixel(ScreenW / 2, ScreenH / 2, rgb) || rgb == 0x00FF00) usleep(20000);
    if (rgb == 0x00FF00) return 3;
    usleep(300000);
    // No focusing by the helper: the dialog must have taken the keyboard itself.
    return Xdotool({"key", key});
  });
  ShowErrorMessage("No pictures in the photo folder (\"/tmp/none/photos/\")");
  EXPECT_EQ(helper.Finish(), 0);
  // The show's window is whole again once the dialog has gone.
  QMessage m;
  while (TestHost().PeekMessage(m)) DispatchMessage(m);
  TestHost().Sync();
  QForeignWindow probe;
  uint32_t rgb = 0;
  ASSERT_TRUE(probe.ScreenPixel(ScreenW / 2, ScreenH / 2, rgb));
  EXPECT_EQ(rgb, 0x00FF00u);
  EXPECT_EQ(TestHost().ShowCursor(true), count + 1);
  TestHost().DestroyWindow(show);
}

INSTANTIATE_TEST_SUITE_P(Keys, X11MessageDialog, ::testing::Values("Return", "Escape"));

} // namespace
} // namespace lumivale::testing
