#include "foundation/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumivale {
namespace {

TEST(SharedRandom, FollowsTheRecurrenceFromZero) {
  QSharedRandomScope keep;
  SetSharedRandomState(0);
  // These pairs are the ramps of the first stripes of a stripe mask.
  std::vector<uint32_t> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(SharedRandom(100));
  EXPECT_EQ(draws, (std::vector<uint32_t>{0, 3, 86, 20, 27, 67, 31, 16}));
  EXPECT_EQ(SharedRandom(0), 0u);
}

TEST(SharedRandom, PrivateStreamLeavesTheSharedOneAlone) {
  QSharedRandomScope keep;
  SetSharedRandomState(12345);
  uint32_t seed = 0;
  EXPECT_EQ(PrivateRandom(100, seed), 0u);
  EXPECT_EQ(PrivateRandom(100, seed), 3u);
  EXPECT_EQ(seed, 134775814u);
  EXPECT_EQ(SharedRandomState(), 12345u);
}

} // namespace
} // namespace lumivale
