#include <filesystem>
#include <fstream>

#include "foundation/memory.h"
#include "foundation/random.h"
#include "platform/desktop/headless/host_services.h"
#include "show_fixture.h"

namespace lumivale::testing {
namespace {

class Show : public BasicShowTest<RecordingHost> {
protected:
  Show() { saver->ImageDelay = 1; }
  uint32_t PhotoPixel(int32_t x, int32_t y) { // 0x00RRGGBB of WritePhoto's picture at 64 x 48
    return uint32_t(x * 255 / 63) << 16 | uint32_t(y * 255 / 47) << 8 | 90;
  }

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

// Hands every draw on without its change list: each frame is converted
// whole, the reference the incremental frames must match.
class WholeFramesHost : public QHeadlessHost {
public:
  using QHeadlessHost::QHeadlessHost;
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw, const QDrawChanges*) override {
    return QHeadlessHost::DrawToWindow(window, draw, nullptr);
  }
};

// The checksums of the window after each draw of one show on Host: the
// desktop, then one transition to a photo, stopped by a key in the pause.
// The last frame must be exactly the photo as prepared.
std::vector<uint64_t> OneTransition(QHeadlessHost& host) {
  QUseHost use(host);
  QPhotoSaver* running = nullptr;
  host.RegisterWindowClass("TfrmMain", [&](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == WM_KEYDOWN && running) running->StopShow();
    return DefWindowProc(w, m, wp, lp);
  });
  const QWindowId form = host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0);
  QScratchDir dir;
  const std::string photos = dir.Path("photos");
  std::filesystem::create_directory(photos);
  WritePhoto(JoinPath(photos, "only.png"), 50, 41); // fitted, on noise at either side
  FrameDelay = 5;
  QSharedRandomScope keep;     // the stream goes on afterwards as if untouched
  SetSharedRandomState(12345); // the same mask and noise in every run
  QPhotoSaver saver(form);
  saver.SetPhotoFolder(photos);
  saver.ImageDelay = 1;
  running = &saver;
  saver.CaptureDesktop();
  host.ScriptKey(1275 + 500, 'A');
  saver.OnShow(saver);
  EXPECT_EQ(saver.SlideCount, 1);
  const QRaster& shown = saver.CurrentPicture;
  EXPECT_EQ(shown.Width, RectWidth(host.PrimaryMonitorRect()));
  int32_t wrong = 0;
  for (int32_t y = 0; y < shown.Height; ++y)
    for (int32_t x = 0; x < shown.Width; ++x) {
      const uint8_t* p = shown.Pixels + (int64_t(y) * shown.Width + x) * 3;
      wrong += host.WindowPixel(form, x, y) != uint32_t(p[2] << 16 | p[1] << 8 | p[0]);
    }
  EXPECT_EQ(wrong, 0);
  std::vector<uint64_t> checksums;
  for (const QFrameRecord& f : host.Frames())
    if (f.Window == form) checksums.push_back(f.Checksum);
  return checksums;
}

TEST(ShowWidths, FramesAreDrawnFromTheirChangesAtEveryScreenWidth) {
  // Rows of 64 pixels fill whole 4-byte words; 65, 66 and 67 leave 3, 2 and
  // 1 bytes over, which no DIB row would. At each width
  // every frame after the first converts only its changed pixels, every
  // frame shows what a whole conversion of it shows, and the last is the
  // photo.
  for (int32_t width : {64, 65, 66, 67}) {
    SCOPED_TRACE(width);
    QHeadlessHost incremental(width, 48);
    WholeFramesHost whole(width, 48);
    const std::vector<uint64_t> frames = OneTransition(incremental);
    EXPECT_EQ(incremental.IncrementalDraws(), 254);
    EXPECT_EQ(whole.IncrementalDraws(), 0);
    ASSERT_EQ(frames.size(), 2u + 255u);
    EXPECT_EQ(frames, OneTransition(whole));
  }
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

TEST_F(Show, AStopEndsAFrameDelayOrAPauseTheMomentItComes) {
  // However long the wait (the delay after a transition that was cut short
  // can be 705 ms; a pause up to 30 s), a key or mouse travel ends the show
  // at the virtual moment it comes.
  WritePhoto(photos + "/a.png", 64, 48);
  host.SetCursorPos(10, 10);
  struct {
    const char* Name;
    int32_t Delay; // the frame delay the show starts with
    int32_t Pause; // seconds
    uint32_t At;   // after the start of the show
    bool Mouse;    // mouse travel rather than a key
  } cases[] = {
      // The second frame's wait runs from 705 to 1410 ms.
      {"key in a long frame delay", 705, 1, 1000, false},
      {"mouse travel in a long frame delay", 705, 1, 1000, true},
      // 255 frames of 5 ms, then the pause; 17 ms into a wait step.
      {"key in the pause", 5, 30, 1275 + 10017, false},
      {"mouse travel in the pause", 5, 30, 1275 + 10017, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FrameDelay = c.Delay;
    saver->ImageDelay = c.Pause;
    const uint64_t start = host.Elapsed();
    if (c.Mouse) {
      QPoint p;
      host.GetCursorPos(p);
      host.ScriptCursor(start + c.At, p.X, p.Y + 7); // 64 / 8 = 8: not yet
      host.ScriptCursor(start + c.At, p.X + 9, p.Y);
    } else {
      host.ScriptKey(start + c.At, 'A');
    }
    saver->OnShow(*saver);
    EXPECT_FALSE(saver->Running);
    EXPECT_EQ(host.Elapsed(), start + c.At);
  }
}

// The host's own files, with a moment inside the load of a photo.
class LoadWatchingFiles : public QHostFiles {
public:
  std::function<void()> OnOpen;
  QFileHandle FileOpen(const std::string& name, QFileAccess access) override {
    if (OnOpen && name.find(PathDelim + std::string("big.")) != std::string::npos) OnOpen();
    return QHostFiles::FileOpen(name, access);
  }
};

TEST_F(Show, AStopWhileAPhotoIsDecodedAbandonsTheLoad) {
  // The mouse travels as the second slide's photo is being read: its load
  // ends there, the orange stand-in takes its place, and no frame of the
  // second transition is drawn.
  QJpegPicture jpeg;
  jpeg.Width = 640;
  jpeg.Height = 480;
  jpeg.Pixels = TestCardRgb(640, 480);
  const std::vector<uint8_t> baseline = EncodeJpeg(jpeg);
  jpeg.Progressive = true;
  const std::vector<uint8_t> progressive = EncodeJpeg(jpeg);
  QPngPicture png;
  png.Width = 640;
  png.Height = 480;
  png.Rows = jpeg.Pixels;
  const std::vector<uint8_t> pngBytes = EncodePng(png);
  struct {
    const char* Name;
    const std::vector<uint8_t>* Bytes;
  } cases[] = {{"big.jpg", &baseline}, {"big.jpg", &progressive}, {"big.png", &pngBytes}};
  LoadWatchingFiles files;
  QUseHost useFiles({.Files = &files});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes == &progressive ? "progressive" : c.Name);
    std::filesystem::remove_all(photos);
    std::filesystem::create_directory(photos);
    WriteFile(JoinPath(photos, c.Name), *c.Bytes);
    FrameDelay = 5;
    host.SetCursorPos(10, 10);
    // The second slide's photo is opened once the first slide is done.
    bool moved = false;
    files.OnOpen = [&] {
      if (saver->SlideCount == 1 && !moved) {
        host.SetCursorPos(30, 10);
        moved = true;
      }
    };
    saver->CaptureDesktop();
    const size_t draws = host.left.size();
    saver->OnShow(*saver);
    files.OnOpen = nullptr;
    EXPECT_TRUE(moved);
    EXPECT_EQ(saver->SlideCount, 2);
    // The desktop twice and the first transition; nothing of the second.
    EXPECT_EQ(host.left.size(), draws + 2 + 255);
    const uint8_t* mid = saver->NextPicture.Pixels + (24 * 64 + 32) * 3;
    EXPECT_EQ(mid[0] << 16 | mid[1] << 8 | mid[2], 0x40C0FF) << "the photo was loaded all the same";
    EXPECT_EQ(MonFileCount(), 0);
  }
}

TEST_F(Show, ASlowLibraryStartsAtOnceAndShowsEveryPhotoOncePerRound) {
  // One photo at the top, then a chain of three folders without photos,
  // then two folders of four, on a disk that takes 0.6 s to read a folder:
  // 3.6 s to list them all. After the first slide the round has nothing
  // left, and the show must list on through the empty folders.
  std::vector<uint32_t> blues{10};
  WritePhoto(JoinPath(photos, "first.png"), 64, 48, 10);
  std::string folder = photos;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    folder = JoinPath(folder, name);
    std::filesystem::create_directory(folder);
    for (int p = 0; name[0] >= 'd' && p < 4; ++p) {
      blues.push_back(uint32_t(20 + 10 * blues.size()));
      WritePhoto(JoinPath(folder, "p" + std::to_string(p) + ".png"), 64, 48, uint8_t(blues.back()));
    }
  }
  QHeadlessSlowFolders slow(host, 600);
  QUseHost useSlow({.Files = &slow});
  saver->MirrorEnabled = false;
  // The blue of the photo each transition brings, taken at its first frame.
  std::vector<uint32_t> shown;
  host.workPerDraw = [&](int draw) {
    if (draw > 2 && (draw - 3) % 255 == 0) shown.push_back(saver->NextPicture.Pixels[0]);
    return 0u;
  };
  host.ScriptKey(250000, 'A');
  const uint32_t start = host.TickCount();
  saver->OnShow(*saver);

  EXPECT_EQ(slow.Opened(), 6); // every folder listed, once
  EXPECT_EQ(saver->PhotoList.size(), blues.size());
  ASSERT_GE(saver->SlideCount, int32_t(blues.size()));
  // The first transition came before the listing was done.
  ASSERT_GT(host.Frames().size(), 2u); // the desktop twice, then the frames
  EXPECT_LE(host.Frames()[2].Tick - start, 1000u);
  // Each photo once in the first round.
  shown.resize(blues.size());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, blues);
}

TEST_F(Show, FoldersThatVanishDuringTheShowGiveOrangeAndTheShowGoesOn) {
  // a/ is listed before the first slide; a/b/ and both photos of a/ are gone
  // by the time the show comes to them.
  std::filesystem::create_directories(JoinPath(photos, "a/b"));
  for (const char* name : {"a/p0.png", "a/p1.png", "a/b/q.png"})
    WritePhoto(JoinPath(photos, name), 64, 48, 200);
  QHeadlessSlowFolders slow(host, 600);
  QUseHost useSlow({.Files = &slow});
  std::vector<uint32_t> shown; // the first pixel of each photo the show brought
  host.workPerDraw = [&](int draw) {
    if (draw == 3) {
      std::filesystem::remove_all(JoinPath(photos, "a/b"));
      std::filesystem::remove(JoinPath(photos, "a/p0.png"));
      std::filesystem::remove(JoinPath(photos, "a/p1.png"));
    }
    if (draw > 2 && (draw - 3) % 255 == 0) {
      const uint8_t* p = saver->NextPicture.Pixels;
      shown.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
    return 0u;
  };
  host.ScriptKey(30000, 'A');
  saver->OnShow(*saver);
  EXPECT_EQ(slow.Opened(), 3); // photos/, a/, and the attempt at a/b/
  EXPECT_EQ(saver->PhotoList.size(), 2u);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0] & 0xFF, 200u);
  EXPECT_EQ(shown[1], 0xFFC040u);
  EXPECT_EQ(shown[2], 0xFFC040u);
}

} // namespace
} // namespace lumivale::testing
