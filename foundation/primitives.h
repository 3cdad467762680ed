// Small numeric, byte and timing routines shared by the whole program.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4). Returns the low 32 bits of the 64-bit result, so values beyond
// the int32 range wrap; NaN or values beyond the int64 range give 0.
int32_t RoundInt(long double x);

// As RoundInt, but truncating toward zero (2.9 -> 2, -2.9 -> -2).
int32_t TruncInt(long double x);

// Sets Count bytes at Dest to Value; nothing when Count <= 0.
void FillBytes(uint8_t value, int32_t count, void* dest);

// Copies Count bytes from Src to Dest; overlapping ranges are handled.
void MoveBytes(int32_t count, void* dest, const void* src);

// Exchanges Count bytes at A with those at B, byte by byte from the first.
void SwapBytes(int32_t count, void* a, void* b);

inline bool HasBits(int32_t a, int32_t b) {
  return (a & b) != 0;
}

// Clamps Value to High first, then to Low; so when Low > High the result is Low.
inline int32_t ClampInt(int32_t high, int32_t low, int32_t value) {
  int32_t r = value;
  if (r > high) r = high;
  if (r < low) r = low;
  return r;
}

// As ClampInt on doubles; a NaN gives Low.
double ClampFloat(double high, double low, double value);

inline int32_t MaxOf(int32_t a, int32_t b) {
  return a >= b ? a : b;
}
inline int32_t IfThenInt(bool flag, int32_t a, int32_t b) {
  return flag ? a : b;
}

// ((a + Step - 1) div Step) * Step, the division truncating toward zero.
int32_t RoundUpToMultiple(int32_t a, int32_t step);

// Maps X from X0..X1 onto Y0..Y1, rounding halves to even; Y1 when X1 = X0.
int32_t ScaleInt(int32_t x, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

// Writes Value (taken as unsigned) in decimal. Width below 100 pads with
// spaces, 100..199 adds "," thousands groups and pads to Width - 100,
// 200 and above pads with "0" to Width - 200. Width <= digits adds nothing.
std::string IntToStrFmt(int32_t width, uint32_t value);

// 1-based position of Sub inside the Count characters of S from Start
// (1-based); 0 when absent. Count INT32_MAX means "to the end".
int32_t PosFrom(const std::string& sub, const std::string& s, int32_t start, int32_t count);

// Elapsed-time record: the tick count is trusted unless it runs a second or
// more ahead of the wall clock.
struct QStopwatch {
  double Elapsed = 0;
  uint16_t Hours = 0;
  uint16_t Minutes = 0;
  uint16_t Seconds = 0;
  uint16_t Milliseconds = 0;
  double StartTime = 0; // wall-clock date-time in days
  uint32_t StartTicks = 0;
};

void StopwatchStart(QStopwatch& w);

// Seconds since StopwatchStart; also fills the hour/minute/second fields.
double StopwatchElapsed(QStopwatch& w);

} // namespace lumivale
