#include "foundation/memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "foundation/trace.h"

namespace lumivale {

namespace {

// The tables live on the heap and are never destroyed, so that the program-end
// report can still use them while static objects are being torn down.
struct BlockTable {
  std::vector<MemEntry> rows; // size() is the capacity
  int32_t count = 0;
  int32_t maxCount = 0;
};
BlockTable& Blocks() {
  static BlockTable* table = new BlockTable;
  return *table;
}

struct FileRow {
  int32_t Handle = 0;
  bool IsText = false;
  std::string Name;
  int fd = -1;               // binary files
  std::FILE* text = nullptr; // text files
};
struct FileTable {
  FileRow rows[MonMaxFiles];
  int32_t count = 0;
  int32_t nextHandle = 1;
};
FileTable& Files() {
  static FileTable* table = new FileTable;
  return *table;
}

std::string Describe(bool stringKind, int32_t id, const std::string& description,
                     int32_t position) {
  std::string d = stringKind ? "S:" : "C:";
  d += IntToStrFmt(100, uint32_t(id));
  if (!description.empty())
    d += ":" + description;
  else
    d += ":Handle #" + std::to_string(position);
  if (d.size() > 80) d.resize(80);
  return d;
}

// Requests carry 5 % slack and are rounded up to a multiple of 4 bytes.
int64_t AdjustedSize(int32_t size) {
  int32_t n = RoundInt((long double)size * 1.05L);
  int64_t adjusted = ((int64_t(n) + 3) / 4) * 4;
  return adjusted > INT32_MAX ? 0 : adjusted;
}

void RemoveBlockRow(int32_t position) {
  BlockTable& t = Blocks();
  t.rows[size_t(position)] = std::move(t.rows[size_t(t.count - 1)]);
  t.rows[size_t(t.count - 1)] = MemEntry{};
  --t.count;
}

int32_t FindFile(int32_t handle) {
  FileTable& t = Files();
  for (int32_t i = 0; i < t.count; ++i)
    if (t.rows[i].Handle == handle) return i;
  return -1;
}

void RemoveFileRow(int32_t position) {
  FileTable& t = Files();
  t.rows[position] = std::move(t.rows[t.count - 1]);
  t.rows[t.count - 1] = FileRow{};
  --t.count;
}

// Opens Name for an existing-file access, refusing directories (reading one
// would only fail later and less clearly).
int OpenExisting(const std::string& name, int flags) {
  int fd = ::open(name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Registers an open file in the next row and hands out its handle.
void RegisterFile(int32_t& handle, const std::string& name, bool isText, int fd, std::FILE* text) {
  FileTable& t = Files();
  FileRow& row = t.rows[t.count];
  row.Handle = handle = t.nextHandle++;
  row.IsText = isText;
  row.Name = name.substr(0, 255);
  row.fd = fd;
  row.text = text;
  ++t.count;
}

bool IsDirectory(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int32_t MemAllocEx(void*& p, int32_t size, int32_t id, const std::string& description,
                   bool stringKind) {
  BlockTable& t = Blocks();
  int32_t code = 0;
  int64_t adjusted = AdjustedSize(size);
  if (adjusted <= 0) {
    code = meInvalidRequest;
  } else {
    int32_t found = -1;
    if (p != nullptr)
      for (int32_t i = 0; i < t.count; ++i)
        if (t.rows[size_t(i)].Block == p && t.rows[size_t(i)].Owner == &p) {
          found = i;
          break;
        }
    if (found >= 0) {
      MemEntry& row = t.rows[size_t(found)];
      void* fresh = nullptr;
      if (stringKind) {
        // A string buffer is obtained afresh; the old one is released so that
        // nothing is left behind untracked.
        fresh = std::malloc(size_t(adjusted));
        if (fresh) {
          static_cast<char*>(fresh)[0] = 0;
          std::free(p);
        }
      } else {
        fresh = std::realloc(p, size_t(adjusted));
      }
      if (!fresh) {
        code = meReallocationFault;
      } else {
        p = fresh;
        row.Block = p;
        row.Owner = &p;
        row.Size = int32_t(adjusted);
        row.Description = Describe(stringKind, id, description, found);
      }
    } else {
      void* block = std::malloc(size_t(adjusted));
      if (!block) {
        code = meAllocationFault;
      } else {
        if (stringKind) static_cast<char*>(block)[0] = 0;
        p = block;
        bool roomy = true;
        if (t.count >= int32_t(t.rows.size())) {
          try {
            t.rows.resize(t.rows.size() + 1024);
          } catch (...) {
            roomy = false;
            code = meFatalManagerError;
          }
        }
        if (roomy) {
          MemEntry& row = t.rows[size_t(t.count)];
          row.Block = p;
          row.Owner = &p;
          row.Size = int32_t(adjusted);
          row.Description = Describe(stringKind, id, description, t.count);
          ++t.count;
          if (t.count > t.maxCount) t.maxCount = t.count;
        }
      }
    }
  }
  MonSetError(ecMemory, code);
  return code;
}

int32_t MemAlloc(void*& p, int32_t size) {
  return MemAllocEx(p, size, 0, std::string(), false);
}

int32_t MemAllocStr(void*& p, int32_t size) {
  return MemAllocEx(p, size, 0, std::string(), true);
}

void MemFree(void*& p) {
  MonClearWarning();
  if (p == nullptr) return;
  BlockTable& t = Blocks();
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.rows[size_t(i)].Block == p) {
      std::free(p); // both kinds come from the C heap
      RemoveBlockRow(i);
      p = nullptr;
      return;
    }
  }
}

bool MemIsTracked(const void* p) {
  if (p == nullptr) return false;
  BlockTable& t = Blocks();
  for (int32_t i = 0; i < t.count; ++i)
    if (t.rows[size_t(i)].Block == p) return true;
  return false;
}

void MemSwap(void*& a, void*& b) {
  MonRun([&] {
    BlockTable& t = Blocks();
    int32_t ia = -1, ib = -1;
    for (int32_t i = 0; i < t.count; ++i) {
      if (ia < 0 && a != nullptr && t.rows[size_t(i)].Block == a) ia = i;
      if (ib < 0 && b != nullptr && t.rows[size_t(i)].Block == b) ib = i;
    }
    if (ia < 0 || ib < 0) {
      MonSetError(meManagerFault);
      return;
    }
    std::swap(t.rows[size_t(ia)].Block, t.rows[size_t(ib)].Block);
    std::swap(t.rows[size_t(ia)].Size, t.rows[size_t(ib)].Size);
  });
}

int32_t MemBlockCount() {
  return Blocks().count;
}
int32_t MemMaxBlockCount() {
  return Blocks().maxCount;
}
const MemEntry& MemBlockAt(int32_t position) {
  return Blocks().rows[size_t(position)];
}

void MemReleaseFrom(int32_t mark) {
  if (mark < 0) mark = 0;
  for (int32_t pos = MemBlockCount() - 1; pos >= mark; --pos) {
    if (pos >= MemBlockCount()) continue;
    void* block = Blocks().rows[size_t(pos)].Block;
    MemFree(block);
  }
}

int32_t MonFileOpen(int32_t& handle, const std::string& name, int32_t mode) {
  FileTable& t = Files();
  CurrentFileName = name;
  int32_t code = 0;
  if (t.count >= MonMaxFiles) {
    code = 11;
    handle = InvalidHandle;
  } else {
    int access = mode == 1 ? O_RDONLY : mode == 2 ? O_WRONLY : O_RDWR;
    int fd = -1;
    if (mode & 4) {
      fd = IsDirectory(name) ? -1
                             : ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) code = 2;
    } else if (mode & 8) {
      fd = OpenExisting(name, access);
      if (fd < 0) {
        code = 7;
      } else if (::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        fd = -1;
        code = 5;
      }
    } else {
      fd = OpenExisting(name, access);
      if (fd < 0) code = 1;
    }
    if (code != 0)
      handle = InvalidHandle;
    else
      RegisterFile(handle, name, false, fd, nullptr);
  }
  MonSetError(ecFile, code);
  return code;
}

int32_t MonFileRead(int32_t handle, void* buffer, int32_t count) {
  int32_t code = 0;
  int32_t row = FindFile(handle);
  if (row >= 0 && count > 0) {
    int fd = Files().rows[row].fd;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
      ssize_t n = ::read(fd, out + done, size_t(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    if (done < count) code = 3;
  }
  MonSetError(ecFile, code);
  return code;
}

int32_t MonFileSeek(int32_t handle, int32_t position) {
  int32_t code = 0;
  int32_t row = FindFile(handle);
  if (row >= 0 && (position < 0 || ::lseek(Files().rows[row].fd, position, SEEK_SET) < 0)) code = 5;
  MonSetError(ecFile, code);
  return code;
}

void MonFileClose(int32_t handle) {
  MonClearWarning();
  int32_t row = FindFile(handle);
  if (row < 0) return;
  FileRow& r = Files().rows[row];
  bool failed = r.IsText ? std::fclose(r.text) != 0 : ::close(r.fd) != 0;
  RemoveFileRow(row);
  if (failed) MonSetWarning(ecFile, 8);
}

int32_t MonTextOpen(int32_t& handle, const std::string& name, int32_t mode) {
  FileTable& t = Files();
  CurrentFileName = name;
  int32_t code = 0;
  if (t.count >= MonMaxFiles) {
    code = 11;
    handle = InvalidHandle;
  } else {
    std::FILE* f = nullptr;
    if (IsDirectory(name)) {
      code = (mode & 4) ? 2 : (mode & 8) ? 7 : 1;
    } else if (mode & 4) {
      f = std::fopen(name.c_str(), "wbe");
      if (!f) code = 2;
    } else if (mode & 8) {
      // Appending needs an existing file; a missing one is a failure.
      if (::access(name.c_str(), F_OK) == 0) f = std::fopen(name.c_str(), "abe");
      if (!f) code = 7;
    } else {
      f = std::fopen(name.c_str(), "rbe");
      if (!f) code = 1;
    }
    if (code != 0)
      handle = InvalidHandle;
    else
      RegisterFile(handle, name, true, -1, f);
  }
  MonSetError(ecFile, code);
  return code;
}

int32_t MonTextWriteLn(int32_t handle, const std::string& text) {
  int32_t code = 0;
  int32_t row = FindFile(handle);
  if (row >= 0) {
    std::FILE* f = Files().rows[row].text;
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
        std::fwrite("\r\n", 1, 2, f) != 2 || std::fflush(f) != 0)
      code = 4;
  }
  MonSetError(ecFile, code);
  return code;
}

void MonTextClose(int32_t handle) {
  MonFileClose(handle);
}

int32_t MonFileCount() {
  return Files().count;
}

void MonFileReleaseFrom(int32_t mark) {
  if (mark < 0) mark = 0;
  for (int32_t pos = MonFileCount() - 1; pos >= mark; --pos) {
    if (pos >= MonFileCount()) continue;
    const FileRow& row = Files().rows[pos];
    if (row.IsText)
      MonTextClose(row.Handle);
    else
      MonFileClose(row.Handle);
  }
}

void MemLeakReport() {
  std::string text;
  BlockTable& t = Blocks();
  if (t.count > 0) {
    text = "Max. allocated memory handles: " + IntToStrFmt(100, uint32_t(t.maxCount)) + "\r\n" +
           "Memory handles not freed:\r\n";
    for (int32_t pos = t.count - 1; pos >= 0; --pos) {
      MemEntry& row = t.rows[size_t(pos)];
      text += "  " + row.Description + ":" + IntToStrFmt(100, uint32_t(row.Size)) + " bytes\r\n";
      void* block = row.Block;
      MemFree(block);
    }
  }
  FileTable& f = Files();
  if (f.count > 0) {
    text += "Files not closed: " + IntToStrFmt(100, uint32_t(f.count)) + "\r\n";
    for (int32_t pos = f.count - 1; pos >= 0; --pos) {
      text += "  " + f.rows[pos].Name + "\r\n";
      if (f.rows[pos].IsText)
        MonTextClose(f.rows[pos].Handle);
      else
        MonFileClose(f.rows[pos].Handle);
    }
  }
  if (!text.empty()) TraceText(text);
  CurrentFileName.clear();
}

} // namespace lumivale
