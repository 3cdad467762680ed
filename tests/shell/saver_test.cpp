/*
 * Runs the screen saver shell against a headless host whose command line, cursor, windows and
 * clock the tests script. A test sets the host's state first, then builds a saver, attaches hooks
 * and calls Execute or a single method. Hooks append words to a shared list, so a test checks both
 * which hooks ran and in what order. Preview tests also need something that ends the message loop,
 * which the start hook arranges before the loop begins.
 */
#include "shell/saver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/headless/headless.h"
#include "platform/window.h"

namespace lumivale {
namespace {

// The first '/' is looked for, and the first '-' only when there is none. The next character,
// upper-cased, is the letter, and the first run of digits after it is the number, so "/p abc12x34"
// gives P and 12. With no switch, or nothing after it, the result is 'C' and 0.
TEST(SaverCommandLine, ReadsTheSwitchLetterAndNumber) {
  struct Case {
    const char* line;
    char letter;
    uint32_t number;
  } cases[] = {
      {"", 'C', 0},
      {"/s", 'S', 0},
      {"/S", 'S', 0},
      {"-s", 'S', 0},
      {"/p 1234", 'P', 1234},
      {"/P:1234", 'P', 1234},
      {"/p1234", 'P', 1234},
      {"/c:5678", 'C', 5678},
      {"/p abc12x34", 'P', 12},
      {"/p", 'P', 0},
      {"/d", 'D', 0},
      {"/x", 'X', 0},
      {"/l", 'L', 0},
      {"show /", 'C', 0}, // a lone '/' at the end
      {"-", 'C', 0},
      {"/p 4294967297", 'P', 1},          // wraps at 2^32
      {"C:\\My-Saver\\show.scr", 'S', 0}, // the hyphen in the path counts
      {"\"C:\\Photo Show.scr\" /s", 'S', 0},
      {"C:/saver.scr /s", 'S', 0}, // the first '/' wins, even in a path
      {"-c /s", 'S', 0},           // '/' is looked for before '-'
      {"/1234", '1', 234},         // the letter is whatever follows
  };
  for (const Case& c : cases) {
    // No row expects '?' or 99, so a parse that leaves an output unset fails on each line.
    char letter = '?';
    uint32_t number = 99;
    ParseCommandLine(c.line, letter, number);
    EXPECT_EQ(letter, c.letter) << c.line;
    EXPECT_EQ(number, c.number) << c.line;
  }
}

// Members are built in this order and destroyed in reverse, so the host exists before it is put to
// use and outlives that use. The call list belongs to the fixture and therefore outlives the
// savers made in the test bodies, whose hooks write to it.
class SaverTest : public ::testing::Test {
protected:
  QHeadlessHost host;
  QUseHost use{host};
  std::vector<std::string> calls;

  void Wire(QSaver& s) {
    s.OnShow = [this](QSaver&) { calls.push_back("show"); };
    s.OnConfigure = [this](QSaver&) { calls.push_back("configure"); };
    s.OnInstall = [this](QSaver&) { calls.push_back("install"); };
    s.OnPreviewStart = [this](QSaver&) { calls.push_back("start"); };
    // The word depends on PaintDC, so a paint that runs without a device context fails the
    // comparison of the lists.
    s.OnPreviewPaint = [this](QSaver& s) {
      calls.push_back(s.PaintDC ? "paint" : "paint without dc");
    };
    s.OnPreviewEnd = [this](QSaver&) { calls.push_back("end"); };
  }
};

// Letters without a mode of their own, such as L and Q, end in configure, as does an empty line.
TEST_F(SaverTest, ExecuteDispatchesEachMode) {
  struct Case {
    const char* line;
    TSaverMode mode;
    const char* call;
  } cases[] = {
      {"/s", smShow, "show"},           {"", smConfigure, "configure"},
      {"/c", smConfigure, "configure"}, {"/L", smConfigure, "configure"},
      {"/q", smConfigure, "configure"}, {"/d", smInstall, "install"},
  };
  for (const Case& c : cases) {
    host.SetCommandLine(c.line);
    QSaver s;
    Wire(s);
    // The list is shared by the rows; without this the second row would still hold the first row's
    // call.
    calls.clear();
    s.Execute();
    EXPECT_EQ(s.Mode, c.mode) << c.line;
    EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.line;
  }
}

// No hook is wired here, so Execute does the default work itself: it registers the program's path
// and switches the screen saver on.
TEST_F(SaverTest, InstallWithoutAHookMakesThisTheSystemSaver) {
  host.SetProgramPath("/opt/lumivale/lumivale");
  host.SetCommandLine("/d");
  QSaver s;
  s.Execute();
  EXPECT_EQ(s.Mode, smInstall);
  EXPECT_EQ(host.SystemScreenSaver(), "/opt/lumivale/lumivale");
  EXPECT_TRUE(host.ScreenSaverActive());
}

// A failed short-path lookup must not stop the installation; the path is then written as it was
// given.
TEST_F(SaverTest, InstallWithoutAShortPathWritesTheFullPath) {
  host.SetShortPathFails(true);
  InstallAsSystemSaver("/opt/lumivale/lumivale");
  EXPECT_EQ(host.SystemScreenSaver(), "/opt/lumivale/lumivale");
  EXPECT_TRUE(host.ScreenSaverActive());
}

TEST_F(SaverTest, NestedExecuteDoesNothingAndFailuresAreDropped) {
  host.SetCommandLine("/s");
  QSaver s;
  int shows = 0;
  // The hook runs while Execute is still on the stack. The command line now asks for configure,
  // yet Mode stays smShow, which shows that the nested call returns before it takes up the new
  // line.
  s.OnShow = [&](QSaver& sender) {
    ++shows;
    EXPECT_TRUE(SaverExecuteBusy());
    host.SetCommandLine("/c");
    sender.Execute(); // returns at once and changes nothing
    EXPECT_EQ(sender.Mode, smShow);
    throw std::runtime_error("show failed");
  };
  // Guards the nested call only; it is replaced below, before configure is really expected to run.
  s.OnConfigure = [&](QSaver&) { ADD_FAILURE() << "nested Execute ran a mode"; };
  EXPECT_NO_THROW(s.Execute());
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(SaverExecuteBusy());
  // The flag was cleared after the failure, so the next call runs.
  s.OnConfigure = [&](QSaver&) { calls.push_back("configure"); };
  // Execute reads the command line afresh, and the hook left "/c" there, so this run configures
  // instead of showing.
  s.Execute();
  EXPECT_EQ(calls, std::vector<std::string>{"configure"});
}

TEST_F(SaverTest, PreviewHostRunsUntilItsWindowCloses) {
  host.AddForeignWindow(1234, Bounds(400, 300, 152, 112));
  host.SetCommandLine("/p 1234");
  QSaver s;
  Wire(s);
  QWindowId seen = 0;
  // This replaces the start hook from Wire, so it has to log "start" itself. The close is
  // scheduled here because the window's id is first known at this point, before the loop starts
  // waiting.
  s.OnPreviewStart = [&](QSaver& sender) {
    calls.push_back("start");
    seen = sender.PreviewWindow;
    EXPECT_EQ(sender.PreviewRect, (QRect{0, 0, 152, 112}));
    EXPECT_EQ(PreviewOwner, &sender);
    // The control panel closes the preview after five seconds.
    host.ScriptClose(5000, sender.PreviewWindow);
  };
  s.Execute();
  EXPECT_EQ(s.Mode, smPreview);
  EXPECT_EQ(s.ParentWindow, 1234u);
  EXPECT_EQ(s.PreviewWidth, 152);
  EXPECT_EQ(s.PreviewHeight, 112);
  ASSERT_NE(seen, 0u);
  QRect r;
  ASSERT_TRUE(host.GetWindowRect(seen, r));
  // The preview covers its parent exactly. PreviewRect starts at 0,0 because it is relative to the
  // window, while this rectangle is in screen coordinates.
  EXPECT_EQ(r, Bounds(400, 300, 152, 112));
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "paint", "end"}));
  EXPECT_EQ(host.Elapsed(), 5000u);
  EXPECT_EQ(host.StarvedCount(), 0);
  // WM_CLOSE does not destroy the preview window.
  EXPECT_TRUE(host.IsWindow(seen));
}

// Both lines leave PreviewWindow at 0. The start and end hooks still run as a pair, but there is
// nothing to paint and the size stays 0 by 0.
TEST_F(SaverTest, PreviewWithoutAWindowRunsItsHooksAndEndsAtOnce) {
  for (const char* line : {"/p", "/p 4242"}) { // no parent; a number naming no window
    calls.clear();
    host.SetCommandLine(line);
    QSaver s;
    Wire(s);
    s.OnPreviewStart = [&](QSaver& sender) {
      calls.push_back("start");
      EXPECT_EQ(sender.PreviewWindow, 0u);
    };
    s.Execute();
    EXPECT_EQ(s.PreviewWidth, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(host.StarvedCount(), 0); // the loop never waited
  }
}

// Calls RunPreviewHost directly with the parent set by hand, so no command line is involved. The
// messages are passed to the window procedure from inside the start hook, while the saver is the
// current preview owner.
TEST_F(SaverTest, PreviewWindowProcedure) {
  host.AddForeignWindow(77, Bounds(0, 0, 20, 10));
  QSaver s;
  Wire(s);
  s.ParentWindow = 77;
  s.OnPreviewStart = [&](QSaver& sender) {
    QWindowId w = sender.PreviewWindow;
    // A paint inside a paint is skipped but still answers "assigned".
    sender.OnPreviewPaint = [&](QSaver& inner) {
      calls.push_back("paint");
      EXPECT_TRUE(SaverPaintBusy());
      // True means that a hook is assigned, not that it ran. The single "paint" in the final list
      // proves that this inner call did not enter the hook again.
      EXPECT_TRUE(inner.DoPreviewPaint());
    };
    EXPECT_EQ(QSaver::PreviewWindowProc(w, WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(SaverPaintBusy());
    EXPECT_EQ(QSaver::PreviewWindowProc(w, WM_QUIT, 0, 0), 0);
    // Destroying the window posts the quit message that ends the loop.
    host.DestroyWindow(w);
  };
  s.RunPreviewHost();
  // There is no "start" because the replacement hook does not log itself.
  EXPECT_EQ(calls, (std::vector<std::string>{"paint", "end"}));
  EXPECT_EQ(host.StarvedCount(), 0);
}

// Unlike Execute, DoPreviewPaint lets the hook's exception through, but it resets the busy flag on
// the way out. If the flag stayed set, later paints would be skipped.
TEST_F(SaverTest, PaintFailureClearsTheBusyFlag) {
  QSaver s;
  s.OnPreviewPaint = [](QSaver&) { throw std::runtime_error("paint"); };
  EXPECT_THROW(s.DoPreviewPaint(), std::runtime_error);
  EXPECT_FALSE(SaverPaintBusy());
  // With no hook assigned, the Do methods report false.
  QSaver none;
  EXPECT_FALSE(none.DoPreviewPaint());
  EXPECT_FALSE(none.DoShow());
}

// The constructor takes the cursor's position as the origin. Each axis is compared by itself and
// must differ by more than the threshold: 628 is 128 away from 500 and does not count, 629 is 129
// away and does.
TEST_F(SaverTest, MouseMovedNeedsMoreThanTheThreshold) {
  SetCursorPos(500, 400);
  QSaver s;
  EXPECT_EQ(s.MouseThreshold, 128); // 1024 div 8
  EXPECT_EQ(s.MouseOrigin, (QPoint{500, 400}));
  struct Case {
    int x, y;
    bool moved;
  } cases[] = {{628, 528, false}, {372, 272, false}, {629, 400, true},
               {500, 271, true},  {500, 400, false}, {371, 529, true}};
  for (const Case& c : cases) {
    SetCursorPos(c.x, c.y);
    EXPECT_EQ(s.MouseMoved(), c.moved) << c.x << "," << c.y;
  }
  SetCursorPos(10, 10);
  // An explicit threshold of 5 replaces the derived one, and the origin becomes 10,10. A move to
  // 15,15 is 5 on both axes and is ignored; 16,10 is 6 on one axis and counts.
  s.ResetMouseOrigin(5);
  SetCursorPos(15, 15);
  EXPECT_FALSE(s.MouseMoved());
  SetCursorPos(16, 10);
  EXPECT_TRUE(s.MouseMoved());

  // The narrower host takes over for the rest of the test. Asking for the default threshold
  // derives it again from the current screen width: 800 div 8 is 100.
  QHeadlessHost narrow(800, 600);
  QUseHost useNarrow(narrow);
  s.ResetMouseOrigin(DefaultMouseThreshold);
  EXPECT_EQ(s.MouseThreshold, 100);
}

// A failed query gives 0,0 and not the last known position of 3,4.
TEST_F(SaverTest, CursorPosFallsBackToTheOrigin) {
  SetCursorPos(3, 4);
  EXPECT_EQ(CursorPos(), (QPoint{3, 4}));
  host.SetCursorFails(true);
  EXPECT_EQ(CursorPos(), (QPoint{0, 0}));
}

// The name is the program's path in upper case with colons, slashes, backslashes, blanks, dots and
// hyphens turned into underscores, so "C:\" becomes "C__". Savers of the same program thus share
// one name, and the first to claim it owns the marker.
TEST_F(SaverTest, InstanceMarkerBelongsToTheFirstSaver) {
  host.SetProgramPath("C:\\WINDOWS\\system32\\Photo Show.scr");
  EXPECT_EQ(MakeInstanceName(), "C__WINDOWS_SYSTEM32_PHOTO_SHOW_SCR");
  host.SetProgramPath("/usr/lib/lumivale/photo-show");
  EXPECT_EQ(MakeInstanceName(), "_USR_LIB_LUMIVALE_PHOTO_SHOW");
  {
    QSaver first;
    EXPECT_TRUE(first.OwnsInstanceMarker);
    EXPECT_TRUE(host.MarkerExists(first.InstanceName));
    {
      QSaver second;
      EXPECT_FALSE(second.OwnsInstanceMarker);
      EXPECT_EQ(second.InstanceName, first.InstanceName);
      // Both work the same.
      host.SetCommandLine("/s");
      int shows = 0;
      second.OnShow = [&](QSaver&) { ++shows; };
      second.Execute();
      EXPECT_EQ(shows, 1);
    }
    // The second saver is gone by now. Its end must not remove a marker that it does not own.
    EXPECT_TRUE(host.MarkerExists(first.InstanceName));
  }
  EXPECT_FALSE(host.MarkerExists("_USR_LIB_LUMIVALE_PHOTO_SHOW"));
}

// Both the message and its wParam must match: SC_CLOSE in a WM_CLOSE is let through, and so is
// another system command. The filter only ever raises the flag and never lowers it.
TEST_F(SaverTest, MessageFilterDropsCloseAndScreenSaveCommands) {
  QSaver s;
  struct Case {
    uint32_t message;
    uintptr_t wParam;
    bool handled;
  } cases[] = {{WM_SYSCOMMAND, SC_CLOSE, true},
               {WM_SYSCOMMAND, SC_SCREENSAVE, true},
               {WM_SYSCOMMAND, 61728, false},
               {WM_CLOSE, SC_CLOSE, false},
               {WM_KEYDOWN, 'V', false}};
  for (const Case& c : cases) {
    QMessage m{1, c.message, c.wParam, 0};
    bool handled = false;
    s.SaverMessageFilter(m, handled);
    EXPECT_EQ(handled, c.handled) << c.message << " " << c.wParam;
    handled = true; // other messages leave the flag alone
    s.SaverMessageFilter(m, handled);
    EXPECT_TRUE(handled);
  }
}

TEST_F(SaverTest, OpenUrlHandsTheAddressToTheDesktop) {
  OpenURL("https://lumivale.example/");
  EXPECT_EQ(host.OpenedAddresses(), std::vector<std::string>{"https://lumivale.example/"});
}

// The quit message posted by the start hook ends the loop at once. PreviewOwner still points at
// the saver after RunPreviewHost returns, so it is the saver's destruction that has to clear it.
TEST_F(SaverTest, PreviewOwnerDoesNotOutliveItsSaver) {
  host.AddForeignWindow(5, Bounds(0, 0, 8, 8));
  QWindowId w = 0;
  {
    QSaver s;
    s.ParentWindow = 5;
    s.OnPreviewStart = [&](QSaver& sender) {
      w = sender.PreviewWindow;
      PostQuitMessage(0);
    };
    s.RunPreviewHost();
    EXPECT_EQ(PreviewOwner, &s);
  }
  EXPECT_EQ(PreviewOwner, nullptr);
  // A late paint of the orphaned window reaches no saver.
  EXPECT_EQ(QSaver::PreviewWindowProc(w, WM_PAINT, 0, 0), 0);
}

} // namespace
} // namespace lumivale
