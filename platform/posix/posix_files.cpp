/*
 * Carries out file and folder requests with POSIX calls and reports failure through the return
 * value: NoFile, null, false or a short count. Descriptors serve as file handles and DIR pointers
 * as folder handles, which the caller holds until FileClose or FolderClose. StatusOf turns stat
 * records into attributes for both status calls, and FileReplace writes through FileWrite.
 */
#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumivale {

namespace {

// The status of a stat record for the entry named Name (without folder).
QFileStatus StatusOf(const struct stat& st, const std::string& name) {
  QFileStatus s;
  if (S_ISDIR(st.st_mode))
    s.Attr |= faDirectory;
  else
    s.Attr |= faArchive;
  if (!name.empty() && name[0] == '.') s.Attr |= faHidden;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) s.Attr |= faSysFile;
  // Read-only means no write bit for owner, group or others: mode 0444 qualifies, 0644 does not,
  // whoever runs the program.
  if ((st.st_mode & 0222) == 0) s.Attr |= faReadOnly;
  s.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
  s.Time = int64_t(st.st_mtime);
  s.Regular = S_ISREG(st.st_mode);
  return s;
}

std::string BaseName(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

bool IsDirectory(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Flags(QFileAccess access) {
  return access == QFileAccess::Read ? O_RDONLY : access == QFileAccess::Write ? O_WRONLY : O_RDWR;
}

// Opens an existing file, refusing directories (reading one would only fail
// later and less clearly).
QFileHandle OpenExisting(const std::string& name, int flags) {
  int fd = ::open(name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return NoFile;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return NoFile;
  }
  return fd;
}

} // namespace

bool QPosixFiles::FileStatus(const std::string& path, QFileStatus& status) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  status = StatusOf(st, BaseName(path));
  return true;
}

QFileHandle QPosixFiles::FileOpen(const std::string& name, QFileAccess access) {
  return OpenExisting(name, Flags(access));
}

QFileHandle QPosixFiles::FileCreate(const std::string& name, QFileAccess access) {
  if (IsDirectory(name)) return NoFile;
  // An existing file is emptied; a new one gets mode 0666 less the process's umask.
  int fd = ::open(name.c_str(), Flags(access) | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? NoFile : fd;
}

QFileHandle QPosixFiles::FileAppend(const std::string& name) {
  // Without O_CREAT a missing file gives NoFile. O_APPEND puts each write at the current end,
  // wherever FileSeek left the position.
  return OpenExisting(name, O_WRONLY | O_APPEND);
}

int64_t QPosixFiles::FileRead(QFileHandle file, void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  // A read may return fewer bytes than asked, so it repeats until count, end of file or an error.
  // An error looks like the end: the bytes read before it are still returned.
  while (done < count) {
    ssize_t n = ::read(int(file), out + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

bool QPosixFiles::FileWrite(QFileHandle file, const void* data, int64_t count) {
  const auto* in = static_cast<const uint8_t*>(data);
  int64_t done = 0;
  // If the first write of 10 bytes takes 6, the next starts at in + 6 and asks for 4.
  while (done < count) {
    ssize_t n = ::write(int(file), in + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool QPosixFiles::FileSeek(QFileHandle file, int64_t offset, QSeekFrom from) {
  return ::lseek(int(file), off_t(offset), from == QSeekFrom::End ? SEEK_END : SEEK_SET) >= 0;
}

bool QPosixFiles::FileClose(QFileHandle file) {
  return ::close(int(file)) == 0;
}

bool QPosixFiles::FileReplace(const std::string& name, const void* data, int64_t size) {
  if (name.empty() || size < 0) return false;
  // mkstemp makes a file no one else has, never opening what is there.
  std::string temp = name + ".XXXXXX";
  // With the signal ignored, a write past the limit returns false here, and the temporary file can
  // still be removed.
  QIgnoreFileSizeSignal quiet;
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = FileWrite(fd, data, size);
  // Close may report a write error held back until then, so it is checked before the rename.
  if (::close(fd) != 0) ok = false;
  // The temporary file lies in the target's folder, so rename swaps it in within one file system;
  // on failure the old file stays.
  if (ok && ::rename(temp.c_str(), name.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

QFolderHandle QPosixFiles::FolderOpen(const std::string& folder) {
  return opendir(folder.c_str());
}

bool QPosixFiles::FolderRead(QFolderHandle folder, std::string& name, QEntryKind& kind) {
  DIR* dir = static_cast<DIR*>(folder);
  if (!dir) return false;
  dirent* e = readdir(dir);
  // The end of the listing and a read error both give false; "." and ".." are returned like other
  // entries.
  if (!e) return false;
  name = e->d_name;
  kind = QEntryKind::Unknown;
#ifdef _DIRENT_HAVE_D_TYPE
  // Most file systems store the type with the name; some leave it unknown.
  switch (e->d_type) {
  case DT_UNKNOWN:
    break;
  case DT_DIR:
    kind = QEntryKind::Folder;
    break;
  case DT_LNK:
    kind = QEntryKind::Link;
    break;
  default:
    // Devices, sockets and pipes land here too; FolderEntryStatus tells them apart by faSysFile.
    kind = QEntryKind::File;
  }
#endif
  return true;
}

void QPosixFiles::FolderClose(QFolderHandle folder) {
  if (folder) closedir(static_cast<DIR*>(folder));
}

bool QPosixFiles::FolderEntryStatus(const std::string& path, QFileStatus& status) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  bool link = S_ISLNK(st.st_mode);
  // A link is described by what it points to; a dangling one by itself.
  if (link) {
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) st = target;
  }
  status = StatusOf(st, BaseName(path));
  // Set after StatusOf, which fills a fresh record and may have been given the target's data.
  status.Link = link;
  return true;
}

bool QPosixFiles::FolderIdentity(const std::string& path, QFolderIdentity& identity) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Device and inode number together identify a folder, so different paths to it, as through a
  // link, give the same pair.
  identity.Volume = uint64_t(st.st_dev);
  identity.Index = uint64_t(st.st_ino);
  return true;
}

} // namespace lumivale
