#include "platform/large_blocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/child.h"

namespace lumivale {
namespace {

constexpr size_t MB = size_t(1) << 20;

size_t PageSize() {
  return size_t(sysconf(_SC_PAGESIZE));
}

// Every test starts and ends with an empty cache under the usual limit.
class LargeBlocks : public ::testing::Test {
protected:
  LargeBlocks() : FLimit(LargeBlockSetCacheLimit(0)) { LargeBlockSetCacheLimit(FLimit); }
  ~LargeBlocks() override {
    LargeBlockSetCacheLimit(0);
    LargeBlockSetCacheLimit(FLimit);
  }
  size_t FLimit;
};

TEST_F(LargeBlocks, AReleasedBlockServesTheNextRequestItFits) {
  struct Case {
    size_t First, Then;
    bool Reused;
  } cases[] = {
      {8 * MB, 8 * MB, true},         // the same size
      {8 * MB, 5 * MB, true},         // a little smaller
      {8 * MB, 8 * MB + 1, false},    // one byte more than its room
      {20 * MB, 8 * MB, false},       // would waste more than half
      {8 * MB + 1, 8 * MB + 2, true}, // rooms are whole pages
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.First) + " then " + std::to_string(c.Then));
    void* first = LargeBlockAlloc(c.First);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, c.First);
    LargeBlockFree(first);
    EXPECT_GE(LargeBlockCachedBytes(), c.First);
    void* then = LargeBlockAlloc(c.Then);
    ASSERT_NE(then, nullptr);
    EXPECT_EQ(then == first, c.Reused);
    std::memset(then, 0x33, c.Then); // all of it is there to be written
    LargeBlockFree(then);
    LargeBlockSetCacheLimit(0);
    EXPECT_EQ(LargeBlockCachedBytes(), 0u);
    LargeBlockSetCacheLimit(FLimit);
  }
}

TEST_F(LargeBlocks, TheLimitKeepsTheNewestBlocks) {
  LargeBlockSetCacheLimit(20 * MB);
  void* a = LargeBlockAlloc(8 * MB);
  void* b = LargeBlockAlloc(8 * MB);
  void* c = LargeBlockAlloc(8 * MB);
  void* huge = LargeBlockAlloc(30 * MB);
  LargeBlockFree(huge); // more than the limit: given back at once
  EXPECT_EQ(LargeBlockCachedBytes(), 0u);
  LargeBlockFree(a);
  LargeBlockFree(b);
  LargeBlockFree(c); // pushes the oldest, a, out
  EXPECT_EQ(LargeBlockCachedBytes(), 16 * MB);
  void* x = LargeBlockAlloc(8 * MB);
  void* y = LargeBlockAlloc(8 * MB);
  EXPECT_TRUE((x == b && y == c) || (x == c && y == b));
  LargeBlockFree(x);
  LargeBlockFree(y);
  LargeBlockSetCacheLimit(0);
  void* z = LargeBlockAlloc(8 * MB);
  LargeBlockFree(z);
  EXPECT_EQ(LargeBlockCachedBytes(), 0u) << "nothing is kept under a limit of 0";
}

TEST_F(LargeBlocks, ResizingInPlaceKeepsTheContentWithinTheRoomAndHalfOfIt) {
  const size_t bytes = 8 * MB + 100; // the room is one page more than 8 MB
  uint8_t* p = static_cast<uint8_t*>(LargeBlockAlloc(bytes));
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < bytes; i += 4099) p[i] = uint8_t(i / 4099);
  EXPECT_TRUE(LargeBlockResize(p, 8 * MB + PageSize())); // the rest of the last page
  p[8 * MB + PageSize() - 1] = 1;
  EXPECT_FALSE(LargeBlockResize(p, 8 * MB + PageSize() + 1));
  EXPECT_TRUE(LargeBlockResize(p, 4 * MB + PageSize())); // half the room
  EXPECT_FALSE(LargeBlockResize(p, 4 * MB));             // less than half
  for (size_t i = 0; i < 4 * MB; i += 4099) ASSERT_EQ(p[i], uint8_t(i / 4099)) << i;
  EXPECT_FALSE(LargeBlockResize(nullptr, 8 * MB));
  LargeBlockFree(p);
  LargeBlockFree(nullptr); // ignored
}

// The kernel's huge page size, 0 when it has no transparent huge pages.
size_t HugePageSize() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
  size_t size = 0;
  return in >> size ? size : 0;
}

// The flags of the mapping that holds Address, from /proc/self/smaps.
std::string MappingFlags(const void* address) {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-')
      inside = uintptr_t(address) >= from && uintptr_t(address) < to;
    else if (inside && line.rfind("VmFlags:", 0) == 0)
      return line;
  }
  return "";
}

TEST_F(LargeBlocks, BlocksStartOnAHugePageAndAskForHugePages) {
  const size_t huge = HugePageSize();
  if (huge == 0) GTEST_SKIP() << "the kernel has no transparent huge pages";
  LargeBlockSetCacheLimit(0); // fresh mappings
  for (size_t bytes : {4 * MB, 5 * MB + 12, 75 * MB}) {
    void* p = LargeBlockAlloc(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uintptr_t(p) % huge, 0u) << bytes;
    EXPECT_NE(MappingFlags(p).find(" hg"), std::string::npos) << MappingFlags(p);
    LargeBlockFree(p);
  }
}

TEST_F(LargeBlocks, RunningPastTheRoomFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t* p = static_cast<uint8_t*>(LargeBlockAlloc(6 * MB));
  ASSERT_NE(p, nullptr);
  EXPECT_DEATH(p[6 * MB] = 1, "");
  LargeBlockFree(p);
}

TEST_F(LargeBlocks, WithoutMemoryLeftTheWaitingBlocksAreGivenBackFirst) {
  EXPECT_EQ(testing::InChild([] {
              LargeBlockSetCacheLimit(size_t(512) * MB);
              void* waiting = LargeBlockAlloc(256 * MB);
              if (waiting == nullptr) return 1;
              LargeBlockFree(waiting);
              // 64 MB more address space: 300 MB fit only into the space
              // of the waiting block.
              if (!testing::LimitAddressSpace(64 * MB)) return 2;
              void* big = LargeBlockAlloc(300 * MB);
              if (big == nullptr) return 3;
              if (LargeBlockCachedBytes() != 0) return 4;
              LargeBlockFree(big);
              // Beyond what the host has at all: no block, nothing else.
              if (LargeBlockAlloc(size_t(1) << 40) != nullptr) return 5;
              return 0;
            }),
            0);
}

} // namespace
} // namespace lumivale
