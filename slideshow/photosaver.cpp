/*
 * Wires the slideshow into the screen-saver framework and builds its picture lists. The
 * constructor fills each framework hook with a lambda that runs the slideshow's replacement hook
 * or else the built-in behaviour. Listing goes through a folder walk whose finds are merged into a
 * sorted list, and a picker is then sized to that list, so its picks work as indices into it.
 */
#include "slideshow/photosaver.h"

#include "foundation/primitives.h"
#include "foundation/random.h"
#include "input/picture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "shell/settings.h"
#include "slideshow/catalogue.h"
#include "slideshow/round.h"

namespace lumivale {

QPhotoSaver::QPhotoSaver(QWindowId form) : Form(form) {
  PhotoFolder = ProgramFolder();
  RasterInit(CurrentPicture);
  RasterInit(NextPicture);
  Seed ^= GetTickCount();
  // The framework's hooks lead to the slideshow's own behaviour, unless one
  // of the slideshow's hooks replaces it.
  OnShow = [this](QSaver&) {
    // Hooks are tested when the event comes, not here, so one assigned after construction still
    // takes effect.
    if (OnBeforeShow) OnBeforeShow(*this);
    if (OnRunShow)
      OnRunShow(*this);
    else
      RunShow();
    if (OnAfterShow) OnAfterShow(*this);
  };
  OnPreviewStart = [this](QSaver&) {
    if (OnRunPreviewStart)
      OnRunPreviewStart(*this);
    else
      PreviewStart();
  };
  OnPreviewPaint = [this](QSaver&) {
    if (OnRunPreviewPaint)
      OnRunPreviewPaint(*this);
    else
      PreviewPaint();
  };
  OnPreviewEnd = [this](QSaver&) {
    if (OnRunPreviewEnd)
      OnRunPreviewEnd(*this);
    else
      PreviewEnd();
  };
  // Configuring has no built-in fallback: without OnSettings nothing happens.
  OnConfigure = [this](QSaver&) {
    if (OnSettings) OnSettings(*this);
  };
  OnInstall = [this](QSaver&) {
    if (OnRunInstall)
      OnRunInstall(*this);
    else
      InstallAsSystemSaver(ClockService().ProgramPath());
  };
}

QPhotoSaver::~QPhotoSaver() {
  RasterFree(CurrentPicture);
  RasterFree(NextPicture);
}

void QPhotoSaver::SetPhotoFolder(const std::string& path) {
  PhotoFolder = AppendBackslash(path);
}

void QPhotoSaver::SetTransitionFolder(const std::string& path) {
  TransitionFolder = AppendBackslash(path);
}

uint32_t QPhotoSaver::SaverRandom(uint32_t n) {
  return PrivateRandom(n, Seed);
}

void QPhotoSaver::StopShow() {
  // Only raises a flag; the show ends once its own code looks at it.
  StopRequested = true;
}

void QPhotoSaver::CheckMouse() {
  if (MouseMoved()) StopShow();
}

void QPhotoSaver::ListPictures(const std::string& folder, QStringList& list) {
  list.clear();
  // Depth 0 leaves a single folder to list, so one Step completes the walk.
  QPictureWalk walk(AppendBackslash(folder), 0);
  QStringList found;
  walk.Step(found);
  CatalogueMerge(list, found, nullptr);
}

void QPhotoSaver::BuildCatalogue(const std::string& folder, QStringList& list,
                                 std::unique_ptr<QPicker>& picker) {
  ListPictures(folder, list);
  ResetPicker(picker, int32_t(list.size()));
}

// Time is checked between folders only: with 0.25 seconds and the first picture found at 0.4,
// listing stops after that folder.
void QPhotoSaver::ListPictureTree(const std::string& folder, QStringList& list, double seconds) {
  list.clear();
  QPictureWalk walk(AppendBackslash(folder));
  QStringList found;
  QStopwatch watch;
  StopwatchStart(watch);
  while (!walk.Done() && (found.empty() || StopwatchElapsed(watch) < seconds)) walk.Step(found);
  CatalogueMerge(list, found, nullptr);
}

void QPhotoSaver::ResetPicker(std::unique_ptr<QPicker>& picker, int32_t count) {
  // An existing picker is reused, and takes over RandomOrder as it stands now.
  if (!picker) picker = std::make_unique<QPicker>();
  picker->SetCount(count);
  picker->RandomOrder = RandomOrder;
  picker->Reseed();
}

} // namespace lumivale
