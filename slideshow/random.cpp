/*
 * Deals out indices in rounds, with one bit per index telling whether it was used in the current
 * round. Next draws at random while plenty are unused, then takes the leftovers in ascending
 * order; a finished round is cleared only at the following call. Remaining must equal the number
 * of clear bits in Marks, so marks are changed through QPicker's methods, which update both.
 */
#include "slideshow/random.h"

#include <cassert>
#include <utility>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "foundation/random.h"
#include "platform/clock.h"

namespace lumivale {

void QBitSet::Resize(int32_t n) {
  // Inside a frame, so that an allocation failure raises instead of leaving
  // the set with too few words.
  MonRun([&] {
    Count = n;
    MemAlloc(Words, int32_t((int64_t(n) + 31) / 32) * 4);
  });
}

void QBitSet::Release() {
  MemFree(Words);
  Words = nullptr;
  Count = 0;
}

void QBitSet::Fill(bool value) {
  int32_t words = int32_t((int64_t(Count) + 31) / 32);
  FillBytes(value ? 255 : 0, words * 4, Words);
}

void QBitSet::SetBit(int32_t i, bool value) {
  if (i < 0 || i >= Count) return;
  uint32_t bit = 1u << (i % 32);
  if (value)
    Words[i / 32] |= bit;
  else
    Words[i / 32] &= ~bit;
}

bool QBitSet::GetBit(int32_t i) const {
  if (i < 0 || i >= Count) return false;
  return (Words[i / 32] >> (i % 32)) & 1u;
}

int32_t QBitSet::FirstWith(bool value) const {
  uint32_t opposite = value ? 0u : ~0u;
  int32_t words = int32_t((int64_t(Count) + 31) / 32);
  for (int32_t w = 0; w < words; ++w) {
    if (Words[w] == opposite) continue; // 32 bits that cannot match
    // The bound by Count keeps out the spare bits of the last word, which Fill sets as well.
    for (int32_t i = w * 32; i < w * 32 + 32 && i < Count; ++i)
      if (GetBit(i) == value) return i;
  }
  return PickNone;
}

QPicker::~QPicker() {
  Marks.Release();
}

void QPicker::SetCount(int32_t n) {
  if (n <= 0)
    Marks.Release();
  else
    Marks.Resize(n);
  Marks.Fill(false);
  Remaining = Marks.Count;
  // For 50 indices this is 2 + 1 = 3: random draws go on while at least 4 are unused. The + 1
  // keeps small sets from drawing at random for a single leftover.
  SequentialThreshold = TruncInt((long double)n * 0.05L) + 1;
}

void QPicker::Insert(const QBitSet& kept) {
  const int32_t old = Count();
  const int32_t n = kept.Count;
  assert(n >= old);
  if (old == 0) {
    SetCount(n);
    return;
  }
  QBitSet moved;
  struct Release {
    QBitSet& set;
    ~Release() { set.Release(); }
  } release{moved};
  moved.Resize(n);
  moved.Fill(false);
  int32_t last = Last;
  int32_t from = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!kept.GetBit(i)) continue;
    // With kept bits 1, 0, 1 the old indices 0 and 1 move to 0 and 2, and a Last of 1 becomes 2.
    moved.SetBit(i, Marks.GetBit(from));
    if (from == Last) last = i;
    ++from;
  }
  assert(from == old);
  // The tracked blocks change owners; the old marks go with Release.
  MemSwap(reinterpret_cast<void*&>(Marks.Words), reinterpret_cast<void*&>(moved.Words));
  std::swap(Marks.Words, moved.Words);
  std::swap(Marks.Count, moved.Count);
  Remaining += n - old;
  SequentialThreshold = TruncInt((long double)n * 0.05L) + 1;
  Last = last;
}

void QPicker::ClearMarks() {
  Marks.Fill(false);
  Remaining = Marks.Count;
}

void QPicker::SetUsed(int32_t i, bool used) {
  if (i < 0 || i >= Count()) return;
  bool was = Marks.GetBit(i);
  if (used && !was) --Remaining;
  if (!used && was) ++Remaining;
  Marks.SetBit(i, used);
}

void QPicker::Reseed() {
  Seed ^= GetTickCount();
}

int32_t QPicker::Next() {
  int32_t n = Count();
  if (Remaining <= 0 && n > 0) ClearMarks();
  int32_t r;
  if (Remaining <= 0) {
    r = PickNone;
  } else if (RandomOrder && n >= 3) {
    if (SequentialThreshold < Remaining) {
      // At least two unused indices remain, so one of them differs from Last.
      do {
        r = int32_t(PrivateRandom(uint32_t(n), Seed));
      } while (IsUsed(r) || r == Last);
    } else {
      // Last needs no test here: with 3 or more indices a fresh round opens in the random branch,
      // so Last is already marked.
      r = Marks.FirstWith(false);
    }
  } else {
    // Follows Last, not the marks: two entries give 0, 1, 0, 1, and a single entry repeats.
    r = Last == PickNone ? 0 : int32_t((int64_t(Last) + 1) % n);
  }
  if (r != PickNone) SetUsed(r, true);
  Last = r;
  return r;
}

} // namespace lumivale
