/*
 * Steps one file-local 32-bit state; a private draw swaps its seed into that state, draws, then
 * swaps the old value back.
 */
#include "foundation/random.h"

namespace lumivale {

namespace {
uint32_t sharedState = 0;
}

uint32_t SharedRandom(uint32_t n) {
  sharedState = sharedState * 134775813u + 1u;
  // With n = 6 and a state of 0x80000000 this gives 3.
  return uint32_t((uint64_t(sharedState) * n) >> 32);
}

uint32_t SharedRandomState() {
  return sharedState;
}
void SetSharedRandomState(uint32_t state) {
  sharedState = state;
}

uint32_t PrivateRandom(uint32_t n, uint32_t& seed) {
  uint32_t saved = sharedState;
  sharedState = seed;
  uint32_t r = SharedRandom(n);
  seed = sharedState;
  sharedState = saved;
  return r;
}

} // namespace lumivale
