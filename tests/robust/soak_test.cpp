// A long show over a hostile folder on the headless backend: hundreds of
// slides, every kind of bad file, files changing under the show. The show
// must keep running, and memory, tracked blocks and open files must stay
// flat from slide to slide.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "hostile.h"
#include "platform/desktop/headless/headless.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "slideshow/photosaver.h"
#include "support/fixtures.h"

namespace lumivale::testing {
namespace {

// The headless host, but its draws go into one fixed buffer instead of the
// frame log, which would grow with every frame and hide the show's own
// memory; and each Sleep lets the test look in at slide boundaries.
class SoakHost : public QHeadlessHost {
public:
  SoakHost(int32_t w, int32_t h) : QHeadlessHost(w, h), Buffer(size_t(w) * h * 4) {}
  int32_t DrawToWindow(QWindowId, const QDibDraw& draw, const QDrawChanges*) override {
    QPixelTarget t{Buffer.data(), ScreenW(), ScreenH(), ScreenW() * 4};
    DibRender(draw, t);
    ++Draws;
    return RectHeight(draw.Source);
  }
  void Sleep(uint32_t ms) override {
    QHeadlessHost::Sleep(ms);
    if (OnSleep) OnSleep();
  }
  int32_t ScreenW() { return PrimaryMonitorRect().Right; }
  int32_t ScreenH() { return PrimaryMonitorRect().Bottom; }
  std::vector<uint8_t> Buffer;
  int64_t Draws = 0;
  std::function<void()> OnSleep;
};

struct QSample {
  int32_t Blocks, Files;
  uint64_t Heap, Resident;
  bool Orange;
};

class Soak : public ::testing::Test {
protected:
  // A small screen: the number of slides and files is what counts here.
  Soak() : host(64, 48), use(host) {
    host.RegisterWindowClass("TfrmMain", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return DefWindowProc(w, m, wp, lp);
    });
    form = host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0);
    photos = dir.Path("photos");
    transitions = dir.Path("transitions");
    ::mkdir(photos.c_str(), 0755);
    ::mkdir(transitions.c_str(), 0755);
    FrameDelay = 5;
  }
  std::unique_ptr<QPhotoSaver> MakeSaver() {
    auto saver = std::make_unique<QPhotoSaver>(form);
    saver->SetPhotoFolder(photos);
    saver->SetTransitionFolder(transitions);
    saver->ImageDelay = 1;
    // As the program's start-up sets it: a turned hue would make an orange
    // stand-in look like a photo.
    saver->HueRotationEnabled = false;
    return saver;
  }
  // Runs a show that calls AtSlide at each slide boundary (in the pause
  // after a slide) and stops it after Slides slides; returns the samples.
  std::vector<QSample> RunShow(QPhotoSaver& saver, int32_t slides,
                               const std::function<void(int32_t)>& atSlide) {
    // Room for every sample up front, so that the test's own bookkeeping
    // does not show up in the heap figures.
    std::vector<QSample> samples;
    samples.reserve(size_t(slides) + 1);
    int32_t seen = 0;
    host.OnSleep = [&] {
      if (saver.SlideCount == seen) return;
      seen = saver.SlideCount;
      // The show is alive: between slides, with no stop asked for.
      EXPECT_TRUE(saver.Running);
      EXPECT_FALSE(saver.StopRequested);
      const QRaster& p = saver.CurrentPicture;
      const uint8_t* mid = p.Pixels + (size_t(p.Height / 2) * p.Width + p.Width / 2) * 3;
      samples.push_back({MemBlockCount(), MonFileCount(), HeapInUse(), ResidentBytes(),
                         mid[0] == 0x40 && mid[1] == 0xC0 && mid[2] == 0xFF});
      if (seen >= slides)
        saver.StopShow();
      else
        atSlide(seen);
    };
    saver.OnShow(saver);
    host.OnSleep = nullptr;
    return samples;
  }

  SoakHost host;
  QUseHost use;
  QScratchDir dir;
  QWindowId form = 0;
  std::string photos, transitions;
};

// The pictures the saver holds (and the marks of its two pickers) are the
// only tracked blocks a finished show may leave.
void ExpectOnlyThePicturesRemain(QPhotoSaver& saver, int32_t before) {
  std::vector<void**> held = {reinterpret_cast<void**>(&saver.CurrentPicture.Pixels),
                              reinterpret_cast<void**>(&saver.NextPicture.Pixels)};
  for (QPicker* p : {saver.PhotoPicker.get(), saver.TransitionPicker.get()})
    if (p) held.push_back(reinterpret_cast<void**>(&p->Marks.Words));
  for (int32_t i = before; i < MemBlockCount(); ++i)
    EXPECT_NE(std::find(held.begin(), held.end(), MemBlockAt(i).Owner), held.end())
        << "left over: " << MemBlockAt(i).Description;
  EXPECT_EQ(MonFileCount(), 0);
}

TEST_F(Soak, HundredsOfSlidesOverAHostileFolderKeepTheShowRunningAndMemoryFlat) {
  QHostileFolder folder(photos);
  QHostileFolder masks(transitions); // the same mix as transition pictures
  const int32_t slides = 600;
  const int32_t blocksBefore = MemBlockCount();
  auto saver = MakeSaver();
  saver->CaptureDesktop();
  std::vector<QSample> s = RunShow(*saver, slides, [&](int32_t slide) {
    // Every third slide something changes between the catalogue and a load.
    if (slide % 3 == 0) folder.Mutate(slide / 3);
    if (slide % 7 == 0) masks.Mutate(slide / 7);
  });
  ASSERT_EQ(int32_t(s.size()), slides);
  EXPECT_EQ(saver->SlideCount, slides);
  EXPECT_FALSE(saver->Running);

  // Orange stand-ins came, and so did real photos.
  const auto oranges = std::count_if(s.begin(), s.end(), [](const QSample& x) { return x.Orange; });
  EXPECT_GT(oranges, slides / 10);
  EXPECT_LT(oranges, slides);

  // Flat from slide to slide: no tracked block or open file accumulates, and
  // the heap of the second half is no larger than that of the first.
  for (const QSample& x : s) EXPECT_EQ(x.Files, 0);
  auto maxBlocks = [&](size_t a, size_t b) {
    return std::max_element(s.begin() + long(a), s.begin() + long(b),
                            [](auto& p, auto& q) { return p.Blocks < q.Blocks; })
        ->Blocks;
  };
  EXPECT_LE(maxBlocks(size_t(slides) / 2, size_t(slides)), maxBlocks(5, size_t(slides) / 2));
  auto minHeap = [&](size_t a, size_t b) {
    uint64_t m = UINT64_MAX;
    for (size_t i = a; i < b; ++i) m = std::min(m, s[i].Heap);
    return m;
  };
  // The lowest heap level of the last 60 slides against that of slides
  // 40-100 (the pictures differ in size from slide to slide, so single
  // samples differ): a leak of even a few bytes per slide shows.
  EXPECT_LE(minHeap(size_t(slides) - 60, size_t(slides)), minHeap(40, 100))
      << "heap grows from slide to slide";
  EXPECT_LE(s.back().Resident, s[40].Resident + (16u << 20)) << "resident memory grows";

  ExpectOnlyThePicturesRemain(*saver, blocksBefore);
  saver.reset();
  EXPECT_EQ(MemBlockCount(), blocksBefore);
  std::printf("soak: %d slides, %ld orange stand-ins, %d + %d folder changes, %ld draws, "
              "%zu entries per folder, heap %llu -> %llu bytes, resident %llu -> %llu KB\n",
              slides, long(oranges), folder.Mutations(), masks.Mutations(), long(host.Draws),
              folder.EntryCount(), (unsigned long long)s[40].Heap,
              (unsigned long long)s.back().Heap, (unsigned long long)(s[40].Resident >> 10),
              (unsigned long long)(s.back().Resident >> 10));
}

TEST_F(Soak, APhotoFolderThatGoesAwayDuringTheShowGivesOrangeSlidesAndTheShowGoesOn) {
  // Root reads any folder whatever its permissions, so the folder is
  // renamed away and later removed instead of being made unreadable.
  QHostileFolder folder(photos);
  const std::string gone = photos + ".gone";
  const int32_t blocksBefore = MemBlockCount();
  auto saver = MakeSaver();
  std::vector<QSample> s = RunShow(*saver, 60, [&](int32_t slide) {
    if (slide == 10) ::rename(photos.c_str(), gone.c_str());
    if (slide == 30) std::filesystem::remove_all(gone);
    if (slide == 45) {
      ::mkdir(photos.c_str(), 0755);
      QHostileFolder again(photos);
    }
  });
  ASSERT_EQ(s.size(), 60u);
  for (size_t i = 11; i < 45; ++i) EXPECT_TRUE(s[i].Orange) << "slide " << i + 1;
  EXPECT_TRUE(std::any_of(s.begin() + 46, s.end(), [](const QSample& x) { return !x.Orange; }))
      << "the photos came back";
  for (const QSample& x : s) EXPECT_EQ(x.Files, 0);
  ExpectOnlyThePicturesRemain(*saver, blocksBefore);
  saver.reset();
  EXPECT_EQ(MemBlockCount(), blocksBefore);
}

} // namespace
} // namespace lumivale::testing
