#include <fstream>

#include "show_fixture.h"

namespace lumivale::testing {
namespace {

// Records two pixels of the main window after every draw and can add work
// time to each draw, as a slower machine would.
class RecordingHost : public QHeadlessHost {
public:
  using QHeadlessHost::QHeadlessHost;
  std::vector<uint32_t> left, right;
  std::function<uint32_t(int frame)> workPerDraw = [](int) { return 0u; };
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override {
    int32_t rows = QHeadlessHost::DrawToWindow(window, draw, changes);
    QRect r;
    GetClientRect(window, r);
    left.push_back(WindowPixel(window, 0, 0));
    right.push_back(WindowPixel(window, r.Right - 1, 0));
    Advance(workPerDraw(int(left.size())));
    return rows;
  }
};

class Show : public ::testing::Test {
protected:
  Show() : host(64, 48), use(host) {
    host.RegisterWindowClass("TfrmMain",
                             [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
                               if (m == WM_KEYDOWN && saver) saver->StopShow();
                               return DefWindowProc(w, m, wp, lp);
                             });
    form = host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0);
    photos = dir.Path("photos");
    std::filesystem::create_directory(photos);
    FrameDelay = 5;
    saver = std::make_unique<QPhotoSaver>(form);
    saver->SetPhotoFolder(photos);
    saver->ImageDelay = 1;
    saver->HueRotationEnabled = false;
  }
  ~Show() override { saver.reset(); }
  uint32_t PhotoPixel(int32_t x, int32_t y) { // 0x00RRGGBB of WritePhoto's picture at 64 x 48
    return uint32_t(x * 255 / 63) << 16 | uint32_t(y * 255 / 47) << 8 | 90;
  }

  RecordingHost host;
  QUseHost use;
  QScratchDir dir;
  QWindowId form = 0;
  std::string photos;
  std::unique_ptr<QPhotoSaver> saver;
};

TEST_F(Show, FromTheDesktopToTheFirstPhotoUntilAKey) {
  WritePhoto(JoinPath(photos, "only.png"), 64, 48);
  saver->CaptureDesktop();
  uint32_t desktopLeft = QHeadlessHost::DesktopPixel(0, 0, 64, 48);
  uint32_t desktopRight = QHeadlessHost::DesktopPixel(63, 0, 64, 48);
  // The first transition takes 255 x 5 ms of virtual time; the key comes
  // half a second into the pause after it.
  host.ScriptKey(1275 + 500, 'A');
  saver->OnShow(*saver);
  EXPECT_FALSE(saver->Running);
  EXPECT_TRUE(saver->StopRequested);
  EXPECT_EQ(saver->SlideCount, 1);
  EXPECT_LE(host.Elapsed(), 1275u + 500u + 50u); // within one wait step
  EXPECT_TRUE(host.IsFullScreen(form));
  // Draws: the desktop, the fitted desktop, then 255 frames.
  ASSERT_EQ(host.left.size(), 2u + 255u);
  const uint32_t* left = host.left.data() + 2;
  const uint32_t* right = host.right.data() + 2;
  // The stripe mask: the top row runs from 0 on the left to 252 on the right.
  EXPECT_EQ(left[0], desktopLeft);
  EXPECT_EQ(left[253], desktopLeft);
  EXPECT_EQ(left[254], PhotoPixel(0, 0));
  EXPECT_EQ(right[2], desktopRight);
  EXPECT_NE(right[3], desktopRight); // frame 4 shows the mean
  EXPECT_EQ(right[4], PhotoPixel(63, 0));
  // The last frame is exactly the photo.
  for (int32_t y : {0, 20, 47})
    for (int32_t x : {0, 31, 63}) EXPECT_EQ(host.WindowPixel(form, x, y), PhotoPixel(x, y));
  // After the first frame the window was told just the changed pixels, and
  // the frames still came out exact.
  EXPECT_EQ(host.IncrementalDraws(), 254);
  // A fast machine: the delay is tuned up toward eight seconds.
  EXPECT_EQ(FrameDelay, 31);
}

TEST_F(Show, CalibrationReachesEightSecondsAndStays) {
  WritePhoto(JoinPath(photos, "a.png"), 64, 48);
  // 2225 ms of work spread over the 255 frames of each transition: with a
  // delay of 5 a transition takes 3.5 s.
  host.workPerDraw = [](int draw) {
    int frame = (draw - 3) % 255; // two draws precede the first frame
    return draw < 3 ? 0u : frame < 185 ? 9u : 8u;
  };
  saver->ImageDelay = 1;
  // Stop in the pause after the second transition.
  host.ScriptKey(3500 + 1000 + 8090 + 500, 'A');
  saver->OnShow(*saver);
  EXPECT_EQ(saver->SlideCount, 2);
  EXPECT_EQ(FrameDelay, 23); // 22.65 after the first, then within 8 +- 0.8 s
}

TEST_F(Show, EmptyFolderReportsAndEnds) {
  saver->OnShow(*saver);
  EXPECT_FALSE(saver->Running);
  EXPECT_TRUE(saver->StopRequested);
  ASSERT_EQ(host.Dialogs().size(), 1u);
  const QControl* label = FindControl(const_cast<QDialog&>(host.Dialogs()[0].Shown), "Message");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Caption, "No pictures in the photo folder (\"" + photos + PathDelim + "\")");
  EXPECT_EQ(host.CursorCount(), 1); // made visible for the message
}

TEST_F(Show, OnePhotoAfterEveryTransitionAndUnreadableOnesAreOrange) {
  WritePhoto(JoinPath(photos, "only.png"), 64, 48);
  saver->MirrorEnabled = false;
  int transitions = 0;
  host.ScriptKey(60000, 'A');
  saver->OnAfterShow = [&](QSaver&) { transitions = saver->SlideCount; };
  saver->OnShow(*saver);
  EXPECT_GE(transitions, 3);
  EXPECT_EQ(host.WindowPixel(form, 10, 10), PhotoPixel(10, 10));

  std::ofstream(JoinPath(photos, "only.png"), std::ios::trunc) << "now broken";
  // The key above cut a transition short, whose calibration left a long
  // delay behind; start the next show from the usual one.
  FrameDelay = 5;
  host.ScriptKey(host.Elapsed() + 2000, 'A');
  saver->OnShow(*saver);
  EXPECT_EQ(host.WindowPixel(form, 10, 10), 0xFFC040u); // orange, and the show went on
  EXPECT_GE(saver->SlideCount, 1);
}

TEST_F(Show, PaletteDisplayGetsNoShow) {
  WritePhoto(JoinPath(photos, "a.png"), 64, 48);
  host.SetPaletteDisplay(true);
  saver->OnShow(*saver);
  EXPECT_EQ(saver->SlideCount, 0);
  EXPECT_FALSE(saver->Running);
}

TEST_F(Show, MouseTravelOfMoreThanAnEighthEndsTheShow) {
  WritePhoto(JoinPath(photos, "a.png"), 64, 48);
  host.SetCursorPos(10, 10);
  host.ScriptCursor(1275 + 200, 10 + 8, 10); // 64 / 8 = 8: not more than the threshold
  host.ScriptCursor(1275 + 400, 10 + 9, 10);
  saver->OnShow(*saver);
  EXPECT_EQ(saver->SlideCount, 1);
  EXPECT_LE(host.Elapsed(), 1275u + 400u + 50u);
  EXPECT_GE(host.Elapsed(), 1275u + 400u);
}

} // namespace
} // namespace lumivale::testing
