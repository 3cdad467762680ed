// The file service: what the host's file system offers the program. The
// status of a path, the contents of files through handles, and folder
// listings. File search (platform/files.h) and the tracked files of the
// foundation are built on it, the same for every host.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/host.h"

namespace lumivale {

// What a path names.
struct QFileStatus {
  int32_t Attr = 0;     // fa* bits (platform/files.h)
  int64_t Size = 0;     // bytes; 0 for a folder
  int64_t Time = 0;     // modification time, seconds since 1970
  bool Regular = false; // a plain file: no folder, device, pipe or socket
  bool Link = false;    // FolderEntryStatus: the entry is a symbolic link
};

// What tells one real folder from another, whatever path or link leads to
// it: on POSIX the device and inode numbers.
struct QFolderIdentity {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  auto operator<=>(const QFolderIdentity&) const = default;
};

// An open file; NoFile is none.
using QFileHandle = intptr_t;
constexpr QFileHandle NoFile = -1;
// A folder being listed; nullptr is none.
using QFolderHandle = void*;

// What a listing tells of one of its entries without a look at the entry.
enum class QEntryKind : uint8_t {
  Unknown, // the listing does not say: FolderEntryStatus does
  File,    // neither a folder nor a link: a file, a device, a pipe
  Folder,
  Link, // a symbolic link (on Windows any reparse point), to whatever
};

enum class QFileAccess : uint8_t { Read, Write, ReadWrite };
enum class QSeekFrom : uint8_t { Start, End };

class QFileService {
public:
  virtual ~QFileService() = default;

  // --- status ---
  // The status of what Path names, links followed; false when nothing is
  // there (or it cannot be reached).
  virtual bool FileStatus(const std::string& path, QFileStatus& status) = 0;

  // --- contents ---
  // Opens the existing file Name for Access; NoFile when it does not exist,
  // is a folder or cannot be opened so.
  virtual QFileHandle FileOpen(const std::string& name, QFileAccess access) = 0;
  // Creates Name, or empties it when it exists, and opens it for Access;
  // NoFile when it is a folder or cannot be written.
  virtual QFileHandle FileCreate(const std::string& name, QFileAccess access) = 0;
  // Opens the existing file Name for writing at its end: every write goes
  // after what the file holds. NoFile as for FileOpen.
  virtual QFileHandle FileAppend(const std::string& name) = 0;
  // Reads up to Count bytes into Buffer, as many as the file still holds;
  // returns the number read, less than Count at the end or on a failure.
  virtual int64_t FileRead(QFileHandle file, void* buffer, int64_t count) = 0;
  // Writes Count bytes of Data; false unless all were written.
  virtual bool FileWrite(QFileHandle file, const void* data, int64_t count) = 0;
  // Moves the file position to Offset bytes from the start or the end;
  // false on failure (a negative position).
  virtual bool FileSeek(QFileHandle file, int64_t offset, QSeekFrom from) = 0;
  // Closes a file; false when closing failed (the handle is gone either way).
  virtual bool FileClose(QFileHandle file) = 0;
  // Makes the Size bytes of Data the whole content of the file Name: they go
  // into a new file of a name of its own beside Name, which is then renamed
  // over Name, so that Name holds either its old content or all of the new,
  // whatever happens meanwhile. Whatever Name is (a link included) is
  // replaced, never written through. False, with Name as it was and no new
  // file left, when that cannot be done (Name is a folder, the folder takes
  // no new file, the disk is full). The data is not flushed to the disk.
  virtual bool FileReplace(const std::string& name, const void* data, int64_t size) = 0;

  // --- folder listings ---
  // Starts listing Folder; nullptr when it does not exist or cannot be read.
  virtual QFolderHandle FolderOpen(const std::string& folder) = 0;
  // The name of the listing's next entry ("." and ".." included, in the
  // host's order) and what kind of entry the listing says it is (Unknown
  // when it does not say); false when there is none left.
  virtual bool FolderRead(QFolderHandle folder, std::string& name, QEntryKind& kind) = 0;
  virtual void FolderClose(QFolderHandle folder) = 0;
  // The status of Path, an entry a listing found: as FileStatus, except
  // that a link whose target is gone is still described, as the link.
  // Hidden entries carry faHidden; a symbolic link carries Link.
  virtual bool FolderEntryStatus(const std::string& path, QFileStatus& status) = 0;
  // The identity of the folder Path names, links followed; false when Path
  // names no folder or the host cannot tell folders apart (the default).
  virtual bool FolderIdentity(const std::string& path, QFolderIdentity& identity) {
    (void)path;
    (void)identity;
    return false;
  }
};

// The installed file service.
inline QFileService& FileService() {
  return *Host().Files;
}

} // namespace lumivale
