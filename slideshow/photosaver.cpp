#include "slideshow/photosaver.h"

#include "foundation/random.h"
#include "input/picture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "shell/settings.h"

namespace lumivale {

QPhotoSaver::QPhotoSaver(QWindowId form) : Form(form) {
  PhotoFolder = ProgramFolder();
  RasterInit(CurrentPicture);
  RasterInit(NextPicture);
  Seed ^= GetTickCount();
  // The framework's hooks lead to the slideshow's own behaviour, unless one
  // of the slideshow's hooks replaces it.
  OnShow = [this](QSaver&) {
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
  StopRequested = true;
}

void QPhotoSaver::CheckMouse() {
  if (MouseMoved()) StopShow();
}

namespace {

// Adds Entry at its sorted place unless an equal entry is there already.
void AddSorted(QStringList& list, const std::string& entry) {
  size_t lo = 0, hi = list.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = AnsiCompareText(list[mid], entry);
    if (c == 0) return;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  list.insert(list.begin() + std::ptrdiff_t(lo), entry);
}

} // namespace

void QPhotoSaver::ListPictures(const std::string& folder, QStringList& list) {
  list.clear();
  std::string base = AppendBackslash(folder);
  for (const std::string& pattern : PicturePatterns()) {
    QSearchRec rec;
    if (FindFirst(base + pattern, faAnyFile, rec) == 0) {
      do {
        AddSorted(list, base + rec.Name);
      } while (FindNext(rec) == 0);
    }
    FindClose(rec);
  }
}

void QPhotoSaver::BuildCatalogue(const std::string& folder, QStringList& list,
                                 std::unique_ptr<QPicker>& picker) {
  ListPictures(folder, list);
  if (!picker) picker = std::make_unique<QPicker>();
  picker->SetCount(int32_t(list.size()));
  picker->RandomOrder = RandomOrder;
  picker->Reseed();
}

} // namespace lumivale
