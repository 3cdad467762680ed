// Keys that step through the show on the headless screen: the next photo
// now, back to the slides before (on every monitor, the round untouched),
// the pause, and every other key still ending the show.
#include <filesystem>
#include <set>

#include "show_fixture.h"

namespace lumivale::testing {
namespace {

class Steps : public KeyedShowTest {
protected:
  Steps() {
    saver->ImageDelay = 30;
    saver->StepKeys = true;
    host.OnDraw = [this](QWindowId window) {
      lastDraw = host.Elapsed();
      if (window == form) Record();
    };
  }

  void Key(uint64_t at, uint32_t key, intptr_t lParam = 0) {
    host.ScriptMessage(at, {form, WM_KEYDOWN, key, lParam});
  }

  // One transition on the main window as its draws tell: when it started
  // and drew last, its frames, the photo it brought, and whether its last
  // draw showed that photo whole.
  struct QTransition {
    uint64_t Start = 0, End = 0;
    int Frames = 0;
    uint32_t Photo = 0;
    bool EndsWhole = false;
    std::vector<uint8_t> Picture; // as prepared
  };
  void Record() {
    const QRaster& next = saver->NextPicture;
    if (next.Width == 0) return; // the desktop, before the first transition
    const uint32_t photo =
        uint32_t(next.Pixels[2]) << 16 | uint32_t(next.Pixels[1]) << 8 | next.Pixels[0];
    if (transitions.empty() || transitions.back().Photo != photo)
      transitions.push_back({host.Elapsed(), 0, 0, photo, false,
                             std::vector<uint8_t>(next.Pixels, next.Pixels + next.Size)});
    QTransition& t = transitions.back();
    t.End = host.Elapsed();
    ++t.Frames;
    t.EndsWhole = true;
    for (int32_t y = 0; y < 48 && t.EndsWhole; ++y)
      for (int32_t x = 0; x < 64 && t.EndsWhole; ++x)
        t.EndsWhole = host.WindowPixel(form, x, y) == photo;
  }
  std::vector<uint32_t> Photos() const {
    std::vector<uint32_t> p;
    for (const QTransition& t : transitions) p.push_back(t.Photo);
    return p;
  }
  std::vector<uint64_t> Starts() const {
    std::vector<uint64_t> s;
    for (const QTransition& t : transitions) s.push_back(t.Start);
    return s;
  }

  std::vector<QTransition> transitions;
  uint64_t lastDraw = 0; // on any window
};

TEST_F(Steps, NextAndBackStartTheirTransitionAtOnceAndLeaveTheRoundAsItWas) {
  WritePhotos(5);
  // The first transition takes 255 x 5 ms; the calibration then makes a
  // frame 31 ms (7.9 s a transition). The pause is 30 s: every later
  // transition comes from a key.
  Key(2000, VK_RIGHT);  // in the pause: a new photo
  Key(11000, VK_LEFT);  // back to the first
  Key(20000, VK_NEXT);  // forward again: the second, as the show had it
  Key(22000, VK_RIGHT); // during that transition: it ends, a new photo comes
  Key(31000, VK_PRIOR); // back to the second
  host.ScriptKey(40000, 'A');
  saver->OnShow(*saver);

  EXPECT_EQ(host.Elapsed(), 40000u);
  EXPECT_EQ(Starts(), (std::vector<uint64_t>{0, 2000, 11000, 20000, 22000, 31000}));
  const std::vector<uint32_t> p = Photos();
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(std::set<uint32_t>(p.begin(), p.end()).size(), 3u);
  EXPECT_EQ(p, (std::vector<uint32_t>{p[0], p[1], p[0], p[1], p[4], p[1]}));
  for (size_t i = 0; i < transitions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(transitions[i].EndsWhole);
    // The one cut short ends with its photo whole at the moment of the key.
    EXPECT_EQ(transitions[i].Frames, i == 3 ? 65 + 1 : 255);
  }
  EXPECT_EQ(transitions[3].End, 22000u);
  // The cut transition left the frame delay alone; a calibration of its 65
  // frames in two seconds would have made it 124.
  EXPECT_EQ(FrameDelay, 31);
  // Three photos taken from the round, each counted once.
  EXPECT_EQ(saver->SlideCount, 3);
  EXPECT_EQ(saver->PhotoPicker->Remaining, 5 - 3);
}

TEST_F(Steps, ASlideBroughtBackIsPreparedAsItWasShownTurnedOrNot) {
  // Two photos whose corners differ: once both have been shown, each may
  // come mirrored; going back brings each slide as it came.
  WritePhoto(JoinPath(photos, "a.png"), 64, 48, 10);
  WritePhoto(JoinPath(photos, "b.png"), 64, 48, 200);
  uint64_t at = 2000;
  for (int i = 0; i < 5; ++i, at += 9000) Key(at, VK_RIGHT);
  for (int i = 0; i < 4; ++i, at += 9000) Key(at, VK_LEFT);
  host.ScriptKey(at, 'A');
  saver->OnShow(*saver);
  ASSERT_EQ(transitions.size(), 10u);
  // Slides 2 to 5 brought photos of the second round, and some came mirrored.
  const auto& first = transitions[0].Picture;
  const auto& second = transitions[1].Picture;
  int mirrored = 0;
  for (int i = 2; i <= 5; ++i)
    mirrored += transitions[size_t(i)].Picture != first && transitions[size_t(i)].Picture != second;
  EXPECT_GT(mirrored, 0);
  for (int back = 1; back <= 4; ++back) {
    SCOPED_TRACE(back);
    EXPECT_EQ(transitions[size_t(5 + back)].Picture, transitions[size_t(5 - back)].Picture);
  }
}

TEST_F(Steps, TheSpaceBarPausesAndResumesAndRepeatsDoNothing) {
  WritePhotos(5);
  saver->ImageDelay = 1;
  host.ScriptKey(1500, VK_SPACE);  // in the pause after the first transition
  Key(5000, VK_RIGHT, KeyWasDown); // a key held down: neither a step nor a stop
  Key(6000, VK_SPACE, KeyWasDown); // nor a resume
  Key(10000, VK_RIGHT);            // paused: the next photo all the same
  Key(30000, VK_SPACE);            // resumed: a pause of a second, then on
  Key(35000, VK_SPACE);            // paused during a transition, which finishes
  host.ScriptMessage(40000, {form, WM_KEYUP, VK_RIGHT, 0}); // heard by no one
  host.ScriptKey(60000, 'A');
  saver->OnShow(*saver);

  EXPECT_EQ(host.Elapsed(), 60000u);
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_EQ(transitions[0].Start, 0u);
  EXPECT_EQ(transitions[1].Start, 10000u);
  EXPECT_GT(transitions[2].Start, 31000u);
  EXPECT_LE(transitions[2].Start, 31050u);
  for (const QTransition& t : transitions) {
    EXPECT_EQ(t.Frames, 255);
    EXPECT_TRUE(t.EndsWhole);
  }
  // Nothing after the last one: the show stayed paused.
  EXPECT_EQ(lastDraw, transitions[2].End);
  EXPECT_TRUE(saver->Paused);
}

TEST_F(Steps, EveryOtherKeyAndMouseTravelEndTheShowAndWithoutTheOptionEveryKeyDoes) {
  WritePhotos(3);
  struct {
    const char* Name;
    bool StepKeys;
    uint32_t Key; // 0: mouse travel
    bool Ends;    // at 2000, in the pause after the first transition
  } cases[] = {
      {"another key", true, 'A', true},
      {"an arrow that does not step", true, VK_UP, true},
      {"mouse travel", true, 0, true},
      {"back with nothing before", true, VK_LEFT, false},
      {"the right arrow without the option", false, VK_RIGHT, true},
      {"the space bar without the option", false, VK_SPACE, true},
  };
  host.SetCursorPos(10, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    saver->StepKeys = c.StepKeys;
    FrameDelay = 5;
    transitions.clear();
    RasterFree(saver->NextPicture); // that of the show before
    const uint64_t start = host.Elapsed();
    if (c.Key)
      Key(start + 2000, c.Key);
    else
      host.ScriptCursor(start + 2000, 10 + 9, 10); // 64 / 8 = 8: just past the threshold
    if (!c.Ends) host.ScriptKey(start + 5000, 'A');
    saver->OnShow(*saver);
    EXPECT_EQ(host.Elapsed(), start + (c.Ends ? 2000 : 5000));
    EXPECT_EQ(transitions.size(), 1u);
    host.SetCursorPos(10, 10);
  }
}

TEST_F(Steps, BackBringsBackWhatEveryMonitorShowed) {
  host.SetMonitors({Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32)});
  WritePhotos(5);
  Key(2000, VK_RIGHT);
  Key(11000, VK_LEFT);
  host.ScriptKey(20000, 'A');
  // The middle of both monitors in the pause after each slide.
  std::vector<std::pair<uint32_t, uint32_t>> shown;
  size_t sampled = 0;
  const uint64_t at[] = {1900, 10900, 19900};
  host.OnSleep = [&] {
    if (sampled >= 3 || host.Elapsed() < at[sampled]) return;
    ++sampled;
    QWindowId right = 0;
    for (QWindowId w : host.Windows())
      if (w != form && host.IsFullScreen(w)) right = w;
    shown.push_back({host.WindowPixel(form, 32, 24), host.WindowPixel(right, 20, 16)});
  };
  saver->OnShow(*saver);
  ASSERT_EQ(shown.size(), 3u);
  // Four photos of their own, then the first two again on their monitors.
  EXPECT_EQ(
      std::set<uint32_t>({shown[0].first, shown[0].second, shown[1].first, shown[1].second}).size(),
      4u);
  EXPECT_EQ(shown[2], shown[0]);
  EXPECT_EQ(saver->PhotoPicker->Remaining, 5 - 4);
}

TEST_F(Steps, BackFindsItsPhotoAfterTheCatalogueGrewBeforeIt) {
  // On a slow disk the show starts from the top folder's one photo; the
  // photos of a/, found after the first slide, sort before it and move it
  // to the end of the catalogue.
  WriteSolidPhoto(JoinPath(photos, "z.png"), Colours[0]);
  std::filesystem::create_directory(JoinPath(photos, "a"));
  for (int i = 1; i < 5; ++i)
    WriteSolidPhoto(JoinPath(photos, "a/p" + std::to_string(i) + ".png"), Colours[i]);
  QHeadlessSlowFolders slow(host, 600);
  QUseHost useSlow({.Files = &slow});
  Key(4000, VK_RIGHT);
  Key(14000, VK_LEFT);
  host.ScriptKey(24000, 'A');
  saver->OnShow(*saver);
  EXPECT_EQ(saver->PhotoList.size(), 5u);
  const std::vector<uint32_t> p = Photos();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], Colours[0]);
  EXPECT_NE(p[1], Colours[0]);
  EXPECT_EQ(p[2], Colours[0]);
}

} // namespace
} // namespace lumivale::testing
