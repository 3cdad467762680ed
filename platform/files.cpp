#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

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
  struct stat st {};
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  int32_t attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= faDirectory;
  else
    attr |= faArchive;
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) attr |= faSysFile;
  if ((st.st_mode & 0222) == 0) attr |= faReadOnly;
  if (attr & rec.ExcludeAttr) return false;
  rec.Name = name;
  rec.Attr = attr;
  rec.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
  rec.Time = int64_t(st.st_mtime);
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
  DIR* dir = opendir(rec.Folder.c_str());
  if (!dir) return 3;
  rec.Handle = dir;
  int32_t r = FindNext(rec);
  return r == 0 ? 0 : 2;
}

int32_t FindNext(QSearchRec& rec) {
  DIR* dir = static_cast<DIR*>(rec.Handle);
  if (!dir) return 18;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, rec.Pattern)) continue;
    if (Describe(rec, name)) return 0;
  }
  return 18; // no more entries
}

void FindClose(QSearchRec& rec) {
  if (rec.Handle) closedir(static_cast<DIR*>(rec.Handle));
  rec.Handle = nullptr;
}

bool DirectoryExists(const std::string& name) {
  struct stat st {};
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& name) {
  struct stat st {};
  return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace lumivale
