/*
 * Converts, clamps, scales and formats numbers, handles raw bytes, searches strings and measures
 * elapsed time. RoundInt and TruncInt set up the floating-point unit on first use and share
 * LowWord for the range check; ScaleInt builds on RoundInt. A stopwatch must be started before its
 * elapsed time is read, because the reading compares two clocks with their start values.
 */
#include "foundation/primitives.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "platform/clock.h"

namespace lumivale {

namespace {

// The first conversion puts the floating-point unit into its initial state
// (exceptions masked, rounding to nearest, full precision); it stays so for
// the rest of the run, so floating-point faults give infinities and NaNs.
void ResetFloatingPointOnce() {
  static bool done = false;
  if (!done) {
    std::fesetenv(FE_DFL_ENV);
    done = true;
  }
}

constexpr long double Int64Limit = 9223372036854775808.0L; // 2^63

int32_t LowWord(long double integral) {
  // Converting a value outside the int64 range is undefined, so it is caught first. 2^63 itself
  // does not fit but -2^63 does, hence the unequal comparisons. 2^32 + 5 passes and gives 5.
  if (std::isnan(integral) || integral >= Int64Limit || integral < -Int64Limit) return 0;
  return int32_t(uint32_t(uint64_t(int64_t(integral))));
}

} // namespace

int32_t RoundInt(long double x) {
  ResetFloatingPointOnce();
  // The result follows the current rounding mode, which is why the reset must come first.
  return LowWord(std::nearbyintl(x));
}

int32_t TruncInt(long double x) {
  ResetFloatingPointOnce();
  return LowWord(std::truncl(x));
}

void FillBytes(uint8_t value, int32_t count, void* dest) {
  // A negative count would turn into a huge size_t.
  if (count > 0) std::memset(dest, value, size_t(count));
}

void MoveBytes(int32_t count, void* dest, const void* src) {
  if (count > 0 && dest != src) std::memmove(dest, src, size_t(count));
}

void SwapBytes(int32_t count, void* a, void* b) {
  auto* pa = static_cast<uint8_t*>(a);
  auto* pb = static_cast<uint8_t*>(b);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t t = pa[i];
    pa[i] = pb[i];
    pb[i] = t;
  }
}

double ClampFloat(double high, double low, double value) {
  double r = value;
  if (r > high) r = high;
  // NaN fails every comparison, so it needs its own test.
  if (r < low || std::isnan(r)) r = low;
  return r;
}

int32_t RoundUpToMultiple(int32_t a, int32_t step) {
  // The sum is 64-bit, so values near the int32 limit do not overflow. 10 with step 4 gives 13 / 4
  // * 4 = 12; -5 gives 0. Step must not be 0.
  return int32_t(((int64_t(a) + step - 1) / step) * step);
}

int32_t ScaleInt(int32_t x, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (x1 == x0) return y1;
  long double t = (long double)(int64_t(x) - x0) / (long double)(int64_t(x1) - x0) *
                  (long double)(int64_t(y1) - y0);
  // X outside its range is extrapolated, not clamped: 15 from 0..10 onto 0..5 gives 7.5, rounded
  // to 8. The unsigned addition wraps instead of overflowing.
  return int32_t(uint32_t(y0) + uint32_t(RoundInt(t)));
}

std::string IntToStrFmt(int32_t width, uint32_t value) {
  std::string digits = std::to_string(value);
  int32_t n = int32_t(digits.size());
  if (width <= n) return digits;
  if (width < 100) return std::string(size_t(width - n), ' ') + digits;
  if (width < 200) {
    std::string grouped;
    for (int32_t i = 0; i < n; ++i) {
      // A comma goes in wherever a multiple of three digits remains: 1234567 becomes "1,234,567",
      // and width 110 adds one space in front.
      if (i > 0 && (n - i) % 3 == 0) grouped += ',';
      grouped += digits[size_t(i)];
    }
    int32_t target = width - 100;
    if (int32_t(grouped.size()) < target)
      grouped.insert(0, size_t(target - int32_t(grouped.size())), ' ');
    return grouped;
  }
  int32_t target = width - 200;
  if (n < target) digits.insert(0, size_t(target - n), '0');
  return digits;
}

int32_t PosFrom(const std::string& sub, const std::string& s, int32_t start, int32_t count) {
  int64_t len = int64_t(s.size());
  // A count reaching past the end is cut to the end.
  if (count == INT32_MAX || int64_t(start) + count - 1 > len) count = int32_t(len - start + 1);
  if (sub.empty() || count <= 0 || start < 1 || len - int64_t(sub.size()) + 1 < start) return 0;
  size_t from = size_t(start - 1);
  size_t pos = s.find(sub, from);
  // The first match ends earliest, so if it leaves the window no later one fits. "lo" in "hello"
  // from 2 is found at 4 with count 4, but not with count 3.
  if (pos == std::string::npos || pos + sub.size() > from + size_t(count)) return 0;
  return int32_t(pos + 1);
}

void StopwatchStart(QStopwatch& w) {
  w.StartTime = Now();
  w.StartTicks = GetTickCount();
}

double StopwatchElapsed(QStopwatch& w) {
  // Unsigned subtraction stays right when the tick counter wraps once.
  uint32_t ticks = GetTickCount() - w.StartTicks;
  // The clock's difference as a time of day; whole days are dropped.
  double days = std::fabs(Now() - w.StartTime);
  int64_t ms = int64_t(std::llround((days - std::floor(days)) * 86400000.0));
  // Rounding can reach a full day, which counts as 0.
  if (ms >= 86400000) ms = 0;
  w.Hours = uint16_t(ms / 3600000);
  w.Minutes = uint16_t((ms / 60000) % 60);
  w.Seconds = uint16_t((ms / 1000) % 60);
  w.Milliseconds = uint16_t(ms % 1000);
  w.Elapsed = w.Hours * 3600.0 + w.Minutes * 60.0 + w.Seconds + w.Milliseconds / 1000.0;
  // 5200 ticks against 4.5 s on the clock are 700 ms ahead, so the ticks win; 9000 ticks would
  // leave the clock's 4.5 s in place.
  if (double(ticks) - w.Elapsed * 1000.0 < 1000.0) {
    w.Elapsed = ticks / 1000.0;
    w.Milliseconds = uint16_t(ticks % 1000);
    w.Seconds = uint16_t((ticks / 1000) % 60);
    w.Minutes = uint16_t((ticks / 60000) % 60);
    w.Hours = uint16_t(ticks / 3600000);
  }
  return w.Elapsed;
}

} // namespace lumivale
