// The show on several monitors of the headless screen: a window over each,
// each monitor's pictures fitted to its own shape, the one picker's rounds
// across them, the three modes, one frame loop for all dissolves, and the
// stops and monitor changes heard on every window.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "show_fixture.h"

namespace lumivale::testing {
namespace {

bool IsNoise(uint32_t rgb) {
  return (rgb & 0xF0F0F0) == 0; // every channel below 16
}

class Monitors : public KeyedShowTest {
protected:
  // The primary, 64 x 48; a 5:4 monitor right of it; a portrait one left
  // of it, at negative coordinates.
  const QRect Primary = Bounds(0, 0, 64, 48);
  const QRect Right = Bounds(64, 0, 40, 32);
  const QRect Left = Bounds(-24, 0, 24, 40);

  Monitors() {
    host.SetMonitors({Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32), Monitor(-24, 0, 24, 40)});
    saver->ImageDelay = 1;
    saver->MirrorEnabled = false;
  }

  // The window covering Monitor while the show runs (0 when none).
  QWindowId WindowOn(const QRect& monitor) {
    for (QWindowId w : host.Windows()) {
      QRect r;
      if (host.IsFullScreen(w) && host.GetWindowRect(w, r) && r == monitor) return w;
    }
    return 0;
  }
  // What each monitor shows down its middle column, in the pause after each
  // of the first Slides slides; the show is stopped after them.
  using QColumn = std::vector<uint32_t>;
  std::vector<std::vector<QColumn>> ShownAfterEachSlide(const std::vector<QRect>& monitors,
                                                        int slides) {
    std::vector<std::vector<QColumn>> shown;
    host.OnSleep = [&] {
      if (saver->SlideCount <= int32_t(shown.size())) return;
      std::vector<QColumn> now;
      for (const QRect& m : monitors) {
        QColumn column;
        for (int32_t y = 0; y < RectHeight(m); ++y)
          column.push_back(host.WindowPixel(WindowOn(m), RectWidth(m) / 2, y));
        now.push_back(column);
      }
      shown.push_back(now);
      if (int32_t(shown.size()) == slides) saver->StopShow();
    };
    saver->OnShow(*saver);
    host.OnSleep = nullptr;
    return shown;
  }
  static uint32_t Middle(const QColumn& column) { return column[column.size() / 2]; }

};

TEST_F(Monitors, EveryMonitorStartsFromItsPieceOfTheDesktopAndIsCoveredWhileTheShowRuns) {
  WritePhotos(3);
  saver->CaptureDesktop();
  // The desktop spans -24..104 x 0..48. A few frames into the first
  // dissolve, whose stripes keep the left edge of every picture old, each
  // monitor's left column still shows its piece.
  const std::vector<QRect> monitors{Primary, Right, Left};
  std::vector<std::vector<uint32_t>> edges;
  int frames = 0;
  host.OnDraw = [&](QWindowId w) {
    if (w != form || ++frames != 6) return;
    for (const QRect& m : monitors) {
      const QWindowId on = WindowOn(m);
      EXPECT_NE(on, 0u);
      EXPECT_EQ(on == form, m == Primary);
      edges.push_back({});
      for (int32_t y = 0; y < RectHeight(m); ++y)
        edges.back().push_back(host.WindowPixel(on, 0, y));
    }
    saver->StopShow();
  };
  saver->OnShow(*saver);
  ASSERT_EQ(edges.size(), 3u);
  for (size_t i = 0; i < monitors.size(); ++i) {
    const QRect& m = monitors[i];
    SCOPED_TRACE(m.Left);
    for (int32_t y = 0; y < RectHeight(m); ++y)
      ASSERT_EQ(edges[i][size_t(y)], QHeadlessHost::DesktopPixel(m.Left + 24, m.Top + y, 128, 48))
          << "row " << y;
  }
  // Once the show is over only the main window is left.
  EXPECT_EQ(host.Windows(), std::vector<QWindowId>{form});
}

TEST_F(Monitors, EachMonitorGetsAPhotoOfItsOwnFittedToItsShape) {
  WritePhotos(3);
  const auto shown = ShownAfterEachSlide({Primary, Right, Left}, 1);
  ASSERT_EQ(shown.size(), 1u);
  // Three photos, three monitors: one round, each photo once.
  std::set<uint32_t> colours;
  for (const QColumn& c : shown[0]) colours.insert(Middle(c));
  EXPECT_EQ(colours, std::set<uint32_t>(Colours, Colours + 3));
  // The 4:3 photos stay 4:3: the primary is covered whole, the 5:4 monitor
  // gets a row of noise above and below (40 x 30 of 40 x 32), the portrait
  // one broad bands (24 x 17 of 24 x 40).
  struct {
    size_t Monitor;
    int32_t Top, Rows; // of the photo
  } fits[] = {{0, 0, 48}, {1, 1, 30}, {2, 11, 17}};
  for (const auto& f : fits) {
    SCOPED_TRACE(f.Monitor);
    const QColumn& c = shown[0][f.Monitor];
    for (int32_t y = 0; y < int32_t(c.size()); ++y) {
      const bool photo = y >= f.Top && y < f.Top + f.Rows;
      EXPECT_EQ(IsNoise(c[size_t(y)]), !photo) << "row " << y;
      if (photo) {
        EXPECT_EQ(c[size_t(y)], Middle(c)) << "row " << y;
      }
    }
  }
}

TEST_F(Monitors, AMonitorOverlappingAnotherIsLeftToTheWindowThere) {
  // A display mirroring the primary at a smaller size, listed after it,
  // and one overlapping the right monitor: neither gets a window.
  host.SetMonitors({Monitor(0, 0, 64, 48), Monitor(0, 0, 32, 24), Monitor(64, 0, 40, 32),
                    Monitor(80, 16, 24, 32)});
  WritePhotos(3);
  std::set<QWindowId> covering;
  QWindowId right = 0;
  host.OnSleep = [&] {
    for (QWindowId w : host.Windows())
      if (host.IsFullScreen(w)) covering.insert(w);
    right = WindowOn(Right);
    saver->StopShow();
  };
  saver->OnShow(*saver);
  EXPECT_NE(right, 0u);
  EXPECT_EQ(covering, (std::set<QWindowId>{form, right}));
}

TEST_F(Monitors, ThePickersRoundsRunAcrossTheMonitors) {
  // Five photos on two monitors: ten pictures in five slides are two
  // rounds, each of which shows every photo once, and no photo follows
  // itself, not even across the start of a round.
  host.SetMonitors({Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32)});
  WritePhotos(5);
  const auto shown = ShownAfterEachSlide({Primary, Right}, 5);
  ASSERT_EQ(shown.size(), 5u);
  std::vector<uint32_t> order; // in the order the picker gave them
  for (const auto& slide : shown)
    for (const QColumn& c : slide) order.push_back(Middle(c));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(std::set<uint32_t>(order.begin() + 5 * round, order.begin() + 5 * round + 5),
              std::set<uint32_t>(Colours, Colours + 5));
  }
  for (size_t i = 1; i < order.size(); ++i) EXPECT_NE(order[i], order[i - 1]);
}

TEST_F(Monitors, TheSamePhotoOnEveryMonitorAndTheOrangeStandInFillsEach) {
  saver->MonitorMode = mmSame;
  WritePhotos(3);
  const auto shown = ShownAfterEachSlide({Primary, Right, Left}, 3);
  ASSERT_EQ(shown.size(), 3u);
  std::set<uint32_t> colours;
  for (const auto& slide : shown) {
    EXPECT_EQ(Middle(slide[1]), Middle(slide[0]));
    EXPECT_EQ(Middle(slide[2]), Middle(slide[0]));
    // Fitted to each monitor's shape all the same.
    EXPECT_TRUE(IsNoise(slide[2][0]));
    colours.insert(Middle(slide[0]));
  }
  EXPECT_EQ(colours, std::set<uint32_t>(Colours, Colours + 3)); // one photo a slide

  // A photo that cannot be read gives every monitor a plain orange screen.
  std::filesystem::remove_all(photos);
  std::filesystem::create_directory(photos);
  std::ofstream(JoinPath(photos, "broken.png")) << "not a picture";
  FrameDelay = 5;
  const auto orange = ShownAfterEachSlide({Primary, Right, Left}, 1);
  ASSERT_EQ(orange.size(), 1u);
  for (const QColumn& c : orange[0])
    EXPECT_EQ(std::set<uint32_t>(c.begin(), c.end()), std::set<uint32_t>{0xFFC040});
}

// What one show draws on the main window, and how long it takes.
struct QShowRecord {
  std::vector<QFrameRecord> MainFrames;
  uint64_t Elapsed = 0;
  int32_t FrameDelay = 0;
  bool operator==(const QShowRecord&) const = default;
};

TEST_F(Monitors, PrimaryOnlyIsTheOneMonitorShowWithTheOthersBlack) {
  // The same show, to the frame and the millisecond, on one monitor and in
  // the primary-only mode with two more beside it.
  WritePhotos(4);
  auto record = [&](WatchingHost& on) {
    QShowRecord r;
    for (const QFrameRecord& f : on.Frames())
      if (f.Window == form) r.MainFrames.push_back(f);
    r.Elapsed = on.Elapsed();
    r.FrameDelay = FrameDelay;
    return r;
  };
  saver->MonitorMode = mmPrimary;
  std::map<QWindowId, int> draws;
  std::vector<uint32_t> others;
  host.OnDraw = [&](QWindowId w) { ++draws[w]; };
  host.OnSleep = [&] {
    if (saver->SlideCount < 3 || !others.empty()) return;
    for (const QRect& m : {Right, Left})
      for (int32_t y = 0; y < RectHeight(m); ++y)
        for (int32_t x = 0; x < RectWidth(m); ++x)
          others.push_back(host.WindowPixel(WindowOn(m), x, y));
    saver->StopShow();
  };
  saver->CaptureDesktop();
  EXPECT_TRUE(saver->OtherMonitors.empty()); // nothing captured for them
  // Both shows start from noise: the desktop pictures of the two hosts differ.
  RasterFree(saver->CurrentPicture);
  saver->OnShow(*saver);
  const QShowRecord threeMonitors = record(host);
  EXPECT_EQ(std::set<uint32_t>(others.begin(), others.end()), std::set<uint32_t>{0});
  // Each of the others was drawn when it was covered and when it was first
  // painted, and never again.
  EXPECT_EQ(draws.size(), 3u);
  for (const auto& [w, n] : draws)
    if (w != form) {
      EXPECT_EQ(n, 2);
    }

  // The same program on a one-monitor host made at the same moment.
  saver.reset();
  FrameDelay = 5;
  WatchingHost single(64, 48);
  QUseHost useSingle(single);
  single.RegisterWindowClass("TfrmMain", [&](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return DefWindowProc(w, m, wp, lp);
  });
  ASSERT_EQ(single.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0), form);
  saver = std::make_unique<QPhotoSaver>(form);
  saver->SetPhotoFolder(photos);
  saver->ImageDelay = 1;
  saver->HueRotationEnabled = false;
  saver->MirrorEnabled = false;
  single.OnSleep = [&] {
    if (saver->SlideCount >= 3 && single.Elapsed() >= threeMonitors.Elapsed) saver->StopShow();
  };
  saver->OnShow(*saver);
  const QShowRecord oneMonitor = record(single);
  ASSERT_GT(oneMonitor.MainFrames.size(), 3u * 255u);
  EXPECT_TRUE(oneMonitor == threeMonitors);
  saver.reset();
}

TEST_F(Monitors, OneFrameLoopDrawsEveryMonitorAndTheCalibrationCountsItAll) {
  // 4 ms of work for every draw: 8 ms a frame on two monitors. 255 frames
  // at a delay of 5 take 3315 ms; the work of 2040 ms leaves
  // (8000 - 2040) / 255 = 23.4 ms to sleep per frame.
  host.SetMonitors({Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32)});
  WritePhotos(2);
  host.WorkPerDraw = 4;
  std::map<QWindowId, std::vector<uint32_t>> ticks; // of the dissolve's frames
  host.OnDraw = [&](QWindowId w) {
    if (saver->Running && saver->SlideCount == 0) ticks[w].push_back(host.TickCount());
  };
  host.OnSleep = [&] {
    if (saver->SlideCount == 1) saver->StopShow();
  };
  saver->OnShow(*saver);
  EXPECT_EQ(FrameDelay, 23);
  ASSERT_EQ(ticks.size(), 2u);
  const std::vector<uint32_t>& primary = ticks[form];
  const std::vector<uint32_t>& other = std::next(ticks.begin())->first == form
                                           ? ticks.begin()->second
                                           : std::next(ticks.begin())->second;
  // The fitted desktop first, then the 255 frames, each drawn on both
  // monitors before the frame's sleep.
  ASSERT_EQ(primary.size(), 1u + 255u);
  ASSERT_EQ(other.size(), 1u + 255u);
  for (size_t k = 1; k < primary.size(); ++k) {
    EXPECT_EQ(other[k], primary[k] + 4) << "frame " << k;
    if (k > 1) {
      EXPECT_EQ(primary[k] - primary[k - 1], 5u + 8u) << "frame " << k;
    }
  }
}

TEST_F(Monitors, AMonitorComingOrGoingEndsTheShowAndAChangeOfNothingDoesNot) {
  WritePhotos(3);
  struct {
    const char* Name;
    std::vector<QMonitorInfo> After;
    bool Ends;
  } cases[] = {
      {"one unplugged", {Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32)}, true},
      {"one plugged in",
       {Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32), Monitor(-24, 0, 24, 40),
        Monitor(0, 48, 64, 48)},
       true},
      {"one moved", {Monitor(0, 0, 64, 48), Monitor(64, 8, 40, 32), Monitor(-24, 0, 24, 40)}, true},
      {"the same set",
       {Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32), Monitor(-24, 0, 24, 40)},
       false},
  };
  const std::vector<QMonitorInfo> before = host.Monitors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    host.SetMonitors(before);
    FrameDelay = 5;
    // Half-way through the first transition.
    uint64_t changedAt = 0;
    host.OnDraw = [&](QWindowId w) {
      if (w == form && saver->Running && changedAt == 0 && host.Frames().size() > 130) {
        changedAt = host.Elapsed();
        host.SetMonitors(c.After);
      }
    };
    host.OnSleep = [&] {
      if (saver->SlideCount == 2) saver->StopShow();
    };
    saver->OnShow(*saver);
    ASSERT_NE(changedAt, 0u);
    EXPECT_EQ(saver->SlideCount, c.Ends ? 1 : 2);
    if (c.Ends) {
      EXPECT_LE(host.Elapsed(), changedAt + 5);
    }
    EXPECT_EQ(host.Windows(), std::vector<QWindowId>{form});
  }
}

TEST_F(Monitors, KeysMouseTravelAndCloseRequestsOnAnyMonitorStopTheShowAtOnce) {
  // Input on the monitor right of the primary, 17 ms into a pause step.
  WritePhotos(3);
  saver->ImageDelay = 30;
  const uint64_t at = 1275 + 2017;
  struct {
    const char* Name;
    std::function<void(QWindowId right, uint64_t when)> Script;
  } cases[] = {
      {"key", [&](QWindowId right, uint64_t when) { host.ScriptKey(when, 'A', right); }},
      {"close request", [&](QWindowId right, uint64_t when) { host.ScriptClose(when, right); }},
      // The cursor on that monitor: an eighth of the primary's width (8) is
      // not enough, one pixel more is.
      {"mouse travel",
       [&](QWindowId, uint64_t when) {
         host.ScriptCursor(when - 500, 80, 10 + 8);
         host.ScriptCursor(when, 80 + 9, 10);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FrameDelay = 5;
    const uint64_t start = host.Elapsed();
    bool scripted = false;
    host.OnSleep = [&] {
      if (!scripted) c.Script(WindowOn(Right), start + at);
      scripted = true;
      if (saver->SlideCount > 1) saver->StopShow(); // the input was lost
    };
    host.SetCursorPos(80, 10);
    saver->OnShow(*saver);
    EXPECT_EQ(saver->SlideCount, 1);
    EXPECT_EQ(host.Elapsed(), start + at) << "the stop waited";
    EXPECT_EQ(host.Windows(), std::vector<QWindowId>{form});
  }
}

TEST_F(Monitors, AMonitorsWindowDestroyedFromOutsideEndsTheShowCleanly) {
  WritePhotos(3);
  uint64_t destroyedAt = 0;
  host.OnDraw = [&](QWindowId w) {
    // Half-way through the second transition.
    if (w == form && saver->SlideCount == 1 && destroyedAt == 0 && host.Frames().size() > 700) {
      destroyedAt = host.Elapsed();
      host.DestroyWindow(WindowOn(Right));
    }
  };
  host.OnSleep = [&] {
    if (saver->SlideCount > 3) saver->StopShow(); // the loss went unnoticed
  };
  saver->OnShow(*saver);
  ASSERT_NE(destroyedAt, 0u);
  EXPECT_EQ(saver->SlideCount, 2); // the interrupted second slide
  EXPECT_LE(host.Elapsed(), destroyedAt + 5);
  EXPECT_EQ(host.Windows(), std::vector<QWindowId>{form});
}

} // namespace
} // namespace lumivale::testing
