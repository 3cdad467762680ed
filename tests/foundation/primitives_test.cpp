/*
 * Pins down the edge cases of the basic helpers: rounding, overlapping moves, clamping, scaling,
 * number formatting and substring search. The stopwatch tests run on ManualClock, whose tick
 * counter and wall clock move separately, so that a test can make them disagree or wrap without
 * waiting.
 */
#include "foundation/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/desktop/headless/host_services.h"

namespace lumivale {
namespace {

// Results beyond 32 bits keep their low half: 4294967297 is 2^32 + 1 and gives 1. A value too
// large even for 64 bits, such as 1e30, gives 0, and so does NaN.
TEST(RoundInt, RoundsHalvesToEvenAndWrapsToLow32Bits) {
  struct Case {
    long double x;
    int32_t expected;
  } cases[] = {
      {0.5L, 0},
      {1.5L, 2},
      {2.5L, 2},
      {3.5L, 4},
      {-0.5L, 0},
      {-2.5L, -2},
      {-1.6L, -2},
      {2147483647.0L, 2147483647},
      {2147483648.0L, int32_t(0x80000000u)},
      {4294967297.0L, 1},
      {1e30L, 0},
      {-1e30L, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundInt(c.x), c.expected) << double(c.x);
  EXPECT_EQ(RoundInt(std::numeric_limits<long double>::quiet_NaN()), 0);
}

TEST(TruncInt, TruncatesTowardZero) {
  EXPECT_EQ(TruncInt(2.9L), 2);
  EXPECT_EQ(TruncInt(-2.9L), -2);
  EXPECT_EQ(TruncInt(-0.5L), 0);
  EXPECT_EQ(TruncInt(std::numeric_limits<long double>::quiet_NaN()), 0);
}

TEST(Bytes, MoveHandlesOverlapBothWays) {
  char buf[] = "abcdef";
  MoveBytes(5, buf + 1, buf); // destination after source: copy backwards
  EXPECT_STREQ(buf, "aabcde");
  char buf2[] = "abcdef";
  // Here the destination lies before the source, so the copy must run forwards. The sixth byte is
  // not written, which leaves the second f.
  MoveBytes(5, buf2, buf2 + 1);
  EXPECT_STREQ(buf2, "bcdeff");
  char same[] = "xyz";
  // A negative count moves nothing.
  MoveBytes(-1, same, same + 1);
  EXPECT_STREQ(same, "xyz");
}

TEST(Bytes, FillAndSwap) {
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  SwapBytes(3, a, b);
  EXPECT_EQ(std::memcmp(a, "\x05\x06\x07\x04", 4), 0);
  EXPECT_EQ(std::memcmp(b, "\x01\x02\x03\x08", 4), 0);
  FillBytes(9, 2, a);
  FillBytes(7, 0, b);
  EXPECT_EQ(a[0] + a[1] + a[2], 9 + 9 + 7);
  EXPECT_EQ(b[0], 1);
}

TEST(Clamp, UpperBoundFirstSoLowWins) {
  EXPECT_EQ(ClampInt(30, 1, 45), 30);
  // With crossed bounds the order shows: 30 is first cut to -5, then raised to 1. Applying the low
  // bound first would give -5.
  EXPECT_EQ(ClampInt(30, 1, -5), 1);
  EXPECT_EQ(ClampInt(10, 20, 15), 20);
  EXPECT_EQ(ClampFloat(1.0, 0.0, 2.0), 1.0);
  EXPECT_EQ(ClampFloat(1.0, 0.25, std::nan("")), 0.25);
  EXPECT_EQ(ClampFloat(1.0, 2.0, 1.5), 2.0);
}

TEST(Integers, ScaleAndRoundUp) {
  // An empty source range would divide by zero; the upper output bound is returned instead.
  EXPECT_EQ(ScaleInt(5, 3, 3, 0, 77), 77);
  EXPECT_EQ(ScaleInt(0, 0, 1023, 0, 252), 0);
  EXPECT_EQ(ScaleInt(1023, 0, 1023, 0, 252), 252);
  EXPECT_EQ(ScaleInt(1, 0, 2, 0, 5), 2); // 2.5 goes to the even neighbour
  EXPECT_EQ(ScaleInt(1, 0, 2, 0, 7), 4); // 3.5 -> 4
  EXPECT_EQ(RoundUpToMultiple(1, 4), 4);
  EXPECT_EQ(RoundUpToMultiple(8, 4), 8);
  EXPECT_EQ(MaxOf(3, 4), 4);
  EXPECT_EQ(IfThenInt(false, 1, 2), 2);
  EXPECT_TRUE(HasBits(6, 2));
}

TEST(IntToStrFmt, AllFourWidthRanges) {
  // Widths below 100 pad with spaces, from 100 they add thousands separators, and from 200 they
  // pad with zeros. The rest after the hundreds is the minimum length: 112 pads "1,234" to 12
  // characters, while 104 does not cut the longer "1,234,567".
  struct Case {
    int32_t width;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {0, 42, "42"},
      {1, 42, "42"},
      {5, 42, "   42"},
      {103, 7, "  7"},
      {100, 1000, "1,000"},
      {100, 1234567, "1,234,567"},
      {104, 1234567, "1,234,567"},
      {112, 1234, "       1,234"},
      {205, 42, "00042"},
      {200, 42, "42"},
      {0, 4294967295u, "4294967295"},
      {100, 0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToStrFmt(c.width, c.value), c.expected) << c.width;
}

TEST(PosFrom, SearchesInsideTheWindow) {
  // Positions count from 1 and 0 means not found, so a start of 0 finds nothing either. INT32_MAX
  // leaves the window open to the end of the text.
  EXPECT_EQ(PosFrom("#", "a#b", 2, INT32_MAX), 2);
  EXPECT_EQ(PosFrom("#", "a#b", 3, INT32_MAX), 0);
  EXPECT_EQ(PosFrom("#", "a#b", 1, 1), 0);
  EXPECT_EQ(PosFrom("bc", "abcd", 1, 3), 2);
  EXPECT_EQ(PosFrom("cd", "abcd", 1, 3), 0); // would end outside the window
  EXPECT_EQ(PosFrom("", "abc", 1, 3), 0);
  EXPECT_EQ(PosFrom("a", "abc", 0, 3), 0);
}

// A host whose clocks the test moves by hand.
class ManualClock : public QHostClock {
public:
  uint32_t ticks = 1000;
  double now = 45000.5;
  uint32_t TickCount() override { return ticks; }
  double Now() override { return now; }
  void Advance(uint32_t ms, double clockMs) {
    ticks += ms;
    // The wall clock counts in days, and a day has 86400000 milliseconds.
    now += clockMs / 86400000.0;
  }
};

class Stopwatch : public ::testing::Test {
protected:
  ManualClock clock;
  // Declared after clock, so it is destroyed first and the clock outlives the host that points to
  // it.
  QUseHost use{QServices{.Clock = &clock}};
};

TEST_F(Stopwatch, TickCountWinsWhileClockAgrees) {
  QStopwatch w;
  StopwatchStart(w);
  EXPECT_LT(StopwatchElapsed(w), 0.1);
  // 3723456 ms is 1 h, 2 min, 3 s and 456 ms; reading the elapsed time also fills these fields.
  clock.Advance(3723456, 3723456);
  EXPECT_DOUBLE_EQ(StopwatchElapsed(w), 3723.456);
  EXPECT_EQ(w.Hours, 1);
  EXPECT_EQ(w.Minutes, 2);
  EXPECT_EQ(w.Seconds, 3);
  EXPECT_EQ(w.Milliseconds, 456);
}

TEST_F(Stopwatch, ClockWinsWhenTicksRunASecondAhead) {
  QStopwatch w;
  StopwatchStart(w);
  clock.Advance(5000, 2000); // the wall clock was set back by 3 s meanwhile
  EXPECT_DOUBLE_EQ(StopwatchElapsed(w), 2.0);
  QStopwatch v;
  StopwatchStart(v);
  clock.Advance(2999, 2000); // ahead by less than a second: ticks still win
  EXPECT_DOUBLE_EQ(StopwatchElapsed(v), 2.999);
}

TEST_F(Stopwatch, TickCounterWrapIsHarmless) {
  clock.ticks = 0xFFFFFF00u;
  QStopwatch w;
  StopwatchStart(w);
  // The counter wraps to 256, and unsigned subtraction of the start value still gives 512.
  clock.Advance(512, 512);
  EXPECT_DOUBLE_EQ(StopwatchElapsed(w), 0.512);
}

} // namespace
} // namespace lumivale
