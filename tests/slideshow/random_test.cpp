/*
 * Checks the bit set that marks used indices and the picker that draws photo indices with it. A
 * picker gets its size from SetCount or Insert, then Next hands out each index once per round
 * before the next round starts. Its order follows from its seed, so tests fix the seed or the
 * clock. Marks, Remaining and Last have to agree with each other when photos are marked or the
 * catalogue grows.
 */
#include "slideshow/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/memory.h"
#include "platform/desktop/headless/host_services.h"

namespace lumivale {
namespace {

TEST(BitSet, SetGetAndFirstWith) {
  QBitSet s;
  EXPECT_EQ(s.FirstWith(false), PickNone);
  s.Resize(70);
  s.Fill(true);
  // 70 bits do not fill the last word; its unused bits must not be reported as a find.
  EXPECT_EQ(s.FirstWith(false), PickNone);
  s.SetBit(69, false);
  EXPECT_EQ(s.FirstWith(false), 69); // past two whole words of ones
  s.SetBit(33, false);
  EXPECT_EQ(s.FirstWith(false), 33);
  EXPECT_EQ(s.FirstWith(true), 0);
  s.SetBit(70, false); // outside: ignored
  s.SetBit(-1, false);
  EXPECT_FALSE(s.GetBit(70));
  EXPECT_FALSE(s.GetBit(-1));
  EXPECT_TRUE(MemIsTracked(s.Words));
  s.Release();
  EXPECT_EQ(s.Count, 0);
  EXPECT_EQ(s.Words, nullptr);
}

std::vector<int32_t> Picks(QPicker& p, int count) {
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(p.Next());
  return out;
}

TEST(Picker, SmallCatalogues) {
  QPicker p;
  p.SetCount(0);
  EXPECT_EQ(Picks(p, 3), (std::vector<int32_t>{PickNone, PickNone, PickNone}));
  p.SetCount(1);
  EXPECT_EQ(Picks(p, 3), (std::vector<int32_t>{0, 0, 0}));
  QPicker two;
  two.SetCount(2);
  // With two photos, not repeating across the round change leaves only strict alternation.
  EXPECT_EQ(Picks(two, 5), (std::vector<int32_t>{0, 1, 0, 1, 0}));
  QPicker plain;
  plain.RandomOrder = false;
  plain.SetCount(4);
  EXPECT_EQ(Picks(plain, 6), (std::vector<int32_t>{0, 1, 2, 3, 0, 1}));
}

TEST(Picker, SequentialThreshold) {
  struct Case {
    // The values fit n / 20 + 1 in whole numbers: 19 gives 1, 20 gives 2, 100 gives 6.
    int32_t n, threshold;
  } cases[] = {{19, 1}, {20, 2}, {40, 3}, {100, 6}, {0, 1}};
  QPicker p;
  for (const Case& c : cases) {
    p.SetCount(c.n);
    EXPECT_EQ(p.SequentialThreshold, c.threshold) << c.n;
  }
}

TEST(Picker, RoundsArePermutationsWithoutRepeats) {
  for (int32_t n : {3, 7, 100}) {
    QPicker p;
    p.SetCount(n);
    p.Seed = 987654u + uint32_t(n);
    int32_t previous = PickNone;
    for (int round = 0; round < 30; ++round) {
      std::vector<int32_t> picks = Picks(p, n);
      // The last pick of one round must not open the next, or a photo would show twice running.
      EXPECT_NE(picks.front(), previous) << "n " << n << " round " << round;
      previous = picks.back();
      // The last SequentialThreshold picks come in ascending order.
      EXPECT_TRUE(std::is_sorted(picks.end() - p.SequentialThreshold, picks.end()));
      std::sort(picks.begin(), picks.end());
      // Sorted, n picks equal 0 to n - 1 only if none is missing or doubled.
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(picks[size_t(i)], i);
    }
  }
}

class FixedTicks : public QHostClock {
public:
  uint32_t ticks = 0;
  uint32_t TickCount() override { return ticks; }
};

TEST(Picker, ReseededInTheSameTickSameOrder) {
  FixedTicks clock;
  QPicker a, b, c;
  {
    QUseHost use({.Clock = &clock});
    for (QPicker* p : {&a, &b, &c}) p->SetCount(50);
    clock.ticks = 777;
    a.Reseed();
    b.Reseed();
    clock.ticks = 778;
    c.Reseed();
  }
  // 120 picks of 50 span two full rounds and part of a third, so the order is compared across
  // round changes too.
  std::vector<int32_t> order = Picks(a, 120);
  EXPECT_EQ(order, Picks(b, 120));
  EXPECT_NE(order, Picks(c, 120));
}

TEST(Picker, SetUsedKeepsRemainingInStep) {
  QPicker p;
  p.SetCount(5);
  p.SetUsed(2, true);
  p.SetUsed(2, true);
  // Marking index 2 twice takes one off Remaining, not two; index 9 below is out of range and
  // changes nothing.
  EXPECT_EQ(p.Remaining, 4);
  p.SetUsed(2, false);
  p.SetUsed(9, true);
  EXPECT_EQ(p.Remaining, 5);
  p.Last = 3;
  p.SetCount(3); // a rebuilt catalogue keeps Last
  EXPECT_EQ(p.Last, 3);
}

TEST(Picker, InsertMovesMarksAndLastWithTheirIndices) {
  QPicker p;
  p.SetCount(4);
  p.SetUsed(1, true);
  p.SetUsed(3, true);
  p.Last = 3;
  // Old 0..3 go to 1, 2, 4 and 6; 0, 3 and 5 are new.
  QBitSet kept;
  kept.Resize(7);
  kept.Fill(false);
  // Counted after kept has its memory, so only what Insert allocates and frees can shift it.
  const int32_t blocks = MemBlockCount();
  for (int32_t i : {1, 2, 4, 6}) kept.SetBit(i, true);
  // The set bit number k of kept is the new place of old index k: used 1 and 3 become 2 and 6,
  // leaving 7 - 2 = 5 to come.
  p.Insert(kept);
  EXPECT_EQ(p.Count(), 7);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(p.IsUsed(i), i == 2 || i == 6) << i;
  EXPECT_EQ(p.Last, 6);
  EXPECT_EQ(p.Remaining, 5);
  EXPECT_EQ(p.SequentialThreshold, 1);
  EXPECT_EQ(MemBlockCount(), blocks); // the old marks went back
  EXPECT_TRUE(MemIsTracked(p.Marks.Words));
  // The round goes on: five picks, none of them an index used before.
  std::vector<int32_t> rest = Picks(p, 5);
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<int32_t>{0, 1, 3, 4, 5}));
  // Insert leaves kept to its caller, who must release it.
  kept.Release();
  // From nothing it is SetCount.
  QPicker empty;
  empty.Last = 2;
  kept.Resize(3);
  kept.Fill(false);
  empty.Insert(kept);
  EXPECT_EQ(empty.Count(), 3);
  EXPECT_EQ(empty.Remaining, 3);
  EXPECT_EQ(empty.Last, 2);
  kept.Release();
}

} // namespace
} // namespace lumivale
