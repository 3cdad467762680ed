/*
 * Checks the simulated desktop host, whose clock stands still until code sleeps, waits for
 * messages or advances it. A test scripts input at millisecond times on that clock, or queues
 * answers for dialogs, and then runs ordinary platform calls such as Sleep, GetMessage and
 * ShowModal against it. Due input travels through the message queue to the window procedure, where
 * a log collects it. A class has to be registered before a window of it can be created, and dialog
 * answers have to be queued before the dialog is shown.
 */
#include "platform/desktop/headless/headless.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/window.h"

namespace lumivale {
namespace {

// A window class whose procedure logs what it gets.
struct Logger {
  std::vector<QMessage> Seen;
  // The procedure keeps a pointer to this Logger, so the Logger has to stay alive and in place as
  // long as the class can receive messages.
  QWindowProc Proc() {
    return [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
      // WM_CREATE is left out so that the log is still empty after CreateWindow and the tests can
      // count from there.
      if (m != WM_CREATE) Seen.push_back(QMessage{w, m, wp, lp});
      return DefWindowProc(w, m, wp, lp);
    };
  }
};

class HeadlessTest : public ::testing::Test {
protected:
  // Members are built in this order and destroyed in reverse, so the host exists before use refers
  // to it and outlasts it.
  QHeadlessHost host;
  QUseHost use{host};
};

TEST_F(HeadlessTest, ClockMovesOnlyBySleepAndSteps) {
  uint32_t t0 = GetTickCount();
  double d0 = Now();
  EXPECT_EQ(GetTickCount(), t0);
  Sleep(8000); // an eight-second wait takes no real time
  EXPECT_EQ(GetTickCount() - t0, 8000u);
  host.Advance(250);
  EXPECT_EQ(GetTickCount() - t0, 8250u);
  // Now counts in days, so 8250 ms is 8.25 / 86400 of a day; the tolerance absorbs the rounding of
  // the double.
  EXPECT_NEAR((Now() - d0) * 86400.0, 8.25, 1e-6);
}

TEST_F(HeadlessTest, AWaitSleepsUntilInputFallsDueOrItsTimeIsUp) {
  Logger log;
  ASSERT_TRUE(host.RegisterWindowClass("Main", log.Proc()));
  // Without WS_VISIBLE no paint falls due, so the queue is empty and the first wait can run its
  // full time.
  QWindowId w = host.CreateWindow("Main", "main", 0, Bounds(0, 0, 100, 100), 0);
  // Nothing comes: the whole time passes.
  EXPECT_FALSE(WaitForMessage(300));
  EXPECT_EQ(host.Elapsed(), 300u);
  // Input due within the time ends the wait at its moment, and stays queued.
  host.ScriptKey(500, 'A', w);
  EXPECT_TRUE(WaitForMessage(1000));
  EXPECT_EQ(host.Elapsed(), 500u);
  // A message already at hand ends it before any time passes.
  EXPECT_TRUE(WaitForMessage(1000));
  EXPECT_EQ(host.Elapsed(), 500u);
  ProcessMessages();
  ASSERT_EQ(log.Seen.size(), 1u);
  EXPECT_EQ(log.Seen[0], (QMessage{w, WM_KEYDOWN, 'A', 0}));
  host.ScriptKey(2000, 'B', w);
  EXPECT_FALSE(WaitForMessage(1000));
  EXPECT_EQ(host.Elapsed(), 1500u);
}

TEST_F(HeadlessTest, ScriptedInputArrivesThroughThePumpAtItsTime) {
  Logger log;
  ASSERT_TRUE(host.RegisterWindowClass("Main", log.Proc()));
  QWindowId w = host.CreateWindow("Main", "main", WS_VISIBLE, Bounds(0, 0, 100, 100), 0);
  ASSERT_NE(w, 0u);
  host.ScriptKey(1000, 'V');
  host.ScriptCursor(1500, 700, 20);
  host.ScriptClose(3000);

  ProcessMessages(); // only the first paint is due
  ASSERT_EQ(log.Seen.size(), 1u);
  EXPECT_EQ(log.Seen[0].Message, WM_PAINT);

  Sleep(999);
  ProcessMessages();
  EXPECT_EQ(log.Seen.size(), 1u);
  Sleep(1);
  ProcessMessages();
  ASSERT_EQ(log.Seen.size(), 2u);
  EXPECT_EQ(log.Seen[1], (QMessage{w, WM_KEYDOWN, 'V', 0}));

  Sleep(600);
  ProcessMessages();
  QPoint p;
  ASSERT_TRUE(GetCursorPos(p));
  EXPECT_EQ(p, (QPoint{700, 20}));
  EXPECT_EQ(log.Seen.back().Message, uint32_t(WM_MOUSEMOVE));

  // The cursor follows its script without a pump.
  host.ScriptCursor(2500, 1, 2);
  // 1600 + 899 gives 2499 ms, the last moment at which the old position holds.
  Sleep(899);
  GetCursorPos(p);
  EXPECT_EQ(p, (QPoint{700, 20}));
  Sleep(1);
  GetCursorPos(p);
  EXPECT_EQ(p, (QPoint{1, 2}));
  // Takes the second mouse move out of the queue, or GetMessage below would return it instead of
  // the close.
  ProcessMessages();

  // GetMessage waits for the close by moving the clock, then the default
  // handling destroys the window.
  QMessage m;
  ASSERT_TRUE(GetMessage(m));
  EXPECT_EQ(m.Message, WM_CLOSE);
  EXPECT_EQ(host.Elapsed(), 3000u);
  DispatchMessage(m);
  EXPECT_FALSE(host.IsWindow(w));
  EXPECT_EQ(log.Seen.back().Message, WM_DESTROY);

  // With nothing left to wait for the loop ends instead of hanging.
  EXPECT_FALSE(GetMessage(m));
  // The count separates this ending from a quit, after which it stays 0.
  EXPECT_EQ(host.StarvedCount(), 1);
}

TEST_F(HeadlessTest, PostedMessagesComeFirstAndQuitEndsTheLoop) {
  Logger log;
  host.RegisterWindowClass("Main", log.Proc());
  QWindowId w = host.CreateWindow("Main", "", 0, Bounds(0, 0, 10, 10), 0);
  PostMessage(w, WM_SAVERSTART, 0, 0);
  PostMessage(w, WM_USER, 1, 2);
  PostQuitMessage(7);
  PostMessage(w, WM_USER, 3, 4); // still before the quit
  // The quit waits until the posted messages are handed out, so the WM_USER posted after it is
  // still third in the log, and 7 becomes the result.
  EXPECT_EQ(RunMessageLoop(), 7);
  ASSERT_EQ(log.Seen.size(), 3u);
  EXPECT_EQ(log.Seen[0].Message, WM_SAVERSTART);
  EXPECT_EQ(log.Seen[2].WParam, 3u);
  EXPECT_TRUE(ApplicationTerminated());
  EXPECT_EQ(host.StarvedCount(), 0);
}

TEST_F(HeadlessTest, MessageFilterDropsWhatItHandles) {
  Logger log;
  host.RegisterWindowClass("Main", log.Proc());
  QWindowId w = host.CreateWindow("Main", "", 0, Bounds(0, 0, 10, 10), 0);
  // ProcessMessages shows a message to the filter before dispatching it; setting handled keeps it
  // from the window procedure.
  SetMessageFilter([](QMessage& m, bool& handled) {
    if (m.Message == WM_SYSCOMMAND) handled = true;
  });
  PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessage(w, WM_USER, 0, 0);
  ProcessMessages();
  ASSERT_EQ(log.Seen.size(), 1u);
  EXPECT_EQ(log.Seen[0].Message, WM_USER);
  // The raw loop does not filter.
  PostMessage(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  QMessage m;
  ASSERT_TRUE(GetMessage(m));
  DispatchMessage(m);
  EXPECT_EQ(log.Seen.back().WParam, SC_SCREENSAVE);
}

TEST_F(HeadlessTest, ChildOfAForeignWindow) {
  host.AddForeignWindow(1234, Bounds(300, 200, 152, 112));
  QRect r;
  ASSERT_TRUE(GetWindowRect(1234, r));
  EXPECT_EQ(RectWidth(r), 152);
  EXPECT_FALSE(GetWindowRect(999, r));
  host.RegisterWindowClass("Child", nullptr);
  // Three refusals, each with one cause: a child without a parent, an unknown parent, and an
  // unregistered class under a valid parent.
  EXPECT_EQ(host.CreateWindow("Child", "", WS_CHILD | WS_VISIBLE, Bounds(0, 0, 10, 10), 0), 0u);
  EXPECT_EQ(host.CreateWindow("Child", "", WS_CHILD, Bounds(0, 0, 10, 10), 999), 0u);
  EXPECT_EQ(host.CreateWindow("Nope", "", WS_CHILD, Bounds(0, 0, 10, 10), 1234), 0u);
  QWindowId c = host.CreateWindow("Child", "", WS_CHILD | WS_VISIBLE, Bounds(0, 0, 152, 112), 1234);
  ASSERT_NE(c, 0u);
  ASSERT_TRUE(GetWindowRect(c, r));
  // The rectangle is in screen coordinates: the child's own origin 0, 0 is moved by the parent's
  // 300, 200.
  EXPECT_EQ(r, Bounds(300, 200, 152, 112));
  EXPECT_FALSE(host.UnregisterWindowClass("Child")); // in use
  host.DestroyWindow(c);
  EXPECT_TRUE(host.UnregisterWindowClass("Child"));
}

TEST_F(HeadlessTest, ForeignWindowGoingAwayDestroysItsChildren) {
  host.AddForeignWindow(1234, Bounds(0, 0, 20, 20));
  std::vector<QWindowId> destroyed;
  host.RegisterWindowClass("Child", [&](QWindowId w, uint32_t m, uintptr_t, intptr_t) {
    if (m == WM_DESTROY) destroyed.push_back(w);
    return intptr_t(0);
  });
  QWindowId c = host.CreateWindow("Child", "", WS_CHILD | WS_VISIBLE, Bounds(0, 0, 20, 20), 1234);
  QWindowId other = host.CreateWindow("Child", "", 0, Bounds(0, 0, 5, 5), 0);
  host.ScriptForeignClose(300, 1234);
  QMessage m;
  // These loops only take messages out and never dispatch them, so a recorded WM_DESTROY has
  // reached the procedure directly. The close is not due before 300 ms, which is why the child
  // survives this first loop.
  while (PeekMessage(m)) {
  }
  EXPECT_TRUE(host.IsWindow(c));
  host.Advance(300);
  while (PeekMessage(m)) {
  }
  EXPECT_EQ(destroyed, std::vector<QWindowId>{c});
  EXPECT_FALSE(host.IsWindow(1234));
  EXPECT_TRUE(host.IsWindow(other));
}

TEST_F(HeadlessTest, DialogsAreAnsweredByScriptAndRecorded) {
  QDialog d;
  d.Caption = "Lumivale";
  QControl scroll;
  scroll.Name = "scrWait";
  scroll.Kind = QControlKind::ScrollBar;
  scroll.Min = 1;
  scroll.Max = 30;
  scroll.Position = 6;
  QControl ok;
  ok.Name = "btnOK";
  ok.Kind = QControlKind::Button;
  ok.Default = true;
  ok.ModalResult = mrOk;
  // The copy brings along Default and mrOk, so both are reset below; otherwise two buttons would
  // claim Enter.
  QControl cancel = ok;
  cancel.Name = "btnCancel";
  cancel.Default = false;
  cancel.Cancel = true;
  cancel.ModalResult = mrCancel;
  d.Controls = {scroll, ok, cancel};
  std::vector<int32_t> changes;
  std::vector<std::string> clicks;
  d.OnChange = [&](QDialog&, QControl& c) { changes.push_back(c.Position); };
  d.OnClick = [&](QDialog&, QControl& c) { clicks.push_back(c.Name); };

  host.ScriptDialog(
      {{QDialogAction::SetPosition, "scrWait", 17}, {QDialogAction::Click, "btnOK", 0}});
  host.ScriptDialog(
      {{QDialogAction::SetPosition, "scrWait", 45}, {QDialogAction::Key, "", VK_ESCAPE}});
  EXPECT_EQ(ShowModal(d), mrOk);
  EXPECT_EQ(FindControl(d, "scrWait")->Position, 17);
  EXPECT_EQ(ShowModal(d), mrCancel);
  EXPECT_EQ(FindControl(d, "scrWait")->Position, 30); // clamped to the range
  EXPECT_EQ(ShowModal(d), mrClosed);                  // no answer left: closed
  EXPECT_EQ(changes, (std::vector<int32_t>{17, 30}));
  // Escape counts as a click on the button marked Cancel; closing without an answer clicks
  // nothing.
  EXPECT_EQ(clicks, (std::vector<std::string>{"btnOK", "btnCancel"}));

  ASSERT_EQ(host.Dialogs().size(), 3u);
  EXPECT_EQ(host.Dialogs()[0].Shown.Caption, "Lumivale");
  // The records hold copies: d itself stands at 30 by now, while the first record keeps 6 from
  // before its run and 17 from after it.
  EXPECT_EQ(host.Dialogs()[0].Shown.Controls[0].Position, 6);
  EXPECT_EQ(host.Dialogs()[0].Final.Controls[0].Position, 17);
  EXPECT_EQ(host.Dialogs()[2].Result, mrClosed);
}

TEST_F(HeadlessTest, RadioGroupsListsAndEnterOnTheFocusedButton) {
  QDialog d;
  auto add = [&](const char* name, QControlKind kind, int32_t group = 0) {
    QControl c;
    c.Name = name;
    c.Kind = kind;
    c.Group = group;
    d.Controls.push_back(c);
  };
  add("radA", QControlKind::RadioButton, 1);
  add("radB", QControlKind::RadioButton, 1);
  add("radOther", QControlKind::RadioButton, 2);
  add("cbxList", QControlKind::ComboBox);
  add("btnOK", QControlKind::Button);
  add("btnCancel", QControlKind::Button);
  add("btnHidden", QControlKind::Button);
  FindControl(d, "radA")->Checked = FindControl(d, "radOther")->Checked = true;
  FindControl(d, "cbxList")->Items = {"one", "two", "three"};
  FindControl(d, "btnOK")->Default = true;
  FindControl(d, "btnOK")->ModalResult = mrOk;
  FindControl(d, "btnCancel")->ModalResult = mrCancel;
  // With mrCancel here, a result of mrOk proves that Enter passed over the hidden button to the
  // default one.
  FindControl(d, "btnHidden")->ModalResult = mrCancel;
  FindControl(d, "btnHidden")->Visible = false;
  std::vector<int32_t> changes;
  std::vector<std::string> clicks;
  d.OnChange = [&](QDialog&, QControl& c) { changes.push_back(c.ItemIndex); };
  d.OnClick = [&](QDialog&, QControl& c) { clicks.push_back(c.Name); };

  using A = QDialogAction;
  // A radio button checks itself and clears its group alone; a list takes
  // its items' range; Enter presses the focused button, and the default
  // one while a check box, a list or an unusable button has the focus.
  host.ScriptDialog({{A::Click, "radB", 0},
                     {A::Click, "radB", 0},
                     {A::Select, "cbxList", 2},
                     {A::Select, "cbxList", 7},
                     {A::Select, "cbxList", -4},
                     {A::Focus, "btnCancel", 0},
                     {A::Key, "", VK_RETURN}});
  host.ScriptDialog({{A::Focus, "cbxList", 0}, {A::Key, "", VK_RETURN}});
  host.ScriptDialog({{A::Focus, "btnHidden", 0}, {A::Key, "", VK_RETURN}});
  EXPECT_EQ(ShowModal(d), mrCancel);
  EXPECT_FALSE(FindControl(d, "radA")->Checked);
  EXPECT_TRUE(FindControl(d, "radB")->Checked);
  EXPECT_TRUE(FindControl(d, "radOther")->Checked);
  // Of the three selections only two are reported: 2, and -4 brought to -1. Index 7 lies past the
  // last item, 2, which is already selected, so nothing changes.
  EXPECT_EQ(changes, (std::vector<int32_t>{2, -1}));
  EXPECT_EQ(ShowModal(d), mrOk);
  EXPECT_EQ(ShowModal(d), mrOk);
  EXPECT_EQ(clicks, (std::vector<std::string>{"radB", "radB", "btnCancel", "btnOK", "btnOK"}));
}

TEST_F(HeadlessTest, MarkersCursorAndSettings) {
  EXPECT_EQ(host.OpenInstanceMarker("A"), 0u);
  uintptr_t a = host.CreateInstanceMarker("A");
  ASSERT_NE(a, 0u);
  // Opening gives a second handle to the same marker; the marker lasts until the last handle is
  // closed.
  uintptr_t probe = host.OpenInstanceMarker("A");
  ASSERT_NE(probe, 0u);
  host.CloseInstanceMarker(probe);
  EXPECT_TRUE(host.MarkerExists("A"));
  host.CloseInstanceMarker(a);
  EXPECT_FALSE(host.MarkerExists("A"));

  EXPECT_TRUE(SetCursorPos(5000, -3)); // clamped onto the screen
  QPoint p;
  GetCursorPos(p);
  // The right edge is exclusive: 5000 becomes 1024 - 1, and -3 becomes 0.
  EXPECT_EQ(p, (QPoint{1023, 0}));
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_EQ(ScreenWidth(), 1024);
  EXPECT_EQ(ScreenHeight(), 768);

  std::string v;
  EXPECT_FALSE(host.ReadSystemString("Software\\Lumivale", "BaseFolder", v));
  host.SetSystemString("Software\\Lumivale", "BaseFolder", "/data");
  ASSERT_TRUE(host.ReadSystemString("SOFTWARE\\lumivale", "basefolder", v));
  EXPECT_EQ(v, "/data");
  // A value marked unreadable throws, while an absent one just returns false.
  host.SetSystemStringUnreadable("Software\\Lumivale", "BaseFolder");
  EXPECT_THROW(host.ReadSystemString("Software\\Lumivale", "BaseFolder", v), EPlatform);
}

} // namespace
} // namespace lumivale
