// The picker that hands out catalogue indices: every index once per round,
// in random order, never the same index twice in a row.
#pragma once

#include <cstdint>

namespace lumivale {

// "No index".
constexpr int32_t PickNone = 2147483647;

// A set of Count bits in tracked memory (registered under &Words, so a
// bit set is never copied).
struct QBitSet {
  int32_t Count = 0;
  uint32_t* Words = nullptr;

  QBitSet() = default;
  QBitSet(const QBitSet&) = delete;
  QBitSet& operator=(const QBitSet&) = delete;

  // Count := n; the words are re-allocated, their content undefined until
  // Fill. Raises EMon when the memory cannot be had.
  void Resize(int32_t n);
  void Release();
  void Fill(bool value);
  void SetBit(int32_t i, bool value); // outside 0..Count-1: nothing
  bool GetBit(int32_t i) const;       // outside: false
  // Lowest index whose bit equals Value, or PickNone.
  int32_t FirstWith(bool value) const;
};

class QPicker {
public:
  QBitSet Marks;
  bool RandomOrder = true;
  int32_t Last = PickNone;
  int32_t Remaining = 0;
  int32_t SequentialThreshold = 1;
  uint32_t Seed = 0;

  QPicker() = default;
  virtual ~QPicker();
  QPicker(const QPicker&) = delete;
  QPicker& operator=(const QPicker&) = delete;

  // Starts afresh over n indices; Last survives.
  void SetCount(int32_t n);
  // Grows the picker to Kept.Count indices without starting afresh: the old
  // indices, in order, move to the positions whose bit in Kept is set and
  // keep their marks (Last follows its index); the other positions are new
  // and unused in this round. Kept must hold one set bit per old index.
  // Raises EMon when the memory cannot be had (the picker is then as before).
  void Insert(const QBitSet& kept);
  void ClearMarks();
  int32_t Count() const { return Marks.Count; }
  bool IsUsed(int32_t i) const { return Marks.GetBit(i); }
  void SetUsed(int32_t i, bool used);
  // Seed := Seed xor the tick count.
  void Reseed();
  // The next index, or PickNone for an empty catalogue.
  int32_t Next();
};

} // namespace lumivale
