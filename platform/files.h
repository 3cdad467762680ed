// File search and folder tests, the same for every backend, built on the
// installed file service's listings (platform/file_service.h). Patterns use
// '*' (any run of characters) and '?' (one character) and match names
// without regard to ASCII case, so "*.jpg" finds both a.jpg and B.JPG; "*.*"
// matches every name.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

// Attribute bits of a found entry (and of the search mask).
constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faHidden = 0x02; // names starting with '.'
constexpr int32_t faSysFile = 0x04;
constexpr int32_t faVolumeID = 0x08;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20; // every entry that is not a folder
constexpr int32_t faAnyFile = 0x3F; // 63: every kind of entry

// One search in progress and its current match.
struct QSearchRec {
  std::string Name; // the entry's name, without folder
  int64_t Size = 0;
  int32_t Attr = 0;
  int64_t Time = 0; // modification time, seconds since 1970
  // Search state.
  std::string Folder;
  std::string Pattern;
  int32_t ExcludeAttr = 0;
  void* Handle = nullptr;
};

// Starts a search for Path = folder + separator + pattern (the pattern may
// contain '*' and '?'; the folder may not). Entries whose attributes hold a
// hidden, system or folder bit that is not in Attr are skipped, as are "."
// and "..". Returns 0 and fills Rec with the first match, or a non-zero
// error code (2: no match, 3: no such folder). Close a started search with
// FindClose whatever the result.
int32_t FindFirst(const std::string& path, int32_t attr, QSearchRec& rec);
// The next match: 0, or non-zero when there is none.
int32_t FindNext(QSearchRec& rec);
void FindClose(QSearchRec& rec);

// True when Name is an existing folder (a file is not). Empty names are not.
bool DirectoryExists(const std::string& name);
// True when Name is an existing entry that is not a folder.
bool FileExists(const std::string& name);

// True when Folder or a folder below it holds an entry named *.jpg or *.png
// (any case): something the show can find there. Hidden folders and links
// below the top are passed over, and the look ends after a thousand
// folders, so a tree of any shape is answered for soon.
bool HoldsPictures(const std::string& folder);

// Makes a new, empty folder under the system's temporary folder, named
// Prefix followed by random characters, and returns its path; empty when
// none can be made. The caller removes it.
std::string CreateTempFolder(const std::string& prefix);

// True when Name matches Pattern ('*', '?', ASCII case ignored).
bool MatchesMask(const std::string& name, const std::string& pattern);

// The folder separator of the host ('\\' on Windows, '/' elsewhere) and the
// path's folder part including its last separator ("" when there is none).
#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif
std::string ExtractFilePath(const std::string& path);

} // namespace lumivale
