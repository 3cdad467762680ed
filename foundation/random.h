// The process-wide random stream and private streams of the same generator.
#pragma once

#include <cstdint>

namespace lumivale {

// One draw from the process-wide stream: state := state * 134775813 + 1, then
// the high 32 bits of state * n (0..n-1; 0 for n = 0). The stream is never
// seeded; every user saves its state first and restores it afterwards.
uint32_t SharedRandom(uint32_t n);
uint32_t SharedRandomState();
void SetSharedRandomState(uint32_t state);

// A draw from a private stream whose state is Seed; the shared state is left
// exactly as it was.
uint32_t PrivateRandom(uint32_t n, uint32_t& seed);

// Restores the shared stream's state when it goes out of scope.
class QSharedRandomScope {
public:
  QSharedRandomScope() : FSaved(SharedRandomState()) {}
  ~QSharedRandomScope() { SetSharedRandomState(FSaved); }
  QSharedRandomScope(const QSharedRandomScope&) = delete;
  QSharedRandomScope& operator=(const QSharedRandomScope&) = delete;

private:
  uint32_t FSaved;
};

} // namespace lumivale
