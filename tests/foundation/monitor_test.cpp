#include "foundation/monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/trace.h"
#include "support/temp_file.h"

// Counts every allocation made through operator new, to show that opening
// and closing frames allocates nothing.
static std::atomic<long> newCalls{0};
void* operator new(std::size_t n) {
  ++newCalls;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace lumivale {
namespace {

class Monitor : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(MonDepth(), 0);
    blocks = MemBlockCount();
    MonLastError = QMonError{};
  }
  void TearDown() override {
    EXPECT_EQ(MonDepth(), 0);
    EXPECT_FALSE(MonErrorLock());
    EXPECT_FALSE(MonSuspended());
  }
  int32_t blocks = 0;
};

// Runs Body in a frame and returns the EMon text, or "<none>" when the frame
// returned normally.
template <class F> std::string Outcome(F&& body) {
  try {
    MonRun(body);
  } catch (const EMon& e) {
    return e.what();
  }
  return "<none>";
}

TEST_F(Monitor, OutsideAnyFrame) {
  MonLeave(); // nothing to close, nothing raised
  MonSetError(ecMemory, 0);
  MonSetError(0, 5);
  EXPECT_EQ(MonLastError.Category, 0);
  MonSetError(ieInvalidFormat); // recorded, not raised
  EXPECT_EQ(MonLastError.Category, ecImage);
  EXPECT_EQ(MonLastError.Code, ieInvalidFormat);
  try {
    MonRaise();
    FAIL() << "MonRaise must raise";
  } catch (const EMon& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

TEST_F(Monitor, ErrorFreesWhatTheFrameRegistered) {
  void* before = nullptr;
  MemAlloc(before, 10);
  void* inside = nullptr;
  EXPECT_EQ(Outcome([&] {
              MemAlloc(inside, 20);
              MonSetError(ieInvalidFormat);
              ADD_FAILURE() << "MonSetError must leave the body";
            }),
            "Invalid image format.");
  EXPECT_EQ(MemBlockCount(), blocks + 1);
  EXPECT_TRUE(MemIsTracked(before));
  EXPECT_FALSE(MemIsTracked(inside));
  MemFree(inside); // a second free through the owner is harmless
  MemFree(before);
  EXPECT_EQ(MonLastError.Category, ecImage);
}

TEST_F(Monitor, BlockMovedAboveTheMarkIsReleasedToo) {
  // Positions, not allocation times, decide what a failing frame releases:
  // a block of the caller swapped into a row at or above the mark goes, and
  // the frame's block that took the caller's row stays.
  void* held = nullptr;
  MemAlloc(held, 8);
  void* original = held;
  void* scratch = nullptr;
  void* fresh = nullptr;
  EXPECT_EQ(Outcome([&] {
              MemAlloc(scratch, 8);
              fresh = scratch;
              MemSwap(held, scratch);
              std::swap(held, scratch);
              MonSetError(meAllocationFault);
            }),
            "Memory allocation fault.");
  EXPECT_FALSE(MemIsTracked(original));
  EXPECT_TRUE(MemIsTracked(fresh));
  EXPECT_EQ(held, fresh);
  EXPECT_EQ(MemBlockCount(), blocks + 1);
  MemFree(held);
}

TEST_F(Monitor, RaiseEndsTheOperationWithoutAnError) {
  void* kept = nullptr;
  EXPECT_EQ(Outcome([&] {
              MemAlloc(kept, 16);
              MonRaise();
            }),
            "<none>");
  EXPECT_TRUE(MemIsTracked(kept));
  MemFree(kept);
  // After an inner MonRaise the enclosing frame is Raised without a pair:
  // a later MonSetError only records.
  EXPECT_EQ(Outcome([&] {
              MonRun([] { MonRaise(); });
              EXPECT_TRUE(MonTopFrame().Raised);
              MonSetError(ieCannotDecompress);
            }),
            "<none>");
  EXPECT_EQ(MonLastError.Category, 0); // the outer leave copies its empty pair
}

TEST_F(Monitor, SecondErrorInARaisedFrameOnlyRecords) {
  MonEnter();
  try {
    MonSetError(ieInvalidFormat);
  } catch (const EMon&) {
    MonCatch();
  }
  // The frame is Raised: this records the pair but raises nothing.
  MonSetError(feCannotRead);
  EXPECT_EQ(MonLastError.Category, ecFile);
  try {
    MonLeave();
    FAIL();
  } catch (const EMon& e) {
    EXPECT_STREQ(e.what(), "Invalid image format.");
  }
}

TEST_F(Monitor, ForeignExceptionBecomesCategoryThree) {
  std::string text = Outcome([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(MonLastError.Category, ecException);
  EXPECT_EQ(MonLastError.Code, MonTextCode);
  EXPECT_EQ(text, MonLastError.Text);
  // The module is the program's file name.
#ifdef _WIN32
  const std::string module = "tests_foundation.exe";
#else
  const std::string module = "tests_foundation";
#endif
  EXPECT_EQ(text.rfind("Exception std::runtime_error in module " + module + " at ", 0), 0u) << text;
  EXPECT_NE(text.find(".\r\nboom.\r\n"), std::string::npos) << text;
  // A message already ending in a full stop gets none added.
  text = Outcome([] { throw std::logic_error("done."); });
  EXPECT_NE(text.find("\r\ndone.\r\n"), std::string::npos);
}

TEST_F(Monitor, ErrorThreeFramesDeepLeavesEveryLevel) {
  void *outer = nullptr, *middle = nullptr, *inner = nullptr;
  int leftAt = 0;
  std::string text = Outcome([&] {
    MemAlloc(outer, 4);
    try {
      MonRun([&] {
        MemAlloc(middle, 4);
        try {
          MonRun([&] {
            MemAlloc(inner, 4);
            MonSetError(feCannotSeek);
          });
        } catch (const EMon& e) {
          leftAt = MonDepth();
          EXPECT_STREQ(e.what(), "Cannot seek in file.");
          EXPECT_FALSE(MemIsTracked(inner));
          EXPECT_TRUE(MemIsTracked(middle)); // the middle frame has not closed yet
          throw;
        }
      });
    } catch (const EMon&) {
      EXPECT_FALSE(MemIsTracked(middle));
      EXPECT_TRUE(MemIsTracked(outer));
      throw;
    }
  });
  EXPECT_EQ(leftAt, 2);
  EXPECT_EQ(text, "Cannot seek in file.");
  EXPECT_EQ(MemBlockCount(), blocks);
}

TEST_F(Monitor, CollapseDropsAbandonedFrames) {
  MonEnter();
  MonEnter();
  MonEnter(); // two frames whose leave will be skipped
  for (int i = 0; i < 2; ++i) {
    try {
      throw std::runtime_error("lost");
    } catch (...) {
      MonCatch();
    }
  }
  EXPECT_EQ(MonCatchCount(), 2);
  MonLeave(); // collapses frames 3 and 2 into one and pops it
  EXPECT_EQ(MonDepth(), 1);
  EXPECT_EQ(MonTopFrame().Category, ecException);
  EXPECT_FALSE(MonTopFrame().Raised);
  MonLeave(); // an error pair without Raised ends without an exception
  EXPECT_EQ(MonDepth(), 0);
}

TEST_F(Monitor, FramesAllocateNothing) {
  MonRun([] {}); // the tables themselves are created once, on first use
  long before = newCalls;
  for (int i = 0; i < 100; ++i) MonRun([] { MonRun([] {}); });
  EXPECT_EQ(newCalls - before, 0);
}

TEST_F(Monitor, TwoHundredFiftySixFramesAreAllowed) {
  for (int i = 0; i < MonMaxFrames; ++i) MonEnter();
  EXPECT_EQ(MonDepth(), MonMaxFrames);
  for (int i = 0; i < MonMaxFrames; ++i) MonLeave();
}

TEST(MonitorDeathTest, OverflowHaltsThroughTheNormalShutdown) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  testing::QTempFile file("lumivale_overflow_trace.txt"); // it must exist to be written
  const std::string& trace = file.Path();
  EXPECT_EXIT(
      {
        TraceEnabled = true;
        TracePath = trace;
        static void* leaked = nullptr;
        MemAlloc(leaked, 100);
        for (int i = 0; i <= MonMaxFrames; ++i) MonEnter();
      },
      ::testing::ExitedWithCode(0), "Error: Fatal error: internal monitoring overflow\\.");
  std::ifstream in(trace, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string log = all.str();
  size_t leak = log.find("#Memory handles not freed:\r\n");
  size_t block = log.find("#  C:0:Handle #");
  size_t hanging = log.find("#Monitoring failure: 256 hanging processes.\r\n");
  size_t memory = log.find("#Physical memory:\r\n");
  ASSERT_NE(leak, std::string::npos) << log;
  EXPECT_NE(block, std::string::npos) << log;
  ASSERT_NE(hanging, std::string::npos) << log;
  EXPECT_LT(leak, hanging);
  EXPECT_LT(hanging, memory);
  EXPECT_NE(log.find("#Drive "), std::string::npos);
}

} // namespace
} // namespace lumivale
