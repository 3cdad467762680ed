// Files made to choke a decoder: whatever they claim, a load fails (or
// loads) within a bounded amount of memory. The time each takes is
// measured by bench_input (BM_ForgedChunkPng), not here.
#include <gtest/gtest.h>

#include "hostile.h"
#include "input/picture.h"
#include "support/fixtures.h"

namespace lumivale::testing {
namespace {

constexpr uint64_t ChokeMemoryBound = 64ull << 20;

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

} // namespace
} // namespace lumivale::testing
