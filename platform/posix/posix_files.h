// The file service on a POSIX host: stat for the status (names starting
// with '.' are hidden), file descriptors for the contents, opendir and
// readdir for the listings, with the entry types readdir gives.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

#include "platform/file_service.h"

namespace lumivale {

class QPosixFiles : public QFileService {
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
  bool FolderIdentity(const std::string& path, QFolderIdentity& identity) override;
};

// A write beyond the file-size limit would end the program by SIGXFSZ; for
// the life of the guard it fails with EFBIG instead, as a full disk does.
struct QIgnoreFileSizeSignal {
  struct sigaction previous {};
  QIgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);
  }
  ~QIgnoreFileSizeSignal() { sigaction(SIGXFSZ, &previous, nullptr); }
  QIgnoreFileSizeSignal(const QIgnoreFileSizeSignal&) = delete;
  QIgnoreFileSizeSignal& operator=(const QIgnoreFileSizeSignal&) = delete;
};

} // namespace lumivale
