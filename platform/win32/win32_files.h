// The file service on Windows: GetFileAttributesExW for the status, file
// handles from CreateFileW for the contents, FindFirstFileW and
// FindNextFileW for the listings. Names are UTF-8 (platform/win32/wide.h),
// and paths beyond the classic length limit are passed in their long form.
// Files whose content a cloud provider keeps online (placeholders that
// would be downloaded when read) are neither listed nor opened for reading.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_service.h"

namespace lumivale {

class QWin32Files : public QFileService {
public:
  bool FileStatus(const std::string& path, QFileStatus& status) override;
  QFileHandle FileOpen(const std::string& name, QFileAccess access) override;
  QFileHandle FileCreate(const std::string& name, QFileAccess access) override;
  QFileHandle FileAppend(const std::string& name) override;
  int64_t FileRead(QFileHandle file, void* buffer, int64_t count) override;
  bool FileWrite(QFileHandle file, const void* data, int64_t count) override;
  bool FileSeek(QFileHandle file, int64_t offset, QSeekFrom from) override;
  bool FileClose(QFileHandle file) override;
  bool FileReplace(const std::string& name, const void* data, int64_t size) override;
  QFolderHandle FolderOpen(const std::string& folder) override;
  bool FolderRead(QFolderHandle folder, std::string& name, QEntryKind& kind) override;
  void FolderClose(QFolderHandle folder) override;
  bool FolderEntryStatus(const std::string& path, QFileStatus& status) override;
  // The volume serial number and file index of GetFileInformationByHandle,
  // the folder opened with FILE_FLAG_BACKUP_SEMANTICS.
  bool FolderIdentity(const std::string& path, QFolderIdentity& identity) override;
};

// True when an entry of these attributes can be read without a download:
// a folder, or a file that is not offline nor recalled on open or on access.
bool Win32EntryOnDisk(uint32_t attributes);
// The kind of a listed entry of these attributes and, for a reparse point,
// this reparse tag: a link only for the tags that stand for another name
// (symbolic links, junctions); the reparse points of cloud providers and
// others are the files and folders they look like.
QEntryKind Win32EntryKind(uint32_t attributes, uint32_t reparseTag);

} // namespace lumivale
