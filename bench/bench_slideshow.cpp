// The hottest loop of the program: composing the 255 frames of one
// transition, against copying a whole frame 255 times.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dissolve_frames.h"
#include "slideshow/dissolve.h"

namespace {

// Times the dissolve in three forms over the same kind of buffers: QDissolve stepping one frame
// forward, plain copies as a yardstick, and ComposeFrame called afresh for each level. The object
// is built inside the timed loop, so its setup counts towards every transition. The second half
// times mask making and captions, partly on a show fixture that is built on first use and then
// shared.
void BM_ComposeTransition(benchmark::State& state) {
  QDissolveFrames f(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    lumivale::QDissolve d(f.old.data(), f.fresh.data(), f.mask.data(), f.frame.data(),
                          int64_t(f.mask.size()), 3);
    // Levels run downwards from 254 to 0, which makes 255 steps, all writing into the same frame
    // buffer.
    for (int32_t level = 254; level >= 0; --level) d.Step(level);
    benchmark::DoNotOptimize(f.frame.data());
  }
}

void BM_CopyFrame255Times(benchmark::State& state) {
  QDissolveFrames f(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    for (int i = 0; i < 255; ++i) {
      // Even rounds copy the new picture and odd ones the old, so the source changes with every
      // copy.
      std::memcpy(f.frame.data(), (i & 1) ? f.old.data() : f.fresh.data(), f.frame.size());
      // Makes the compiler treat the frame as read here; otherwise it could drop copies that the
      // next one overwrites.
      benchmark::ClobberMemory();
    }
  }
}

void BM_ComposeTransitionPerFrameLoop(benchmark::State& state) {
  QDissolveFrames f(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    // Each call gets the level and both whole pictures, with no object carrying state from one
    // frame to the next.
    for (int32_t level = 254; level >= 0; --level)
      lumivale::ComposeFrame(f.old.data(), f.fresh.data(), f.mask.data(), f.frame.data(),
                             int64_t(f.mask.size()), 3, level);
    benchmark::DoNotOptimize(f.frame.data());
  }
}

} // namespace

BENCHMARK(BM_ComposeTransition)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFrame255Times)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeTransitionPerFrameLoop)
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// --- picture preparation and masks on a 1920 x 1080 headless screen ---

#include <filesystem>

#include "platform/desktop/headless/headless.h"
#include "raster/convert.h"
#include "slideshow/photosaver.h"
#include "support/fixtures.h"

namespace {

using namespace lumivale;

// A 1920 x 1080 screen, a main window and a folder holding one 6000 x 4000
// JPEG photo and one transition picture, made once.
struct ShowBench {
  // The host is declared before the members that follow because they are built in this order and
  // the saver is created with the host already in use.
  QHeadlessHost host{1920, 1080};
  QUseHost use{host};
  lumivale::testing::QScratchDir dir;
  std::unique_ptr<QPhotoSaver> saver;
  ShowBench() {
    std::string photos = dir.Path("photos"), transitions = dir.Path("transitions");
    std::filesystem::create_directory(photos);
    std::filesystem::create_directory(transitions);
    lumivale::testing::QJpegPicture jpeg;
    jpeg.Width = 6000;
    jpeg.Height = 4000;
    jpeg.Quality = 90;
    jpeg.Pixels = lumivale::testing::TestCardRgb(6000, 4000);
    lumivale::testing::WriteFile(lumivale::testing::JoinPath(photos, "big.jpg"),
                                 lumivale::testing::EncodeJpeg(jpeg));
    lumivale::testing::QPngPicture png;
    png.Width = 640;
    png.Height = 480;
    png.ColorType = 0;
    // A diagonal ramp with one grey byte per pixel that wraps at 256: x = 300, y = 0 gives 44.
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x) png.Rows.push_back(uint8_t((x + y) & 255));
    lumivale::testing::WriteFile(lumivale::testing::JoinPath(transitions, "grey.png"),
                                 lumivale::testing::EncodePng(png));
    saver = std::make_unique<QPhotoSaver>(0);
    saver->SetPhotoFolder(photos);
    saver->SetTransitionFolder(transitions);
    saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
    // The list has to exist before the next line dereferences it.
    saver->TransitionList = std::make_unique<QStringList>();
    saver->BuildCatalogue(saver->TransitionFolder, *saver->TransitionList, saver->TransitionPicker);
    saver->PrepareNextPicture();
    // Fills the current picture as well, so benchmarks can read either one; both hold the same
    // photo.
    RasterCopy(saver->NextPicture, saver->CurrentPicture);
  }
};

ShowBench& Bench() {
  // Created on the first call and never deleted, so the host stays in place for the benchmarks
  // that run later.
  static ShowBench* bench = new ShowBench;
  return *bench;
}

void BM_MaskGreyLevels1920x1080(benchmark::State& state) {
  ShowBench& b = Bench();
  QRaster m{};
  // One raster serves as the target of every round and is freed once after the loop.
  for (auto _ : state) RasterConvert(b.saver->CurrentPicture, m, 8, cmGrey);
  RasterFree(m);
}

void BM_MaskStripes1920x1080(benchmark::State& state) {
  QRaster m{};
  for (auto _ : state) MakeStripeMask(m, 1920, 1080);
  RasterFree(m);
}

void BM_MaskTransitionPicture1920x1080(benchmark::State& state) {
  ShowBench& b = Bench();
  QRaster m{};
  // The transition folder holds a single file, so the rounds cannot differ by the picture chosen.
  for (auto _ : state) b.saver->LoadTransitionMask(m, b.saver->NextPicture);
  RasterFree(m);
}

void BM_StampCaption1920x1080(benchmark::State& state) {
  QRaster m{};
  RasterAlloc(m, 1920, 1080, 8);
  // The mask is not reset between rounds, so later rounds stamp over the caption already there.
  for (auto _ : state) StampCaption(m, "Press \"V\" to visit home page", 48, "Arial");
  RasterFree(m);
}

} // namespace

BENCHMARK(BM_MaskGreyLevels1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskStripes1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskTransitionPicture1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampCaption1920x1080)->Unit(benchmark::kMillisecond);
