// The file service on Windows: GetFileAttributesExA for the status, file
// handles from CreateFileA for the contents, FindFirstFileA and
// FindNextFileA for the listings.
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

} // namespace lumivale
