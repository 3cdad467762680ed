#include "platform/files.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_service.h"

namespace lumivale {

namespace {
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

bool Match(const char* n, const char* p) {
  // Iterative wildcard match with one back-track point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && Upper(*p) == Upper(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Fills Rec from the directory entry Name of the search's folder; false
// when the entry cannot be read or is excluded by the attribute mask.
bool Describe(QSearchRec& rec, const std::string& name) {
  std::string full = rec.Folder.empty() ? name : rec.Folder + PathDelim + name;
  QFileStatus status;
  if (!FileService().FolderEntryStatus(full, status)) return false;
  if (status.Attr & rec.ExcludeAttr) return false;
  rec.Name = name;
  rec.Attr = status.Attr;
  rec.Size = status.Size;
  rec.Time = status.Time;
  return true;
}
} // namespace

bool MatchesMask(const std::string& name, const std::string& pattern) {
  // "*.*" has always meant every name, with or without a dot.
  if (pattern == "*.*") return true;
  return Match(name.c_str(), pattern.c_str());
}

std::string ExtractFilePath(const std::string& path) {
  size_t p = path.rfind(PathDelim);
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

int32_t FindFirst(const std::string& path, int32_t attr, QSearchRec& rec) {
  size_t p = path.rfind(PathDelim);
  std::string folder = p == std::string::npos ? std::string(1, '.')
                       : p == 0               ? std::string(1, PathDelim)
                                              : path.substr(0, p);
  std::string pattern = p == std::string::npos ? path : path.substr(p + 1);
  rec = QSearchRec{};
  rec.Folder.swap(folder);
  rec.Pattern.swap(pattern);
  // Hidden, system and folder entries are found only when asked for.
  rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  rec.Handle = FileService().FolderOpen(rec.Folder);
  if (!rec.Handle) return 3;
  int32_t r = FindNext(rec);
  return r == 0 ? 0 : 2;
}

int32_t FindNext(QSearchRec& rec) {
  if (!rec.Handle) return 18;
  std::string name;
  QEntryKind kind; // Describe needs the entry's whole status
  while (FileService().FolderRead(rec.Handle, name, kind)) {
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, rec.Pattern)) continue;
    if (Describe(rec, name)) return 0;
  }
  return 18; // no more entries
}

void FindClose(QSearchRec& rec) {
  if (rec.Handle) FileService().FolderClose(rec.Handle);
  rec.Handle = nullptr;
}

bool DirectoryExists(const std::string& name) {
  QFileStatus status;
  return !name.empty() && FileService().FileStatus(name, status) && (status.Attr & faDirectory);
}

bool FileExists(const std::string& name) {
  QFileStatus status;
  return !name.empty() && FileService().FileStatus(name, status) && !(status.Attr & faDirectory);
}

bool HoldsPictures(const std::string& folder) {
  if (folder.empty()) return false;
  QFileService& files = FileService();
  std::vector<std::pair<std::string, int>> pending{{folder, 0}};
  for (int looked = 0; !pending.empty() && looked < 1000; ++looked) {
    auto [path, depth] = pending.back();
    pending.pop_back();
    QFolderHandle listing = files.FolderOpen(path);
    if (!listing) continue;
    bool found = false;
    std::string name;
    QEntryKind kind;
    while (!found && files.FolderRead(listing, name, kind)) {
      if (name == "." || name == "..") continue;
      found = MatchesMask(name, "*.jpg") || MatchesMask(name, "*.png");
      // Links are not followed, so only entries of unknown kind need a look.
      if (found || depth >= 32 || kind == QEntryKind::File || kind == QEntryKind::Link) continue;
      QFileStatus status;
      const std::string inner = path + PathDelim + name;
      if (files.FolderEntryStatus(inner, status) && (status.Attr & faDirectory) &&
          !(status.Attr & faHidden) && !status.Link)
        pending.push_back({inner, depth + 1});
    }
    files.FolderClose(listing);
    if (found) return true;
  }
  return false;
}

std::string CreateTempFolder(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::string();
  // Names are drawn until one is free: creating a folder that exists fails,
  // so two programs never share one.
  static std::mt19937_64 draw(
      std::random_device{}() ^
      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 10; ++i) name += digits[draw() % 36];
    const std::filesystem::path folder = base / name;
    // The program's names are UTF-8 on every host.
    if (std::filesystem::create_directory(folder, ec)) {
      const std::u8string text = folder.u8string();
      return std::string(text.begin(), text.end());
    }
    if (ec && ec != std::errc::file_exists) return std::string();
  }
  return std::string();
}

} // namespace lumivale
