// The frame composition of a mask dissolve. Frame L (L = 254 down to 0) of a
// transition shows, for each pixel p with mask value m = Mask[p]:
//   m = L + 1 : the mean of old and new, (old + new) div 2 per byte;
//   m > L + 1 : the new picture;
//   otherwise : the old picture;
// and frame 0 is exactly the new picture.
//
// Between two consecutive frames only the pixels whose mask value is L + 1
// (old -> mean) or L + 2 (mean -> new) change. QDissolve sorts the pixel
// indices by mask value once per transition and then updates just those
// pixels, so a whole transition costs a few passes over the picture instead
// of 255.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw.h"

namespace lumivale {

class QDissolve {
public:
  // Old, New and Frame hold Count pixels of BytesPerPixel bytes (3 here);
  // Mask holds Count bytes. None is owned; all must outlive the dissolve.
  QDissolve(const uint8_t* oldPixels, const uint8_t* newPixels, const uint8_t* mask, uint8_t* frame,
            int64_t count, int32_t bytesPerPixel);

  // Brings the frame to level L. The first call must be L = 254; every
  // later call the next lower level.
  void Step(int32_t level);

  // True after the first Step: the whole frame is new to whoever shows it.
  bool WholeFrame() const { return next_ == 254; }
  // Otherwise the pixel indices whose value changed in the last Step, in at
  // most three runs (one per mask value involved).
  int32_t ChangedRuns() const { return changedRuns_; }
  const uint32_t* ChangedPixels(int32_t run) const { return runStart_[run]; }
  int64_t ChangedCount(int32_t run) const { return runCount_[run]; }

private:
  void Mean(int32_t value);
  void Take(int32_t value, const uint8_t* source);
  void Note(int32_t value);

  const uint8_t* old_;
  const uint8_t* new_;
  uint8_t* frame_;
  int64_t count_;
  int32_t bpp_;
  std::vector<uint32_t> order_; // pixel indices sorted by mask value
  int64_t first_[257] = {};     // order_[first_[v] .. first_[v + 1]) have value v
  int32_t next_ = 255;          // the level Step expects next, + 1
  int32_t changedRuns_ = 0;
  const uint32_t* runStart_[3] = {};
  int64_t runCount_[3] = {};
};

// The pixels the dissolve's last Step changed, as the change list of a draw
// of the frame (meaningless while WholeFrame()).
QDrawChanges DissolveChanges(const QDissolve& dissolve);

// The straightforward composition of frame L, for reference and tests.
void ComposeFrame(const uint8_t* oldPixels, const uint8_t* newPixels, const uint8_t* mask,
                  uint8_t* frame, int64_t count, int32_t bytesPerPixel, int32_t level);

} // namespace lumivale
