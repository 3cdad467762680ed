/*
 * Exercises tracked memory blocks and tracked files against their live tables. The memory tests
 * allocate through an owner variable, then find the block's row by address to check its size,
 * owner or description. Outside a frame most failures come back as a return code; inside MonRun
 * the same failure arrives as an EMon with a message. Row and file counts are compared with a
 * value read earlier in the same test, so entries that already exist do not disturb the result.
 */
#include "foundation/memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "platform/large_blocks.h"
#include "support/child.h"
#include "support/temp_file.h"

namespace lumivale {
namespace {

using testing::QTempFile;

// Linear search by block address, giving -1 for a block that is not in the table. A row number
// goes stale after a free, because the last row may move into the gap.
int32_t RowOf(const void* block) {
  for (int32_t i = 0; i < MemBlockCount(); ++i)
    if (MemBlockAt(i).Block == block) return i;
  return -1;
}

TEST(TrackedMemory, SlackAndDescriptions) {
  // The tracked size is the request plus 5 percent, rounded, then raised to a multiple of 4. For
  // 1064 that is 1117.2, then 1117, then 1120; for 1 it is 1.05, then 1, then 4.
  struct Case {
    int32_t size, tracked;
  } cases[] = {{1, 4}, {100, 108}, {1000, 1052}, {1064, 1120}};
  for (const Case& c : cases) {
    void* p = nullptr;
    ASSERT_EQ(MemAlloc(p, c.size), 0);
    EXPECT_EQ(MemBlockAt(RowOf(p)).Size, c.tracked) << c.size;
    // The table stores the address of the owner variable itself, so that variable has to stay in
    // place while it owns the block.
    EXPECT_EQ(MemBlockAt(RowOf(p)).Owner, &p);
    MemFree(p);
    EXPECT_EQ(p, nullptr);
  }
  void* named = nullptr;
  MemAllocEx(named, 10, 1234, "(ImgAlloc):", false);
  // The number given to the allocation appears with a thousands separator between the kind letter
  // and the text.
  EXPECT_EQ(MemBlockAt(RowOf(named)).Description, "C:1,234:(ImgAlloc):");
  void* text = nullptr;
  MemAllocStr(text, 10);
  // Without a description of its own, a block is labelled with its row number; the letter S marks
  // the string allocation, where the plain one shows C.
  EXPECT_EQ(MemBlockAt(RowOf(text)).Description, "S:0:Handle #" + std::to_string(RowOf(text)));
  MemFree(text);
  MemFree(named);
}

TEST(TrackedMemory, InvalidRequests) {
  void* p = nullptr;
  int32_t count = MemBlockCount();
  EXPECT_EQ(MemAlloc(p, 0), meInvalidRequest);
  EXPECT_EQ(MemAlloc(p, -7), meInvalidRequest);
  EXPECT_EQ(MemAlloc(p, INT32_MAX), meInvalidRequest); // the slack would pass the 32-bit size
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MemBlockCount(), count);
  try {
    // The same request that returned a code above leaves the frame as an exception, so nothing
    // after it in the body would run.
    MonRun([&] { MemAlloc(p, 0); });
    FAIL();
  } catch (const EMon& e) {
    EXPECT_STREQ(e.what(), "Invalid memory request.");
  }
}

TEST(TrackedMemory, ReallocationKeepsTheRowAndTheContent) {
  void* p = nullptr;
  MemAlloc(p, 100);
  std::memset(p, 0xAB, 100);
  int32_t row = RowOf(p), count = MemBlockCount();
  // Since p already owns a tracked block, this is a resize: the row stays, the description is
  // replaced, and byte 99, the last one filled, must survive.
  MemAllocEx(p, 5000, 7, "grown", false);
  EXPECT_EQ(MemBlockCount(), count);
  EXPECT_EQ(RowOf(p), row);
  EXPECT_EQ(MemBlockAt(row).Description, "C:7:grown");
  EXPECT_EQ(static_cast<uint8_t*>(p)[99], 0xAB);
  // The same pointer held by another variable is a new block, not a resize.
  void* alias = p;
  // Ownership goes by the variable's address, not by the pointer it holds. The call overwrites
  // alias with a new block and leaves p's block alone.
  MemAlloc(alias, 8);
  EXPECT_NE(alias, p);
  EXPECT_EQ(MemBlockCount(), count + 1);
  MemFree(alias);
  MemFree(p);
}

TEST(TrackedMemory, FreeMovesTheLastRowAndIgnoresStrangers) {
  void *a = nullptr, *b = nullptr, *c = nullptr;
  MemAlloc(a, 4);
  MemAlloc(b, 4);
  MemAlloc(c, 4);
  // The three blocks are allocated in a row, so c holds the last row and must land in b's place
  // once b is freed.
  int32_t rowB = RowOf(b), count = MemBlockCount();
  MemFree(b);
  EXPECT_EQ(RowOf(c), rowB);
  EXPECT_EQ(MemBlockCount(), count - 1);
  void* nothing = nullptr;
  MemFree(nothing);
  int local = 0;
  void* stranger = &local;
  // An address that is not in the table is ignored and the variable keeps its value, unlike a
  // tracked owner, which is set to null.
  MemFree(stranger);
  EXPECT_EQ(stranger, &local);
  EXPECT_EQ(MemBlockCount(), count - 1);
  MemFree(a);
  MemFree(c);
}

TEST(TrackedMemory, SwapExchangesBlocksAndSizes) {
  void *a = nullptr, *b = nullptr;
  MemAlloc(a, 10);
  MemAlloc(b, 1000);
  void *blockA = a, *blockB = b;
  int32_t rowA = RowOf(a), rowB = RowOf(b);
  // MemSwap exchanges the block and size held by the two rows but leaves the owners and the
  // variables as they are. The std::swap that follows makes each variable match its own row again.
  MemSwap(a, b);
  std::swap(a, b);
  EXPECT_EQ(MemBlockAt(rowA).Block, blockB);
  EXPECT_EQ(MemBlockAt(rowA).Size, 1052);
  EXPECT_EQ(MemBlockAt(rowA).Owner, &a);
  EXPECT_EQ(a, blockB);
  EXPECT_EQ(MemBlockAt(rowB).Block, blockA);
  int local = 0;
  void* stranger = &local;
  try {
    // An untracked operand raises even without an open frame, and the tracked row must come
    // through unchanged.
    MemSwap(a, stranger);
    FAIL();
  } catch (const EMon& e) {
    EXPECT_STREQ(e.what(), "Memory manager fault.");
  }
  EXPECT_EQ(MemBlockAt(rowA).Block, blockB);
  MemFree(a);
  MemFree(b);
}

// Blocks of a few megabytes and up come from the host's large blocks; the
// table, the content and the re-allocation rules stay the same whichever
// kind a block moves to.
TEST(TrackedMemory, LargeBlocksKeepTheRowAndTheContentAcrossKinds) {
  const int32_t MB = 1 << 20;
  uint8_t* p = nullptr;
  MemAlloc(p, 100);
  // Bytes 1 to 100 are all distinct and non-zero, so lost, shifted or cleared content shows up
  // after each move.
  for (int i = 0; i < 100; ++i) p[i] = uint8_t(i + 1);
  const int32_t row = RowOf(p), count = MemBlockCount();
  // Each step resizes the block left by the one before, so the order matters. A 10 MB request has
  // room for 10.5 MB with the slack, and 9 MB needs only 9.45 MB, so it fits in place.
  struct Step {
    int32_t Size;
    bool Kept; // the block stays where it is
  } steps[] = {
      {10 * MB, false}, // heap to a large block
      {9 * MB, true},   // within the room: resized in place
      {30 * MB, false}, // past the room: moved
      {4 * MB, false},  // under half the room: moved to a fitting block
      {200, false},     // back to the heap
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Size);
    uint8_t* before = p;
    ASSERT_EQ(MemAlloc(p, step.Size), 0);
    EXPECT_EQ(p == before, step.Kept);
    EXPECT_EQ(RowOf(p), row);
    EXPECT_EQ(MemBlockCount(), count);
    EXPECT_EQ(MemBlockAt(row).Size, ((RoundInt(step.Size * 1.05L) + 3) / 4) * 4);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], uint8_t(i + 1)) << i;
    // The write lands beyond the 100 checked bytes even in the smallest step: 200 is tracked as
    // 212, so index 211 is touched.
    p[MemBlockAt(row).Size - 1] = 7; // the whole tracked size is there
  }
  // A released large block is what the next request of its size gets.
  MemAlloc(p, 10 * MB);
  // MemFree clears p, so the address has to be saved first for the comparison below.
  void* released = p;
  MemFree(p);
  EXPECT_FALSE(MemIsTracked(released));
  void* again = nullptr;
  MemAllocStr(again, 10 * MB);
  EXPECT_EQ(again, released);
  // The reused block still began with the byte 1 from the pattern, so a zero here shows that the
  // string allocation clears its first byte.
  EXPECT_EQ(static_cast<char*>(again)[0], 0);
  MemFree(again);
}

TEST(TrackedMemory, ALargeBlockTheHostCannotGiveIsAnAllocationFault) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a forked child with a limited address space";
#else
  // The address space limit applies to a whole process, hence the child. Each check returns its
  // own number, so a failing run tells which one stopped it.
  EXPECT_EQ(testing::InChild([] {
              LargeBlockSetCacheLimit(0);
              void* held = nullptr;
              if (MemAlloc(held, 8 << 20) != 0) return 1;
              static_cast<uint8_t*>(held)[0] = 42;
              if (!testing::LimitAddressSpace(64 << 20)) return 2;
              const int32_t count = MemBlockCount();
              void* big = nullptr;
              // With slack, 1 GB comes to about 1.13 billion bytes, still within 32 bits. It is
              // therefore a valid request that fails on the 64 MB limit, not an invalid one.
              if (MemAlloc(big, 1 << 30) != meAllocationFault || big != nullptr) return 3;
              if (MemBlockCount() != count) return 4;
              void* before = held;
              // Because held already owns a block, the failure has a different code, and the old
              // block must stay usable with its content.
              if (MemAlloc(held, 1 << 30) != meReallocationFault) return 5;
              if (held != before || static_cast<uint8_t*>(held)[0] != 42) return 6;
              if (MemBlockCount() != count) return 7;
              try {
                MonRun([&] { MemAlloc(big, 1 << 30); });
                return 8;
              } catch (const EMon& e) {
                if (std::string(e.what()) != "Memory allocation fault.") return 9;
              }
              MemFree(held);
              return 0;
            }),
            0);
#endif
}

TEST(TrackedFiles, OpenReadSeekClose) {
  QTempFile file("lumivale_tracked.bin", "0123456789");
  const std::string& path = file.Path();
  int32_t h = 0, count = MonFileCount();
  ASSERT_EQ(MonFileOpen(h, path, 1), 0);
  EXPECT_EQ(CurrentFileName, path);
  char buf[4] = {};
  EXPECT_EQ(MonFileRead(h, buf, 4), 0);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(MonFileSeek(h, 8), 0);
  EXPECT_EQ(MonFileRead(h, buf, 4), feCannotRead); // only two bytes were left
  EXPECT_EQ(MonFileSeek(h, -1), feCannotSeek);
  // A zero-length read succeeds even straight after failed calls, so an earlier error does not
  // stick to the handle.
  EXPECT_EQ(MonFileRead(h, buf, 0), 0);
  EXPECT_EQ(MonFileRead(h + 1000, buf, 4), 0); // unknown handles do nothing
  MonFileClose(h);
  EXPECT_EQ(MonFileCount(), count);
  int32_t next = 0;
  ASSERT_EQ(MonFileOpen(next, path, 0), 0);
  EXPECT_GT(next, h); // handles are never reused
  MonFileClose(next);
}

TEST(TrackedFiles, OpenFailures) {
  std::string missing = ::testing::TempDir() + "lumivale_no_such_file";
  int32_t h = 0;
  // The mode decides which error a missing path gives: 1 reports that it cannot open, 8 that it
  // cannot append, and 4 that it cannot create.
  EXPECT_EQ(MonFileOpen(h, missing, 1), feCannotOpen);
  EXPECT_EQ(h, InvalidHandle);
  EXPECT_EQ(MonFileOpen(h, missing, 8), feCannotAppend);
  EXPECT_EQ(MonTextOpen(h, missing, 8), feCannotAppend);
  EXPECT_EQ(MonTextOpen(h, missing, 1), feCannotOpen);
  EXPECT_EQ(MonFileOpen(h, ::testing::TempDir(), 1), feCannotOpen); // a directory is not a file
  EXPECT_EQ(MonFileOpen(h, ::testing::TempDir() + "no/such/dir/f", 4), feCannotCreate);
  try {
    MonRun([&] { MonFileOpen(h, missing, 1); });
    FAIL();
  } catch (const EMon& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file: " + missing);
  }
}

TEST(TrackedFiles, TableHoldsTwoHundredFiftySixFiles) {
  QTempFile file("lumivale_many.bin", "x");
  const std::string& path = file.Path();
  int32_t before = MonFileCount();
  std::vector<int32_t> handles;
  // Filling up to the limit, rather than opening a fixed number, allows for files that are already
  // open. The same path takes a separate row each time.
  while (MonFileCount() < MonMaxFiles) {
    int32_t h = 0;
    ASSERT_EQ(MonFileOpen(h, path, 1), 0);
    handles.push_back(h);
  }
  int32_t h = 0;
  // A full table refuses the open and sets the handle to InvalidHandle, while the handles already
  // given out keep working.
  EXPECT_EQ(MonFileOpen(h, path, 1), feFatalManagerFault);
  EXPECT_EQ(h, InvalidHandle);
  char c = 0;
  EXPECT_EQ(MonFileRead(handles.front(), &c, 1), 0);
  EXPECT_EQ(c, 'x');
  for (int32_t handle : handles) MonFileClose(handle);
  EXPECT_EQ(MonFileCount(), before);
}

TEST(TrackedFiles, FailingFrameClosesItsFiles) {
  QTempFile file("lumivale_frame.bin", "abc");
  const std::string& path = file.Path();
  int32_t count = MonFileCount();
  // The handle lives inside the body and is lost when the short read raises, so only the frame can
  // close the file. MonLastError still holds the error afterwards.
  EXPECT_THROW(MonRun([&] {
                 int32_t h = 0;
                 MonFileOpen(h, path, 1);
                 char buf[8];
                 MonFileRead(h, buf, 8); // a short read
               }),
               EMon);
  EXPECT_EQ(MonFileCount(), count);
  EXPECT_EQ(MonLastError.Category, ecFile);
  EXPECT_EQ(MonLastError.Code, feCannotRead);
}

TEST(TrackedFiles, TextFilesCreateAppendAndWriteLines) {
  QTempFile file("lumivale_text.txt");
  const std::string& path = file.Path();
  int32_t h = 0;
  ASSERT_EQ(MonTextOpen(h, path, 4), 0);
  EXPECT_EQ(MonTextWriteLn(h, "one"), 0);
  MonTextClose(h);
  ASSERT_EQ(MonTextOpen(h, path, 8), 0);
  EXPECT_EQ(MonTextWriteLn(h, "two"), 0);
  MonTextClose(h);
  // Binary mode keeps the CR LF pairs that MonTextWriteLn puts after each line; text mode on
  // Windows would turn them into single line feeds.
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "one\r\ntwo\r\n");
}

} // namespace
} // namespace lumivale
