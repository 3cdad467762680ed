// Stepping through the show with keys: the next photo now, back to the
// slides before, and a pause. The show keeps a short record of its last
// slides, by catalogue index, so that going back prepares a slide again
// without a pick: the photo picker's round is not disturbed, and a photo
// brought back is not counted as shown twice.
#include "slideshow/photosaver.h"
#include "slideshow/round.h"

namespace lumivale {

namespace {

// How many slides the show can go back.
constexpr size_t ShownSlidesKept = 16;

} // namespace

bool QPhotoSaver::StepKey(uint32_t key, bool repeat) {
  if (!StepKeys || !Running || Black) return false;
  switch (key) {
  case VK_RIGHT:
  case VK_NEXT:
    if (!repeat) FStep = stNext;
    return true;
  case VK_LEFT:
  case VK_PRIOR:
    if (!repeat && FShownAt > 0) FStep = stBack;
    return true;
  case VK_SPACE:
    if (!repeat) Paused = !Paused;
    return true;
  default:
    return false;
  }
}

int32_t QPhotoSaver::NextPhotoIndex(QPicker& picker) {
  if (&picker != PhotoPicker.get()) return picker.Next();
  if (FAgain) return FAgainNext < FAgain->Photos.size() ? FAgain->Photos[FAgainNext++] : PickNone;
  if (Round) Round->Picking(picker);
  const int32_t index = picker.Next();
  if (StepKeys && !FShown.empty()) FShown.back().Photos.push_back(index);
  return index;
}

bool QPhotoSaver::PrepareSlide(bool back) {
  if (!StepKeys) {
    PrepareNextPictures();
    return false;
  }
  const bool again = back ? FShownAt > 0 : FShownAt + 1 < FShown.size();
  if (!again) {
    FShown.push_back({{}, Seed, SlideCount});
    if (FShown.size() > ShownSlidesKept) FShown.pop_front();
    FShownAt = FShown.size() - 1;
    PrepareNextPictures();
    return false;
  }
  FShownAt = back ? FShownAt - 1 : FShownAt + 1;
  // Prepared as the first time, from the same place of the saver's stream
  // and the same count of slides before it, so that a photo that came
  // turned or mirrored comes so again; then both go on as they were.
  struct QAgain {
    QPhotoSaver& saver;
    uint32_t Seed = saver.Seed;
    int32_t SlideCount = saver.SlideCount;
    ~QAgain() {
      saver.FAgain = nullptr;
      saver.Seed = Seed;
      saver.SlideCount = SlideCount;
    }
  } restore{*this};
  FAgain = &FShown[FShownAt];
  FAgainNext = 0;
  Seed = FAgain->Seed;
  SlideCount = FAgain->SlideCount;
  PrepareNextPictures();
  return true;
}

void QPhotoSaver::FollowCatalogue(const std::vector<int32_t>& added) {
  // An entry moves up by the new entries that come before its new place.
  for (QShownSlide& slide : FShown)
    for (int32_t& index : slide.Photos) {
      if (index == PickNone) continue;
      for (int32_t place : added) {
        if (place > index) break;
        ++index;
      }
    }
}

} // namespace lumivale
