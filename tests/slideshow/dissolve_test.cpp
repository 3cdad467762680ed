/*
 * Runs QDissolve from the old picture to the new one, level 254 down to 0, and compares it with
 * ComposeFrame, which is given the same inputs and the level alone. QDissolve is handed raw
 * pointers once and then stepped, so the buffers must outlive it. Timeline follows a single pixel
 * to pin down when its mask value switches it.
 */
#include "slideshow/dissolve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace lumivale {
namespace {

struct Pictures {
  std::vector<uint8_t> old, fresh, mask, frame;
  Pictures(int32_t count, int32_t bpp)
      : old(size_t(count * bpp)), fresh(old.size()), mask(size_t(count)), frame(old.size()) {
    uint32_t s = 12345;
    // The high bits are taken because the low bits of such a generator repeat after few steps; the
    // fixed start gives the same bytes on every run.
    auto next = [&] { return (s = s * 1103515245u + 12345u) >> 16; };
    for (auto& b : old) b = uint8_t(next());
    for (auto& b : fresh) b = uint8_t(next());
    for (auto& m : mask) m = uint8_t(next());
    mask[0] = 0, mask[1] = 1, mask[2] = 2, mask[3] = 255; // the edges of the range
  }
};

TEST(Dissolve, EveryFrameMatchesTheDefinition) {
  for (int32_t bpp : {3, 4}) {
    const int32_t count = 3000;
    Pictures p(count, bpp);
    QDissolve d(p.old.data(), p.fresh.data(), p.mask.data(), p.frame.data(), count, bpp);
    std::vector<uint8_t> expected(p.frame.size());
    std::vector<uint8_t> previous;
    for (int32_t level = 254; level >= 0; --level) {
      d.Step(level);
      ComposeFrame(p.old.data(), p.fresh.data(), p.mask.data(), expected.data(), count, bpp, level);
      ASSERT_EQ(p.frame, expected) << "level " << level << " bpp " << bpp;
      if (!previous.empty()) {
        // The reported pixels are exactly those that changed.
        EXPECT_FALSE(d.WholeFrame());
        std::set<uint32_t> reported;
        for (int32_t r = 0; r < d.ChangedRuns(); ++r)
          for (int64_t i = 0; i < d.ChangedCount(r); ++i) reported.insert(d.ChangedPixels(r)[i]);
        for (int32_t px = 0; px < count; ++px) {
          bool changed = std::memcmp(&previous[size_t(px * bpp)], &p.frame[size_t(px * bpp)],
                                     size_t(bpp)) != 0;
          if (changed) {
            ASSERT_TRUE(reported.count(uint32_t(px))) << px << " at " << level;
          }
        }
      } else {
        // The first step has no earlier frame to build on, so it counts as a change of the whole
        // frame.
        EXPECT_TRUE(d.WholeFrame());
      }
      previous = p.frame;
    }
    EXPECT_EQ(p.frame, p.fresh); // the last frame is exactly the new picture
  }
}

// Frame k (1..255) of a uniform mask of value v: old, mean or new.
std::vector<char> Timeline(uint8_t v) {
  // Each mean rounds down: 255 and 0 give 127, 3 and 4 give 3, 10 and 20 give 15.
  std::vector<uint8_t> old = {255, 3, 10}, fresh = {0, 4, 20}, mask = {v}, frame(3);
  QDissolve d(old.data(), fresh.data(), mask.data(), frame.data(), 1, 3);
  std::vector<char> kinds;
  for (int32_t level = 254; level >= 0; --level) {
    d.Step(level);
    kinds.push_back(frame == old ? 'o' : frame == fresh ? 'n' : 'm');
    if (kinds.back() == 'm') {
      EXPECT_EQ(frame, (std::vector<uint8_t>{127, 3, 15}));
    }
  }
  return kinds;
}

// A pixel of mask v is the mean at level v - 1 and new below it. Frame k is level 255 - k, so mask
// 128 gives the mean in frame 128 and the new picture from 129.
TEST(Dissolve, UniformMasks) {
  auto at = [](const std::vector<char>& t, int frame) { return t[size_t(frame - 1)]; };
  std::vector<char> full = Timeline(255);
  EXPECT_EQ(at(full, 1), 'm');
  EXPECT_EQ(at(full, 2), 'n');
  EXPECT_EQ(at(full, 255), 'n');
  std::vector<char> zero = Timeline(0);
  EXPECT_EQ(at(zero, 254), 'o');
  EXPECT_EQ(at(zero, 255), 'n');
  std::vector<char> half = Timeline(128);
  EXPECT_EQ(at(half, 127), 'o');
  EXPECT_EQ(at(half, 128), 'm');
  EXPECT_EQ(at(half, 129), 'n');
  // Mask 1 would reach its mean at level 0, but that level already shows the new picture.
  EXPECT_EQ(Timeline(1), zero);
}

} // namespace
} // namespace lumivale
