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
  bool WholeFrame() const { return FNext == 254; }
  // Otherwise the pixel indices whose value changed in the last Step, in at
  // most three runs (one per mask value involved).
  int32_t ChangedRuns() const { return FChangedRuns; }
  const uint32_t* ChangedPixels(int32_t run) const { return FRunStart[run]; }
  int64_t ChangedCount(int32_t run) const { return FRunCount[run]; }

private:
  void Mean(int32_t value);
  void Take(int32_t value, const uint8_t* source);
  void Note(int32_t value);

  const uint8_t* FOld;
  const uint8_t* FNew;
  uint8_t* FFrame;
  int64_t FCount;
  int32_t FBytesPerPixel;
  std::vector<uint32_t> FOrder; // pixel indices sorted by mask value
  int64_t FFirst[257] = {};     // FOrder[FFirst[v] .. FFirst[v + 1]) have value v
  int32_t FNext = 255;          // the level Step expects next, + 1
  int32_t FChangedRuns = 0;
  const uint32_t* FRunStart[3] = {};
  int64_t FRunCount[3] = {};
};

// The pixels the dissolve's last Step changed, as the change list of a draw
// of the frame (meaningless while WholeFrame()).
QDrawChanges DissolveChanges(const QDissolve& dissolve);

// The straightforward composition of frame L, for reference and tests.
void ComposeFrame(const uint8_t* oldPixels, const uint8_t* newPixels, const uint8_t* mask,
                  uint8_t* frame, int64_t count, int32_t bytesPerPixel, int32_t level);

} // namespace lumivale
