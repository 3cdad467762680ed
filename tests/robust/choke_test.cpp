// Files made to choke a decoder: whatever they claim, a load fails (or
// loads) within a bounded amount of memory, and a huge valid picture costs
// no more than the buffers of its own steps. The time each takes is
// measured by bench_input (BM_ForgedChunkPng) and tools/picture_cost, not
// here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "hostile.h"
#include "input/picture.h"
#include "platform/desktop/headless/headless.h"
#include "platform/large_blocks.h"
#include "platform/window.h"
#include "slideshow/photosaver.h"
#include "support/child.h"
#include "support/fixtures.h"

namespace lumivale::testing {
namespace {

constexpr uint64_t ChokeMemoryBound = 64ull << 20;
constexpr size_t MB = size_t(1) << 20;

TEST(Choke, ForgedAncillaryChunksCostNoMemory) {
  if (HeapInUse() == 0) GTEST_SKIP() << "no heap counter in this build";
  QScratchDir dir;
  for (const char* type : ForgedChunkTypes) {
    SCOPED_TRACE(type);
    const std::string path = dir.Path(std::string("forged-") + type + ".png");
    WriteFile(path, PngWithForgedChunk(type));
    QScratchRaster scratch;
    const uint64_t before = HeapInUse();
    HeapResetPeak();
    EXPECT_FALSE(LoadPicture(path, scratch.raster));
    EXPECT_LT(HeapPeakSinceReset() - before, ChokeMemoryBound);
  }
}

// Lets the process map no more than Extra bytes beyond what it holds now,
// with released large blocks given straight back, so that what is mapped
// is what is held. For a child, which the limit goes with.
bool LimitTo(size_t extra) {
  LargeBlockSetCacheLimit(0);
  return LimitAddressSpace(extra);
}

std::string ForgedFixture(const std::string& name) {
  const char* data = std::getenv("LUMIVALE_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/forged/" + name;
}

TEST(Choke, JpegsClaimingMoreThanTheirDataHoldsAreRefusedWithoutTheirMemory) {
  // A few hundred bytes each. Decoded as they claim, the first would take
  // a raster of 1.9 GB, the second its coefficients and then a raster of
  // 730 MB each. Under a limit of 512 MB the load must fail cleanly, and
  // as a file whose data cannot hold it, not for want of memory.
  for (const char* name : {"arithmetic_coded_claiming_26982x24950.jpg",
                           "arithmetic_multi_scan_claiming_16000x16000.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = ForgedFixture(name);
    ASSERT_FALSE(ReadFile(path).empty()) << "missing " << path;
    EXPECT_EQ(InChild([&] {
                if (!LimitTo(512 * MB)) return 3;
                QRaster r{};
                if (LoadPicture(path, r)) return 1;
                return MonLastError.Category == ecImage && MonLastError.Code == ieDataCorrupted ? 0
                                                                                                : 2;
              }),
              0);
  }
}

TEST(Choke, AHugeValidPngCostsNoMoreThanItsOwnSteps) {
  // 20000 x 20000 grey pixels in about 400 KB, near the most that deflate
  // can hold in them. The show's preparation needs the decoded picture (400
  // MB at 8 bits), its 24-bit form (1.2 GB) and the fitted screen, each
  // with the tracked memory's 5 % slack; a margin of 64 MB is far less than
  // a copy of either picture would add.
  QScratchDir dir;
  QPngPicture flat;
  flat.Width = flat.Height = 20000;
  flat.ColorType = 0;
  flat.Rows.assign(20000, 128);
  flat.RepeatFirstRow = true;
  WriteFile(dir.Path("flat.png"), EncodePng(flat));
  const size_t pixels = size_t(20000) * 20000;
  const size_t steps = (pixels + pixels * 3 + size_t(640) * 480 * 3) / 20 * 21;
  EXPECT_EQ(InChild([&] {
              QHeadlessHost host(640, 480);
              QUseHost use(host);
              host.RegisterWindowClass("TfrmMain",
                                       [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
                                         return DefWindowProc(w, m, wp, lp);
                                       });
              QPhotoSaver saver(host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0));
              saver.SetPhotoFolder(dir.Root());
              saver.BuildCatalogue(saver.PhotoFolder, saver.PhotoList, saver.PhotoPicker);
              if (!LimitTo(steps + 64 * MB)) return 3;
              try {
                saver.PrepareNextPicture();
              } catch (...) {
                return 2;
              }
              // The photo's grey, not the orange stand-in, in the middle.
              const QRaster& r = saver.NextPicture;
              const uint8_t* mid = r.Pixels + (size_t(r.Height / 2) * r.Width + r.Width / 2) * 3;
              return mid[0] == 128 && mid[1] == 128 && mid[2] == 128 ? 0 : 1;
            }),
            0);
}

} // namespace
} // namespace lumivale::testing
