// The show that turns black after some minutes of photos, on the virtual
// clock of the headless screen: black once on every monitor, then no more
// frames and only long waits until the show is stopped.
#include <filesystem>

#include "show_fixture.h"

namespace lumivale::testing {
namespace {

class Black : public KeyedShowTest {
protected:
  Black() {
    WritePhotos(3);
    saver->BlackAfter = 1;
    host.OnDraw = [this](QWindowId window) { draws.push_back({window, host.Elapsed()}); };
  }
  bool WholeWindowIs(QWindowId window, int32_t width, int32_t height, uint32_t rgb) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (host.WindowPixel(window, x, y) != rgb) return false;
    return true;
  }

  struct QDraw {
    QWindowId Window;
    uint64_t At;
  };
  std::vector<QDraw> draws;
};

TEST_F(Black, AfterTheMinutesOfPhotosEveryMonitorIsBlackAndTheShowOnlyWaits) {
  // With a pause of 6 s the minute is up in a pause; with a pause of 1 s
  // during a transition, which finishes first.
  host.SetMonitors({Monitor(0, 0, 64, 48), Monitor(64, 0, 40, 32)});
  for (const int32_t pause : {6, 1}) {
    SCOPED_TRACE(pause);
    saver->ImageDelay = pause;
    FrameDelay = 5;
    draws.clear();
    host.Sleeps.clear();
    const uint64_t start = host.Elapsed();
    host.ScriptKey(start + 600000, 'A'); // ten minutes in
    saver->OnShow(*saver);
    EXPECT_EQ(host.Elapsed(), start + 600000);
    EXPECT_TRUE(saver->Black);

    // The last draw of each window is the black one.
    ASSERT_GE(draws.size(), 2u);
    const QDraw primary = draws[draws.size() - 2], other = draws.back();
    EXPECT_EQ(primary.Window, form);
    EXPECT_NE(other.Window, form);
    EXPECT_EQ(primary.At, other.At);
    // Before it, the last transition: all its 255 frames on the primary,
    // one after the other (31 ms apart).
    int frames = 0;
    uint64_t first = primary.At, last = 0;
    for (auto d = draws.rbegin() + 2; d != draws.rend(); ++d) {
      if (d->Window != form) continue;
      if (last != 0 && first - d->At > 100) break;
      last = last ? last : d->At;
      first = d->At;
      ++frames;
    }
    EXPECT_EQ(frames, 255);
    if (pause == 6) {
      // The minute was up in the pause: black within one of its steps.
      EXPECT_LT(last, start + 60000);
      EXPECT_GE(primary.At, start + 60000);
      EXPECT_LT(primary.At, start + 60050);
    } else {
      // During a transition: black as soon as it was over.
      EXPECT_LT(first, start + 60000);
      EXPECT_GT(last, start + 60000);
      EXPECT_LE(primary.At, last + 100);
    }
    EXPECT_TRUE(WholeWindowIs(form, 64, 48, 0));
    EXPECT_TRUE(WholeWindowIs(other.Window, 40, 32, 0));
    // Its pictures are gone: nothing left to draw from.
    EXPECT_EQ(saver->CurrentPicture.Width, 0);
    EXPECT_EQ(saver->NextPicture.Width, 0);

    // Every wait after it is long; only the one the key ended was cut.
    size_t after = 0;
    for (const auto& s : host.Sleeps)
      if (s.At >= primary.At) {
        ++after;
        EXPECT_TRUE(s.Ms >= 1000 || s.At + s.Ms == start + 600000) << s.At << " " << s.Ms;
      }
    EXPECT_GE(after, 9u);
    EXPECT_LE(after, 540000u / 1000u);
  }
}

TEST_F(Black, ABlackShowEndsOnEveryStopTheMomentItComes) {
  // A key (a stepping one too: black, the show only waits to end), mouse
  // travel and a close request.
  saver->ImageDelay = 6;
  saver->StepKeys = true;
  host.SetCursorPos(10, 10);
  struct {
    const char* Name;
    uint32_t Key; // 0: mouse travel; 1: a close request
  } cases[] = {{"a key", 'A'}, {"the right arrow", VK_RIGHT}, {"mouse travel", 0}, {"close", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FrameDelay = 5;
    const uint64_t at = host.Elapsed() + 90000 + 1234;
    if (c.Key == 0)
      host.ScriptCursor(at, 10 + 9, 10);
    else if (c.Key == 1)
      host.ScriptClose(at, form);
    else
      host.ScriptMessage(at, {form, WM_KEYDOWN, c.Key, 0});
    saver->OnShow(*saver);
    EXPECT_TRUE(saver->Black);
    EXPECT_EQ(host.Elapsed(), at);
    host.SetCursorPos(10, 10);
  }
}

TEST_F(Black, WithoutTheOptionTheShowGoesOnWithItsPhotos) {
  saver->BlackAfter = 0;
  saver->ImageDelay = 6;
  host.ScriptKey(600000, 'A');
  saver->OnShow(*saver);
  EXPECT_FALSE(saver->Black);
  // A slide about every 14 s, for ten minutes.
  EXPECT_GE(saver->SlideCount, 40);
  EXPECT_GT(draws.back().At, 590000u);
}

} // namespace
} // namespace lumivale::testing
