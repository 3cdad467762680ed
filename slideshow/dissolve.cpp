/*
 * Blends one picture into another in 255 frames, ordered by a mask: the higher a pixel's mask
 * value, the sooner it changes. The constructor groups pixel indices by value, so that Step
 * rewrites just the groups due at its level and relies on the frame left by the step before.
 * DissolveChanges hands on the groups just changed. ComposeFrame computes the same frame for a
 * level from scratch.
 */
#include "slideshow/dissolve.h"

#include <cassert>
#include <cstring>

namespace lumivale {

QDissolve::QDissolve(const uint8_t* oldPixels, const uint8_t* newPixels, const uint8_t* mask,
                     uint8_t* frame, int64_t count, int32_t bytesPerPixel)
    : FOld(oldPixels), FNew(newPixels), FFrame(frame), FCount(count),
      FBytesPerPixel(bytesPerPixel) {
  // Counting sort of the pixel indices by mask value.
  int64_t histogram[256] = {};
  // For the mask 255, 0, 255, group 0 starts at 0, groups 1 to 255 start at 1, the end mark is 3,
  // and the order becomes 1, 0, 2.
  for (int64_t p = 0; p < count; ++p) ++histogram[mask[p]];
  FFirst[0] = 0;
  for (int v = 0; v < 256; ++v) FFirst[v + 1] = FFirst[v] + histogram[v];
  FOrder.resize(size_t(count));
  int64_t fill[256];
  std::memcpy(fill, FFirst, sizeof fill);
  // Advances a copy of the starts, because Mean and Take still need FFirst intact. Indices are
  // stored in 32 bits, which limits the pixel count.
  for (int64_t p = 0; p < count; ++p) FOrder[size_t(fill[mask[p]]++)] = uint32_t(p);
}

void QDissolve::Note(int32_t value) {
  FRunStart[FChangedRuns] = FOrder.data() + FFirst[value];
  FRunCount[FChangedRuns] = FFirst[value + 1] - FFirst[value];
  ++FChangedRuns;
}

// Reads both pictures rather than the frame, and rounds down: 255 and 254 give 254. The sum is an
// int, so it cannot wrap.
void QDissolve::Mean(int32_t value) {
  Note(value);
  const uint32_t* p = FOrder.data() + FFirst[value];
  const uint32_t* end = FOrder.data() + FFirst[value + 1];
  if (FBytesPerPixel == 3) {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * 3;
      FFrame[o] = uint8_t((FOld[o] + FNew[o]) >> 1);
      FFrame[o + 1] = uint8_t((FOld[o + 1] + FNew[o + 1]) >> 1);
      FFrame[o + 2] = uint8_t((FOld[o + 2] + FNew[o + 2]) >> 1);
    }
  } else {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * size_t(FBytesPerPixel);
      for (int32_t k = 0; k < FBytesPerPixel; ++k)
        FFrame[o + k] = uint8_t((FOld[o + k] + FNew[o + k]) >> 1);
    }
  }
}

void QDissolve::Take(int32_t value, const uint8_t* source) {
  Note(value);
  const uint32_t* p = FOrder.data() + FFirst[value];
  const uint32_t* end = FOrder.data() + FFirst[value + 1];
  if (FBytesPerPixel == 3) {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * 3;
      FFrame[o] = source[o];
      FFrame[o + 1] = source[o + 1];
      FFrame[o + 2] = source[o + 2];
    }
  } else {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * size_t(FBytesPerPixel);
      std::memcpy(FFrame + o, source + o, size_t(FBytesPerPixel));
    }
  }
}

// Levels must run 254, 253 and so on to 0 without gaps. At level 100, value 102 goes from mean to
// new and value 101 from old to mean; a skipped level would leave its groups behind.
void QDissolve::Step(int32_t level) {
  assert(level == FNext - 1 && level >= 0);
  FNext = level;
  FChangedRuns = 0;
  if (level == 254) {
    // The first frame: the old picture, with the pixels of value 255 at
    // their mean.
    std::memcpy(FFrame, FOld, size_t(FCount) * size_t(FBytesPerPixel));
    // The one run noted for this frame; the copied old picture is not reported as a change.
    Mean(255);
    return;
  }
  if (level == 0) {
    // The last frame is exactly the new picture: values 2 (mean), 1 and 0
    // (still old) all become new.
    Take(2, FNew);
    Take(1, FNew);
    Take(0, FNew);
    return;
  }
  Take(level + 2, FNew);
  Mean(level + 1);
}

// Call it between one Step and the next, which starts the runs afresh.
QDrawChanges DissolveChanges(const QDissolve& dissolve) {
  QDrawChanges changes;
  changes.Runs = dissolve.ChangedRuns();
  for (int32_t r = 0; r < changes.Runs; ++r) {
    changes.Pixels[r] = dissolve.ChangedPixels(r);
    changes.Counts[r] = dissolve.ChangedCount(r);
  }
  return changes;
}

void ComposeFrame(const uint8_t* oldPixels, const uint8_t* newPixels, const uint8_t* mask,
                  uint8_t* frame, int64_t count, int32_t bytesPerPixel, int32_t level) {
  // The general rule would leave value 1 at its mean and value 0 old, so the last level copies the
  // new picture whole.
  if (level == 0) {
    std::memcpy(frame, newPixels, size_t(count) * size_t(bytesPerPixel));
    return;
  }
  for (int64_t p = 0; p < count; ++p) {
    int32_t m = mask[p];
    size_t o = size_t(p) * size_t(bytesPerPixel);
    for (int32_t k = 0; k < bytesPerPixel; ++k) {
      if (m == level + 1)
        frame[o + k] = uint8_t((oldPixels[o + k] + newPixels[o + k]) >> 1);
      else if (m > level + 1)
        frame[o + k] = newPixels[o + k];
      else
        frame[o + k] = oldPixels[o + k];
    }
  }
}

} // namespace lumivale
