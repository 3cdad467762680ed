#include "platform/win32/win32_files.h"

#include <algorithm>

#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

namespace {

// Seconds since 1970 of a file time (100-nanosecond steps since 1601).
int64_t UnixTime(const FILETIME& t) {
  const uint64_t ticks = (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return int64_t(ticks / 10000000u) - 11644473600LL;
}

QFileStatus StatusOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
  QFileStatus s;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  s.Attr = folder ? faDirectory : faArchive;
  if (attributes & FILE_ATTRIBUTE_HIDDEN) s.Attr |= faHidden;
  if (attributes & FILE_ATTRIBUTE_SYSTEM) s.Attr |= faSysFile;
  if (attributes & FILE_ATTRIBUTE_READONLY) s.Attr |= faReadOnly;
  s.Size = folder ? 0 : int64_t((uint64_t(sizeHigh) << 32) | sizeLow);
  s.Time = UnixTime(written);
  s.Regular = !folder && !(attributes & FILE_ATTRIBUTE_DEVICE);
  return s;
}

DWORD Access(QFileAccess access) {
  switch (access) {
  case QFileAccess::Read:
    return GENERIC_READ;
  case QFileAccess::Write:
    return GENERIC_WRITE;
  default:
    return GENERIC_READ | GENERIC_WRITE;
  }
}

QFileHandle Open(const std::string& name, DWORD access, DWORD disposition) {
  if (name.empty()) return NoFile;
  const std::wstring path = WidePath(name);
  // Reading a cloud file that is not on the disk would start its download.
  if (disposition == OPEN_EXISTING && (access & GENERIC_READ)) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !Win32EntryOnDisk(attributes)) return NoFile;
  }
  // Others may go on reading and writing the file meanwhile, as on POSIX
  // hosts; a folder cannot be opened without backup semantics.
  HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? NoFile : QFileHandle(h);
}

// One listing: the search handle (none for a folder without any entry) and
// the entry FindFirstFileW found, which the first read hands out.
struct QListing {
  HANDLE Find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW Data{};
  bool Pending = false;
};

} // namespace

bool Win32EntryOnDisk(uint32_t attributes) {
  // The attributes of files whose content a cloud provider keeps online;
  // the older headers do not name the first two.
  constexpr uint32_t RecallOnDataAccess = 0x00400000, RecallOnOpen = 0x00040000;
  constexpr uint32_t Online = RecallOnDataAccess | RecallOnOpen | FILE_ATTRIBUTE_OFFLINE;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) || !(attributes & Online);
}

bool QWin32Files::FileStatus(const std::string& path, QFileStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (path.empty() || !::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &a))
    return false;
  status = StatusOf(a.dwFileAttributes, a.nFileSizeHigh, a.nFileSizeLow, a.ftLastWriteTime);
  return true;
}

QFileHandle QWin32Files::FileOpen(const std::string& name, QFileAccess access) {
  return Open(name, Access(access), OPEN_EXISTING);
}

QFileHandle QWin32Files::FileCreate(const std::string& name, QFileAccess access) {
  return Open(name, Access(access), CREATE_ALWAYS);
}

QFileHandle QWin32Files::FileAppend(const std::string& name) {
  // With FILE_APPEND_DATA alone every write goes to the end of the file.
  return Open(name, FILE_APPEND_DATA, OPEN_EXISTING);
}

int64_t QWin32Files::FileRead(QFileHandle file, void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const DWORD want = DWORD(std::min<int64_t>(count - done, 1 << 30));
    DWORD got = 0;
    if (!::ReadFile(HANDLE(file), out + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

bool QWin32Files::FileWrite(QFileHandle file, const void* data, int64_t count) {
  const auto* in = static_cast<const uint8_t*>(data);
  int64_t done = 0;
  while (done < count) {
    const DWORD want = DWORD(std::min<int64_t>(count - done, 1 << 30));
    DWORD put = 0;
    if (!::WriteFile(HANDLE(file), in + done, want, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

bool QWin32Files::FileSeek(QFileHandle file, int64_t offset, QSeekFrom from) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  if (from == QSeekFrom::Start && offset < 0) return false;
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(HANDLE(file), distance, &position,
                          from == QSeekFrom::End ? FILE_END : FILE_BEGIN))
    return false;
  return position.QuadPart >= 0;
}

bool QWin32Files::FileClose(QFileHandle file) {
  return ::CloseHandle(HANDLE(file)) != 0;
}

bool QWin32Files::FileReplace(const std::string& name, const void* data, int64_t size) {
  if (name.empty() || size < 0) return false;
  // A file of a new name beside Name (made only when no such file exists,
  // so nothing already there is written through), then moved into Name's
  // place.
  const std::string stem = name + ".new" + std::to_string(::GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temp = stem + std::to_string(attempt);
    const QFileHandle file = Open(temp, GENERIC_WRITE, CREATE_NEW);
    if (file == NoFile) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    bool ok = FileWrite(file, data, size);
    if (!FileClose(file)) ok = false;
    if (ok &&
        !::MoveFileExW(WidePath(temp).c_str(), WidePath(name).c_str(), MOVEFILE_REPLACE_EXISTING))
      ok = false;
    if (!ok) ::DeleteFileW(WidePath(temp).c_str());
    return ok;
  }
  return false;
}

QFolderHandle QWin32Files::FolderOpen(const std::string& folder) {
  if (folder.empty()) return nullptr;
  // "C:" stands for the root of the drive, as the search builds its entry
  // paths as folder + '\\' + name.
  std::string pattern = folder;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  auto* listing = new QListing;
  listing->Find = ::FindFirstFileW(WidePath(pattern).c_str(), &listing->Data);
  if (listing->Find != INVALID_HANDLE_VALUE) {
    listing->Pending = true;
    return listing;
  }
  // A folder with no entry at all (the root of an empty drive) lists
  // nothing; anything else that cannot be searched is no folder.
  QFileStatus status;
  if (::GetLastError() == ERROR_FILE_NOT_FOUND && FileStatus(folder, status) &&
      (status.Attr & faDirectory))
    return listing;
  delete listing;
  return nullptr;
}

QEntryKind Win32EntryKind(uint32_t attributes, uint32_t reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag))
    return QEntryKind::Link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? QEntryKind::Folder : QEntryKind::File;
}

bool QWin32Files::FolderRead(QFolderHandle folder, std::string& name, QEntryKind& kind) {
  auto* listing = static_cast<QListing*>(folder);
  if (!listing || listing->Find == INVALID_HANDLE_VALUE) return false;
  // Files kept online by a cloud provider are not listed: the show would
  // read them, and reading one downloads it.
  do {
    if (!listing->Pending && !::FindNextFileW(listing->Find, &listing->Data)) return false;
    listing->Pending = false;
  } while (!Win32EntryOnDisk(listing->Data.dwFileAttributes));
  name = Narrow(listing->Data.cFileName);
  // The search gives each entry's attributes, those FolderEntryStatus reads.
  kind = Win32EntryKind(listing->Data.dwFileAttributes, listing->Data.dwReserved0);
  return true;
}

void QWin32Files::FolderClose(QFolderHandle folder) {
  auto* listing = static_cast<QListing*>(folder);
  if (!listing) return;
  if (listing->Find != INVALID_HANDLE_VALUE) ::FindClose(listing->Find);
  delete listing;
}

bool QWin32Files::FolderEntryStatus(const std::string& path, QFileStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (path.empty() || !::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &a))
    return false;
  status = StatusOf(a.dwFileAttributes, a.nFileSizeHigh, a.nFileSizeLow, a.ftLastWriteTime);
  // Symbolic links and junctions are reparse points whose tag the search
  // for the entry itself gives; one it cannot tell counts as a link.
  if (a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    WIN32_FIND_DATAW entry{};
    DWORD tag = IO_REPARSE_TAG_SYMLINK;
    const HANDLE find = ::FindFirstFileW(WidePath(path).c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      tag = entry.dwReserved0;
      ::FindClose(find);
    }
    status.Link = Win32EntryKind(a.dwFileAttributes, tag) == QEntryKind::Link;
  }
  return true;
}

bool QWin32Files::FolderIdentity(const std::string& path, QFolderIdentity& identity) {
  if (path.empty()) return false;
  // Only a folder's attributes are read; links are followed to it.
  HANDLE h = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0 &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ::CloseHandle(h);
  if (!ok) return false;
  identity.Volume = info.dwVolumeSerialNumber;
  identity.Index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

} // namespace lumivale
