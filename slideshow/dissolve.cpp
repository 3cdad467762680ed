#include "slideshow/dissolve.h"

#include <cassert>
#include <cstring>

namespace lumivale {

QDissolve::QDissolve(const uint8_t* oldPixels, const uint8_t* newPixels, const uint8_t* mask,
                     uint8_t* frame, int64_t count, int32_t bytesPerPixel)
    : old_(oldPixels), new_(newPixels), frame_(frame), count_(count), bpp_(bytesPerPixel) {
  // Counting sort of the pixel indices by mask value.
  int64_t histogram[256] = {};
  for (int64_t p = 0; p < count; ++p) ++histogram[mask[p]];
  first_[0] = 0;
  for (int v = 0; v < 256; ++v) first_[v + 1] = first_[v] + histogram[v];
  order_.resize(size_t(count));
  int64_t fill[256];
  std::memcpy(fill, first_, sizeof fill);
  for (int64_t p = 0; p < count; ++p) order_[size_t(fill[mask[p]]++)] = uint32_t(p);
}

void QDissolve::Note(int32_t value) {
  runStart_[changedRuns_] = order_.data() + first_[value];
  runCount_[changedRuns_] = first_[value + 1] - first_[value];
  ++changedRuns_;
}

void QDissolve::Mean(int32_t value) {
  Note(value);
  const uint32_t* p = order_.data() + first_[value];
  const uint32_t* end = order_.data() + first_[value + 1];
  if (bpp_ == 3) {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * 3;
      frame_[o] = uint8_t((old_[o] + new_[o]) >> 1);
      frame_[o + 1] = uint8_t((old_[o + 1] + new_[o + 1]) >> 1);
      frame_[o + 2] = uint8_t((old_[o + 2] + new_[o + 2]) >> 1);
    }
  } else {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * size_t(bpp_);
      for (int32_t k = 0; k < bpp_; ++k) frame_[o + k] = uint8_t((old_[o + k] + new_[o + k]) >> 1);
    }
  }
}

void QDissolve::Take(int32_t value, const uint8_t* source) {
  Note(value);
  const uint32_t* p = order_.data() + first_[value];
  const uint32_t* end = order_.data() + first_[value + 1];
  if (bpp_ == 3) {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * 3;
      frame_[o] = source[o];
      frame_[o + 1] = source[o + 1];
      frame_[o + 2] = source[o + 2];
    }
  } else {
    for (; p < end; ++p) {
      size_t o = size_t(*p) * size_t(bpp_);
      std::memcpy(frame_ + o, source + o, size_t(bpp_));
    }
  }
}

void QDissolve::Step(int32_t level) {
  assert(level == next_ - 1 && level >= 0);
  next_ = level;
  changedRuns_ = 0;
  if (level == 254) {
    // The first frame: the old picture, with the pixels of value 255 at
    // their mean.
    std::memcpy(frame_, old_, size_t(count_) * size_t(bpp_));
    Mean(255);
    return;
  }
  if (level == 0) {
    // The last frame is exactly the new picture: values 2 (mean), 1 and 0
    // (still old) all become new.
    Take(2, new_);
    Take(1, new_);
    Take(0, new_);
    return;
  }
  Take(level + 2, new_);
  Mean(level + 1);
}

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
