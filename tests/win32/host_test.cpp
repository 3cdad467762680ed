// The desktop backend on Windows (Wine on a virtual display in the build):
// windows and their messages, frames drawn and read back, the preview's
// child of another window, and dialogs of the system's own controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/desktop/win32/win32_internal.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/window.h"

namespace lumivale::testing {
namespace {

constexpr uint32_t WM_TEST_RAISE = WM_USER + 7;
constexpr uint32_t WM_TEST_KEYS = WM_USER + 8;

class Win32Host : public ::testing::Test {
protected:
  std::unique_ptr<QWin32Host> host = std::make_unique<QWin32Host>();
  QUseHost use{*host};
  std::vector<QMessage> seen;
  // Keys the test window hands to the window with the keyboard focus.
  std::vector<WPARAM> keys;
  size_t nextKey = 0;

  void SetUp() override {
    ASSERT_TRUE(host->RegisterWindowClass(
        "TestWindow", [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
          seen.push_back(QMessage{w, m, wp, lp});
          if (m == WM_TEST_RAISE) throw std::runtime_error("raised in a window procedure");
          // One key at a time, to the control that has the focus by then:
          // it goes down and up again (a button answers the space bar as it
          // is let go), and the next follows.
          if (m == WM_TEST_KEYS && nextKey < keys.size()) {
            const WPARAM k = keys[nextKey++];
            ::PostMessageA(::GetFocus(), WM_KEYDOWN, k, 0);
            ::PostMessageA(::GetFocus(), WM_KEYUP, k, LPARAM(0xC0000001));
            ::PostMessageA(Hwnd(w), WM_TEST_KEYS, 0, 0);
          }
          if (m == WM_USER) return 42;
          return DefWindowProc(w, m, wp, lp);
        }));
  }
  void TearDown() override {
    host.reset();
    ApplicationReset();
  }
  bool Saw(uint32_t message, QWindowId window) const {
    for (const QMessage& m : seen)
      if (m.Message == message && m.Window == window) return true;
    return false;
  }
  QWindowId Popup(const QRect& rect) {
    QWindowId w = host->CreateWindow("TestWindow", "test", WS_VISIBLE, rect, 0);
    ProcessMessages();
    return w;
  }
};

TEST_F(Win32Host, MessagesReachTheClassProcedureAndItsExceptionsComeBack) {
  EXPECT_EQ(host->CreateWindow("NoSuchClass", "", 0, Bounds(0, 0, 10, 10), 0), 0u);
  EXPECT_EQ(host->CreateWindow("TestWindow", "", WS_CHILD, Bounds(0, 0, 10, 10), 0), 0u);
  EXPECT_EQ(host->CreateWindow("TestWindow", "", WS_CHILD, Bounds(0, 0, 10, 10), 123456), 0u);
  QWindowId w = Popup(Bounds(10, 10, 50, 40));
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(Saw(WM_CREATE, w));
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 42);
  ASSERT_TRUE(PostMessage(w, WM_USER + 1, 5, 6));
  ProcessMessages();
  EXPECT_TRUE(Saw(WM_USER + 1, w));
  EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));

  PostMessage(w, WM_TEST_RAISE, 0, 0);
  EXPECT_THROW(ProcessMessages(), std::runtime_error);
  EXPECT_THROW(SendMessage(w, WM_TEST_RAISE, 0, 0), std::runtime_error);
  // Nothing is left over for the next message.
  EXPECT_NO_THROW(ProcessMessages());

  EXPECT_TRUE(host->DestroyWindow(w));
  EXPECT_TRUE(Saw(WM_DESTROY, w));
  EXPECT_FALSE(host->IsWindow(w));
}

TEST_F(Win32Host, AMinimizedWindowKeepsTheBoundsItIsRestoredTo) {
  QWindowId w = host->CreateWindow("TestWindow", "-", 0, Bounds(100, 80, 200, 150), 0);
  // Shown while minimized, it stays out of sight.
  host->SetWindowState(w, QWindowState::Minimized);
  host->ShowWindow(w, true);
  EXPECT_FALSE(host->IsWindowVisible(w));
  host->SetWindowState(w, QWindowState::Normal);
  host->ShowWindow(w, true);
  EXPECT_TRUE(host->IsWindowVisible(w));
  host->SetWindowState(w, QWindowState::Minimized);
  EXPECT_EQ(host->WindowState(w), QWindowState::Minimized);
  QRect r;
  ASSERT_TRUE(host->GetWindowRect(w, r));
  EXPECT_EQ(r, Bounds(100, 80, 200, 150));
  EXPECT_TRUE(host->SetWindowBounds(w, Bounds(0, 0, 0, 0)));
  ASSERT_TRUE(host->GetWindowRect(w, r));
  EXPECT_EQ(r, Bounds(0, 0, 0, 0));
  // Full screen: restored, a topmost popup over the primary monitor.
  ASSERT_TRUE(host->SetFullScreen(w));
  EXPECT_EQ(host->WindowState(w), QWindowState::Normal);
  ASSERT_TRUE(host->GetWindowRect(w, r));
  EXPECT_EQ(r, host->PrimaryMonitorRect());
  EXPECT_TRUE(::GetWindowLongPtrA(Hwnd(w), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(host->SetWindowBounds(w, Bounds(5, 5, 20, 20)));
  EXPECT_FALSE(::GetWindowLongPtrA(Hwnd(w), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// A 24-bit DIB of Width x Height whose pixel (x, y), counted from the top,
// is red x * 8, green y * 8, blue 200; rows bottom-up unless TopDown, and
// RowBytes apart when that is not 0, else padded to 4 bytes.
struct QTestDib {
  QDibHeader Header;
  std::vector<uint8_t> Bits;
  uint32_t Stride;
  QTestDib(int32_t width, int32_t height, bool topDown, uint32_t rowBytes = 0) {
    Header.biSize = 40;
    Header.biWidth = width;
    Header.biHeight = topDown ? -height : height;
    Header.biPlanes = 1;
    Header.biBitCount = 24;
    const uint32_t stride = Stride = rowBytes ? rowBytes : DibStride(width, 24);
    Bits.assign(size_t(stride) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = &Bits[size_t(topDown ? y : height - 1 - y) * stride];
      for (int32_t x = 0; x < width; ++x) {
        row[x * 3] = 200;
        row[x * 3 + 1] = uint8_t(y * 8);
        row[x * 3 + 2] = uint8_t(x * 8);
      }
    }
  }
};

uint32_t Expected(int32_t x, int32_t y) {
  return uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 200;
}

TEST_F(Win32Host, FramesAreDrawnExactlyAndReadBackFromTheScreen) {
  const QRect place = Bounds(40, 30, 64, 48);
  QWindowId w = Popup(place);
  ASSERT_NE(w, 0u);
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown);
    QTestDib dib(20, 16, topDown);
    QDibDraw d;
    d.Header = &dib.Header;
    d.Bits = dib.Bits.data();
    d.Source = Bounds(3, 2, 10, 12); // a part of the picture, away from its corners
    d.Dest = Bounds(7, 5, 10, 12);
    EXPECT_EQ(host->DrawToWindow(w, d, nullptr), 12);
    // Stretched to twice the size beside it.
    d.Dest = Bounds(30, 5, 20, 24);
    EXPECT_EQ(host->DrawToWindow(w, d, nullptr), 12);

    std::vector<uint8_t> pixels(64 * 48 * 4);
    QPixelTarget t{pixels.data(), 64, 48, 64 * 4};
    ASSERT_TRUE(host->ReadWindowPixels(w, Bounds(0, 0, 64, 48), t));
    auto pixel = [&](int32_t x, int32_t y) {
      const uint8_t* p = &pixels[size_t(y) * 256 + size_t(x) * 4];
      return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(pixel(7 + x, 5 + y), Expected(3 + x, 2 + y));
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 20; ++x)
        ASSERT_EQ(pixel(30 + x, 5 + y), Expected(3 + x / 2, 2 + y / 2)) << x << "," << y;

    // The screen shows the same, once the message pump has let the system
    // put the window's pixels there: the desktop capture reads them from it.
    std::vector<uint8_t> screen(64 * 48 * 4);
    QPixelTarget s{screen.data(), 64, 48, 64 * 4};
    for (int i = 0; i < 50 && screen != pixels; ++i) {
      ::Sleep(i == 0 ? 0 : 100);
      ProcessMessages();
      ASSERT_TRUE(host->ReadWindowPixels(host->GetDesktopWindow(), place, s));
    }
    EXPECT_EQ(screen, pixels);
  }
  EXPECT_FALSE(host->IsPaletteDisplay());
  QPaletteEntry entries[256];
  EXPECT_EQ(host->SystemPalette(entries), 0u);
}

TEST_F(Win32Host, AFrameThatContinuesTheLastShowsItsScatteredChanges) {
  // Changes far apart, in squares of their own with unchanged ones between,
  // some in squares straight below others, on a picture placed away from
  // the window's corner: in DIB rows, and in rows of 99 pixels as a raster
  // keeps them (297 bytes, which no DIB row is).
  QWindowId w = Popup(Bounds(0, 0, 120, 90));
  ASSERT_NE(w, 0u);
  for (int32_t width : {100, 99}) {
    SCOPED_TRACE(width);
    QTestDib dib(width, 80, true, width == 99 ? 297 : 0);
    QDibDraw d;
    d.Header = &dib.Header;
    d.Bits = dib.Bits.data();
    d.RowBytes = width == 99 ? 297 : 0;
    d.Source = Bounds(0, 0, width, 80);
    d.Dest = Bounds(10, 6, width, 80);
    ASSERT_EQ(host->DrawToWindow(w, d, nullptr), 80);
    const uint32_t W = uint32_t(width);
    const std::vector<uint32_t> changed{0, 31, 32, 40 * W, 41 * W + 25, 70 * W + 45, 80 * W - 1};
    for (uint32_t p : changed) std::memset(&dib.Bits[(p / W) * dib.Stride + (p % W) * 3], 7, 3);
    QDrawChanges changes;
    changes.Runs = 1;
    changes.Pixels[0] = changed.data();
    changes.Counts[0] = int64_t(changed.size());
    ASSERT_EQ(host->DrawToWindow(w, d, &changes), 80);

    std::vector<uint8_t> pixels(120 * 90 * 4);
    QPixelTarget t{pixels.data(), 120, 90, 120 * 4};
    ASSERT_TRUE(host->ReadWindowPixels(w, Bounds(0, 0, 120, 90), t));
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = &pixels[size_t(y + 6) * 480 + size_t(x + 10) * 4];
        bool isChanged = false;
        for (uint32_t c : changed) isChanged |= c == uint32_t(y) * W + uint32_t(x);
        ASSERT_EQ(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0],
                  isChanged ? 0x070707u : Expected(x & 31, y & 31))
            << x << "," << y;
      }
  }
  // What goes to the system's own DIB calls (here colours through the
  // palette) must be DIB rows: other rows are refused, for the caller to pad.
  QTestDib dib(99, 80, true, 297);
  QDibDraw d;
  d.Header = &dib.Header;
  d.Bits = dib.Bits.data();
  d.Usage = DIB_PAL_COLORS;
  d.RowBytes = 297;
  d.Source = d.Dest = Bounds(0, 0, 99, 80);
  EXPECT_EQ(host->DrawToWindow(w, d, nullptr), 0);
  QTestDib padded(99, 80, true);
  d.Bits = padded.Bits.data();
  d.RowBytes = 0;
  EXPECT_EQ(host->DrawToWindow(w, d, nullptr), 80);
}

TEST_F(Win32Host, AChildEndsWithTheWindowItWasPutIn) {
  // The parent is made by the system alone, as another program's would be.
  HWND parent = ::CreateWindowExA(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60,
                                  nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  QRect r;
  ASSERT_TRUE(host->GetWindowRect(IdOf(parent), r));
  EXPECT_EQ(r, Bounds(0, 0, 80, 60));
  QWindowId child = host->CreateWindow("TestWindow", "child", WS_CHILD | WS_VISIBLE,
                                       Bounds(0, 0, 80, 60), IdOf(parent));
  ASSERT_NE(child, 0u);
  ::DestroyWindow(parent);
  EXPECT_TRUE(Saw(WM_DESTROY, child));
  EXPECT_FALSE(host->IsWindow(child));
}

// A dialog with a scroll bar and the two buttons of the settings dialog,
// shown in a window of the test.
struct QTestDialog {
  QDialog Dialog;
  int Changes = 0;
  QTestDialog(QWindowId window) {
    Dialog.Window = window;
    Dialog.Caption = "Test";
    Dialog.Rect = Bounds(100, 100, 300, 120);
    QControl bar;
    bar.Name = "scrWait";
    bar.Kind = QControlKind::ScrollBar;
    bar.Rect = Bounds(10, 10, 200, 16);
    bar.Min = 1;
    bar.Max = 30;
    bar.Position = 6;
    QControl ok;
    ok.Name = "btnOK";
    ok.Kind = QControlKind::Button;
    ok.Caption = "OK";
    ok.Rect = Bounds(10, 60, 90, 28);
    ok.Default = true;
    ok.ModalResult = mrOk;
    QControl cancel = ok;
    cancel.Name = "btnCancel";
    cancel.Caption = "Cancel";
    cancel.Rect = Bounds(110, 60, 90, 28);
    cancel.Default = false;
    cancel.Cancel = true;
    cancel.ModalResult = mrCancel;
    Dialog.Controls = {bar, ok, cancel};
    Dialog.OnChange = [this](QDialog&, QControl&) { ++Changes; };
  }
};

TEST_F(Win32Host, TheDialogIsWorkedWithTheKeyboard) {
  QWindowId w = host->CreateWindow("TestWindow", "-", 0, Bounds(0, 0, 10, 10), 0);
  struct {
    std::vector<WPARAM> Keys;
    int32_t Result;
    int32_t Position;
  } cases[] = {
      {{VK_RIGHT, VK_RIGHT, VK_RETURN}, mrOk, 8}, // the scroll bar has the focus
      {{VK_LEFT, VK_ESCAPE}, mrCancel, 5},
      {{VK_TAB, VK_RETURN}, mrOk, 6},             // the focus on OK
      {{VK_TAB, VK_TAB, VK_RETURN}, mrCancel, 6}, // Enter presses the focused button
  };
  for (const auto& c : cases) {
    QTestDialog t(w);
    keys = c.Keys;
    nextKey = 0;
    // Handed over once the dialog is up and has given the focus away.
    PostMessage(w, WM_TEST_KEYS, 0, 0);
    EXPECT_EQ(ShowModal(t.Dialog), c.Result);
    EXPECT_EQ(FindControl(t.Dialog, "scrWait")->Position, c.Position);
    EXPECT_EQ(t.Changes, std::abs(c.Position - 6));
    // The window is the program's again: hidden, its controls gone.
    EXPECT_FALSE(::IsWindowVisible(Hwnd(w)));
    EXPECT_EQ(::GetWindow(Hwnd(w), GW_CHILD), nullptr);
  }
}

TEST_F(Win32Host, ADialogOfItsOwnEndsAsClosedWithItsWindow) {
  QWindowId w = Popup(Bounds(0, 0, 10, 10));
  QTestDialog t(0);
  t.Dialog.Caption = "Own";
  // The program's window is disabled while the dialog is up; the dialog's
  // own window, found by its caption, is closed as the user closes it.
  bool disabled = false;
  t.Dialog.OnChange = [&](QDialog&, QControl&) {
    disabled = !::IsWindowEnabled(Hwnd(w));
    ::PostMessageA(::FindWindowA(nullptr, "Own"), WM_CLOSE, 0, 0);
  };
  keys = {VK_RIGHT};
  PostMessage(w, WM_TEST_KEYS, 0, 0);
  // The key goes to the focused scroll bar of the dialog: it changes the
  // position, and the change closes the dialog's window.
  EXPECT_EQ(ShowModal(t.Dialog), mrClosed);
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(::IsWindowEnabled(Hwnd(w)));
  EXPECT_EQ(::FindWindowA(nullptr, "Own"), nullptr);
}

TEST_F(Win32Host, ListsRadioButtonsAndCheckBoxesAnswerAndTheOwnerWaits) {
  QWindowId owner = Popup(Bounds(0, 0, 50, 50));
  QDialog d;
  d.Caption = "Owned";
  d.Rect = Bounds(100, 100, 300, 160);
  d.Owner = owner;
  auto add = [&](const char* name, QControlKind kind, int32_t top) {
    QControl c;
    c.Name = c.Caption = name;
    c.Kind = kind;
    c.Rect = Bounds(10, top, 200, kind == QControlKind::ComboBox ? 21 : 17);
    c.Group = 1;
    d.Controls.push_back(c);
  };
  add("list", QControlKind::ComboBox, 10);
  add("radA", QControlKind::RadioButton, 40);
  add("radB", QControlKind::RadioButton, 60);
  add("check", QControlKind::CheckBox, 80);
  add("OK", QControlKind::Button, 110);
  FindControl(d, "list")->Items = {"Each", "Same", "Primary"};
  FindControl(d, "list")->ItemIndex = 0;
  FindControl(d, "radA")->Checked = true;
  QControl& ok = *FindControl(d, "OK");
  ok.Default = true;
  ok.ModalResult = mrOk;
  // While the dialog is up, its window belongs to the owner, which takes
  // no input.
  bool ownerWaits = false;
  d.OnChange = [&](QDialog&, QControl&) {
    HWND dialog = ::FindWindowA(nullptr, "Owned");
    ownerWaits =
        dialog && ::GetWindow(dialog, GW_OWNER) == Hwnd(owner) && !::IsWindowEnabled(Hwnd(owner));
  };
  // The focus starts on OK: Tab goes round to the list, where Down takes
  // the next item; on to the checked radio button, where Down moves to the
  // other and checks it, as in the system's dialogs; on to the check box,
  // which the space bar ticks; Enter, on a check box, presses OK.
  keys = {VK_TAB, VK_DOWN, VK_TAB, VK_DOWN, VK_TAB, VK_SPACE, VK_RETURN};
  PostMessage(owner, WM_TEST_KEYS, 0, 0);
  EXPECT_EQ(ShowModal(d), mrOk);
  EXPECT_EQ(FindControl(d, "list")->ItemIndex, 1);
  EXPECT_FALSE(FindControl(d, "radA")->Checked);
  EXPECT_TRUE(FindControl(d, "radB")->Checked);
  EXPECT_TRUE(FindControl(d, "check")->Checked);
  EXPECT_TRUE(ownerWaits);
  EXPECT_TRUE(::IsWindowEnabled(Hwnd(owner)));
}

} // namespace
} // namespace lumivale::testing
