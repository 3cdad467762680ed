#include "slideshow/catalogue.h"

#include <algorithm>
#include <cassert>
#include <functional>

#include "foundation/primitives.h"
#include "input/picture.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/window.h"
#include "slideshow/round.h"

namespace lumivale {

namespace {

bool IsPictureName(const std::string& name, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns)
    if (MatchesMask(name, pattern)) return true;
  return false;
}

} // namespace

QPictureWalk::QPictureWalk(const std::string& folder, int32_t maxDepth)
    : FPatterns(PicturePatterns()), FMaxDepth(maxDepth) {
  FPending.push_back({folder, 0, false});
}

void QPictureWalk::Step(QStringList& found) {
  if (FPending.empty()) {
    if (FLinked.empty()) return;
    // The folders behind links come once every real folder is listed, the
    // links nearest the top first, then in catalogue order: which of two
    // links to one folder lends it its path depends on the tree alone.
    const QCatalogueOrder order;
    std::sort(FLinked.begin(), FLinked.end(), [&order](const QPending& a, const QPending& b) {
      return a.Depth != b.Depth ? a.Depth > b.Depth : order(b.Path, a.Path);
    });
    FPending.swap(FLinked);
  }
  const QPending folder = std::move(FPending.back());
  FPending.pop_back();

  QFileService& files = FileService();
  const std::string where = folder.Path.empty() ? std::string(".") : folder.Path;
  QFolderIdentity identity;
  if (files.FolderIdentity(where, identity)) {
    if (!FSeen.insert(identity).second) return; // listed already, by another way
  } else if (folder.Linked) {
    return; // a link that might lead back into the walk
  }
  QFolderHandle handle = files.FolderOpen(where);
  if (!handle) return; // gone, or not ours to read
  struct Close {
    QFileService& files;
    QFolderHandle handle;
    ~Close() { files.FolderClose(handle); }
  } close{files, handle};

  std::string name, path;
  QEntryKind kind;
  QFileStatus status;
  while (files.FolderRead(handle, name, kind)) {
    if (name == "." || name == "..") continue;
    path = folder.Path;
    path += name;
    bool isFolder = kind == QEntryKind::Folder;
    bool isLink = kind == QEntryKind::Link;
    // The listing tells files from folders; only what a link leads to, or
    // an entry the listing leaves unsaid, needs a look at the entry.
    if (isLink || kind == QEntryKind::Unknown) {
      if (!files.FolderEntryStatus(path, status)) continue;
      isFolder = (status.Attr & faDirectory) != 0;
      isLink = status.Link;
    }
    if ((!isFolder || folder.Depth == 0) && IsPictureName(name, FPatterns)) found.push_back(path);
    if (isFolder && name[0] != '.' && folder.Depth < FMaxDepth)
      (isLink ? FLinked : FPending)
          .push_back({path + PathDelim, folder.Depth + 1, isLink || folder.Linked});
  }
}

bool CatalogueLess(const std::string& a, const std::string& b) {
  return QCatalogueOrder()(a, b);
}

void CatalogueMerge(QStringList& list, QStringList& found, QPicker* picker,
                    std::vector<int32_t>* added) {
  assert(!picker || picker->Count() == int32_t(list.size()));
  if (added) added->clear();
  const QCatalogueOrder order;
  std::sort(found.begin(), found.end(), std::cref(order));
  found.erase(std::unique(found.begin(), found.end()), found.end());
  if (found.empty()) return;

  // First where each entry goes, then the picker, then the move: a failure
  // leaves List and Picker as they were.
  const size_t total = list.size() + found.size();
  QBitSet kept; // which places of the merged list hold an entry of List
  struct Release {
    QBitSet& set;
    ~Release() { set.Release(); }
  } release{kept};
  kept.Resize(int32_t(total));
  kept.Fill(false);
  size_t i = 0, j = 0, place = 0;
  while (i < list.size() || j < found.size()) {
    if (j < found.size() && i < list.size() && found[j] == list[i]) {
      found[j++].clear(); // listed before; no entry is empty
    } else if (j < found.size() && (i == list.size() || order(found[j], list[i]))) {
      ++j;
      ++place;
    } else {
      kept.SetBit(int32_t(place++), true);
      ++i;
    }
  }
  found.erase(std::remove(found.begin(), found.end(), std::string()), found.end());
  kept.Count = int32_t(place);
  QStringList merged;
  merged.reserve(place);
  if (picker) picker->Insert(kept);
  i = j = 0;
  if (added) added->reserve(found.size());
  for (size_t p = 0; p < place; ++p) {
    if (kept.GetBit(int32_t(p))) {
      merged.push_back(std::move(list[i++]));
    } else {
      merged.push_back(std::move(found[j++]));
      if (added) added->push_back(int32_t(p));
    }
  }
  list.swap(merged);
  found.clear();
}

void QPhotoSaver::StartCatalogue() {
  PhotoList.clear();
  PhotoWalk = std::make_unique<QPictureWalk>(PhotoFolder);
  ResetPicker(PhotoPicker, 0);
  Round = ResumeRound ? QRoundMemory::Open(SystemService().StateFolder(), PhotoFolder) : nullptr;
  ListPhotos(CatalogueStartSeconds, false);
}

void QPhotoSaver::ContinueCatalogue() {
  ListPhotos(CatalogueSliceSeconds, true);
}

void QPhotoSaver::SaveRound() noexcept {
  if (Round && PhotoPicker) Round->Save(PhotoList, *PhotoPicker, !PhotoWalk);
}

void QPhotoSaver::ListPhotos(double seconds, bool watchMouse) {
  if (!PhotoWalk) return;
  QStopwatch watch;
  StopwatchStart(watch);
  QStringList found;
  // Past the time only while the round has not enough left for the next
  // slide (one photo for each monitor that shows one of its own): photos
  // unused in it, and those found that the remembered round has not shown.
  const int64_t wanted = PhotosPerSlide();
  size_t looked = 0;
  int64_t fresh = 0;
  auto tooFewToShow = [&] {
    for (; fresh + PhotoPicker->Remaining < wanted && looked < found.size(); ++looked)
      if (!Round || !Round->Remembers(found[looked])) ++fresh;
    return fresh + PhotoPicker->Remaining < wanted;
  };
  while (!PhotoWalk->Done() && !StopRequested &&
         (StopwatchElapsed(watch) < seconds || tooFewToShow())) {
    PhotoWalk->Step(found);
    if (!ProcessMessages()) StopShow(); // the application is ending
    if (watchMouse) CheckMouse();
  }
  std::vector<int32_t> added;
  CatalogueMerge(PhotoList, found, PhotoPicker.get(), Round || StepKeys ? &added : nullptr);
  if (Round) Round->Recall(PhotoList, added, *PhotoPicker);
  if (StepKeys) FollowCatalogue(added);
  if (PhotoWalk->Done()) PhotoWalk.reset();
}

} // namespace lumivale
