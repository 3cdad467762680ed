// The photo catalogue of a folder tree: the pictures of a folder and of its
// sub-folders, listed one folder at a time, so that a show can start from
// what the first folders gave and take in the rest between slides.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/file_service.h"
#include "platform/strings.h"
#include "slideshow/photosaver.h"

namespace lumivale {

// Folders more than this many levels below the photos folder are not listed.
constexpr int32_t MaxFolderDepth = 32;

// How long the show lists folders before its first slide, and after each
// slide while folders remain, in seconds. Listing goes on past them while the
// catalogue has nothing left to show in the round (or nothing at all).
constexpr double CatalogueStartSeconds = 0.25;
constexpr double CatalogueSliceSeconds = 0.5;

// A walk through a folder and its sub-folders, one folder per step. Hidden
// folders ('.' names) and folders that cannot be read are passed over.
// Symbolic links to folders are followed after every real sub-folder has
// been listed, and each real folder (told apart by its identity, see
// QFileService::FolderIdentity) is listed once, so that link loops end and a
// folder reached by two ways gives its pictures once. A host that cannot
// tell folders apart has its folder links left alone.
//
// In the top folder every entry whose name matches a picture pattern is a
// picture, a folder included (and that folder is walked as well); below it a
// folder is always walked, never listed.
class QPictureWalk {
public:
  // Folder carries its trailing separator ("" is the current folder, whose
  // entries are given by name alone). MaxDepth 0 lists Folder alone.
  explicit QPictureWalk(const std::string& folder, int32_t maxDepth = MaxFolderDepth);

  // True when every folder has been listed.
  bool Done() const { return FPending.empty() && FLinked.empty(); }
  // Lists the next folder, appending the full paths of its pictures to Found
  // in the host's order; does nothing when Done.
  void Step(QStringList& found);

private:
  struct QPending {
    std::string Path; // with its trailing separator
    int32_t Depth = 0;
    bool Linked = false;
  };
  std::vector<QPending> FPending; // still to list, the last one first
  std::vector<QPending> FLinked;  // reached through links, listed after them
  std::set<QFolderIdentity> FSeen;
  std::vector<std::string> FPatterns;
  int32_t FMaxDepth;
};

// The order of a catalogue: AnsiCompareText, and names that differ in case
// alone (two files on a case-sensitive file system) by their bytes. One
// order serves a whole sort: it reads the locale when it is made
// (QTextOrder). Pass it by reference (std::cref), as it is not small.
class QCatalogueOrder {
public:
  bool operator()(const std::string& a, const std::string& b) const {
    const int32_t c = FText.Compare(a, b);
    return c < 0 || (c == 0 && a < b);
  }

private:
  QTextOrder FText;
};

// One comparison in the order of a catalogue.
bool CatalogueLess(const std::string& a, const std::string& b);

// Sorts Found, drops repeated entries, and merges it into the sorted List
// (Found is emptied). Picker, when given, grows with List: its marks and
// Last stay with their entries, the new entries are unused in this round.
// Added, when given, is set to the places of the new entries in List, in
// ascending order.
void CatalogueMerge(QStringList& list, QStringList& found, QPicker* picker,
                    std::vector<int32_t>* added = nullptr);

} // namespace lumivale
