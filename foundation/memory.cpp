/*
 * Keeps one table of allocated blocks and one of open files, so that whatever is still held can be
 * released or reported. Blocks come from the C heap or, when large, from the host, and the size
 * stored in a row decides how the block is given back. Live rows fill the front of each table, and
 * removing one moves the last row into its place, so positions change while file handles do not.
 * The ReleaseFrom functions free the rows from a given position up, and MemLeakReport empties both
 * tables and traces what it found. Allocating and the file calls that return a code pass it to
 * MonSetError as well, 0 included.
 */
#include "foundation/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "foundation/trace.h"
#include "platform/file_service.h"
#include "platform/large_blocks.h"

namespace lumivale {

namespace {

// The tables live on the heap and are never destroyed, so that the program-end
// report can still use them while static objects are being torn down.
struct BlockTable {
  std::vector<MemEntry> rows; // size() is the capacity
  // Rows 0 to count - 1 are in use without gaps; the rows behind them are blank spares.
  int32_t count = 0;
  // The highest count reached so far, which freeing does not lower; the leak report prints it.
  int32_t maxCount = 0;
};
BlockTable& Blocks() {
  static BlockTable* table = new BlockTable;
  return *table;
}

// Handle is the number given to callers, File the file service's own handle; callers of this layer
// get only the first.
struct FileRow {
  int32_t Handle = 0;
  bool IsText = false;
  std::string Name;
  QFileHandle File = NoFile;
};
struct FileTable {
  FileRow rows[MonMaxFiles];
  int32_t count = 0;
  // Counts up and is not set back when a file closes, so a stale handle does not find a file
  // opened later.
  int32_t nextHandle = 1;
};
FileTable& Files() {
  static FileTable* table = new FileTable;
  return *table;
}

// The position is the row at the time of the call. A block without a description in row 3 ends in
// ":Handle #3" and keeps that text even if its row moves later.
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
  // A size of 10 becomes 10.5, then 10 or 11, and either way 12 bytes. Sizes of 0 and -1 end as 0,
  // which the caller refuses.
  int32_t n = RoundInt((long double)size * 1.05L);
  // The sum is done in 64 bits because adding 3 near the top of the int32_t range would overflow.
  // A result that no longer fits a row's Size becomes 0, the same as an invalid request.
  int64_t adjusted = ((int64_t(n) + 3) / 4) * 4;
  return adjusted > INT32_MAX ? 0 : adjusted;
}

// Blocks of a few megabytes and up are large blocks of the host, all others
// come from the C heap; a row's Size tells which.
bool IsLarge(int64_t size) {
  return size >= int64_t(LargeBlockMinimum);
}

void* Obtain(int64_t size) {
  return IsLarge(size) ? LargeBlockAlloc(size_t(size)) : std::malloc(size_t(size));
}

// Size must be the adjusted size the block was obtained with, since it alone selects the matching
// release function.
void Release(void* block, int64_t size) {
  if (IsLarge(size))
    LargeBlockFree(block);
  else
    std::free(block);
}

// Block of OldSize bytes resized to NewSize, its leading bytes kept: in
// place where it can be, else moved to a block of the other kind or room.
// nullptr when there is no memory; Block is then untouched.
void* Resize(void* block, int64_t oldSize, int64_t newSize) {
  // Two small sizes can be left to realloc, which frees the old block itself if it has to move the
  // data.
  if (!IsLarge(oldSize) && !IsLarge(newSize)) return std::realloc(block, size_t(newSize));
  if (IsLarge(oldSize) && IsLarge(newSize) && LargeBlockResize(block, size_t(newSize)))
    return block;
  // Reached when the block changes kind or a large one cannot be resized in place. The old block
  // is released only after the copy, so a failure leaves it intact, and the smaller of the two
  // sizes limits the copy to bytes both blocks have.
  void* fresh = Obtain(newSize);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, block, size_t(std::min(oldSize, newSize)));
  Release(block, oldSize);
  return fresh;
}

void RemoveBlockRow(int32_t position) {
  BlockTable& t = Blocks();
  // If the row is the last one it is moved onto itself, which does no harm because the next line
  // blanks it.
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

// Registers an open file in the next row and hands out its handle.
void RegisterFile(int32_t& handle, const std::string& name, bool isText, QFileHandle file) {
  FileTable& t = Files();
  FileRow& row = t.rows[t.count];
  row.Handle = handle = t.nextHandle++;
  row.IsText = isText;
  row.Name = name.substr(0, 255);
  row.File = file;
  ++t.count;
}

bool IsDirectory(const std::string& name) {
  // A name whose status cannot be read counts as no directory, so a missing file goes on to the
  // open call and fails there.
  QFileStatus status;
  return FileService().FileStatus(name, status) && (status.Attr & faDirectory);
}

} // namespace

// Resizes when p already holds a tracked block, otherwise allocates a new one. The row must match
// both the block and the address of the variable p, so a call through a copy of the pointer counts
// as a new allocation and leaves the first row as it was.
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
        fresh = Obtain(adjusted);
        if (fresh) {
          // The old text is not carried over; the zero byte makes the fresh buffer an empty
          // string.
          static_cast<char*>(fresh)[0] = 0;
          Release(p, row.Size);
        }
      } else {
        fresh = Resize(p, row.Size, adjusted);
      }
      if (!fresh) {
        // Neither p nor the row has been changed at this point, so the caller still holds the old
        // block, tracked as before.
        code = meReallocationFault;
      } else {
        p = fresh;
        row.Block = p;
        row.Owner = &p;
        row.Size = int32_t(adjusted);
        row.Description = Describe(stringKind, id, description, found);
      }
    } else {
      void* block = Obtain(adjusted);
      if (!block) {
        code = meAllocationFault;
      } else {
        if (stringKind) static_cast<char*>(block)[0] = 0;
        p = block;
        bool roomy = true;
        if (t.count >= int32_t(t.rows.size())) {
          try {
            // The table grows by 1024 rows at a time. A failure to grow is turned into a code
            // instead of leaving as an exception.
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
    // Only the block address is compared, not the owner, so a copy of the pointer can free the
    // block; just the variable passed in is set to nullptr. A pointer without a row is left
    // unchanged and nothing is released.
    if (t.rows[size_t(i)].Block == p) {
      Release(p, t.rows[size_t(i)].Size);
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
  // Only the start address of a block matches; a pointer into its middle is not tracked.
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
    // Size has to travel with Block, because Release and Resize use it to tell a host block from a
    // C heap block.
    std::swap(t.rows[size_t(ia)].Size, t.rows[size_t(ib)].Size);
  });
}

int32_t MemBlockCount() {
  return Blocks().count;
}
int32_t MemMaxBlockCount() {
  return Blocks().maxCount;
}
// The position is not checked and must be below MemBlockCount(). The reference is good only until
// the next allocation or release, which may move or blank rows.
const MemEntry& MemBlockAt(int32_t position) {
  return Blocks().rows[size_t(position)];
}

void MemReleaseFrom(int32_t mark) {
  if (mark < 0) mark = 0;
  // With five blocks and a mark of 2, positions 4, 3 and 2 are freed. Going down from the end,
  // each freed row is the last one, so no other row is moved.
  for (int32_t pos = MemBlockCount() - 1; pos >= mark; --pos) {
    if (pos >= MemBlockCount()) continue;
    // MemFree sets the variable it is given to nullptr after removing the row. A local copy keeps
    // that write out of the table, where another row may have taken the place.
    void* block = Blocks().rows[size_t(pos)].Block;
    MemFree(block);
  }
}

int32_t MonFileOpen(int32_t& handle, const std::string& name, int32_t mode) {
  FileTable& t = Files();
  // Set before anything can fail, so that the message for a failed open can quote this name.
  CurrentFileName = name;
  int32_t code = 0;
  if (t.count >= MonMaxFiles) {
    code = feFatalManagerFault;
    handle = InvalidHandle;
  } else {
    // The whole mode is compared, not single bits: 1 opens for reading and 2 for writing, while 0
    // or anything with the append bit 8 gets both.
    QFileAccess access = mode == 1   ? QFileAccess::Read
                         : mode == 2 ? QFileAccess::Write
                                     : QFileAccess::ReadWrite;
    QFileService& files = FileService();
    QFileHandle file = NoFile;
    // Bit 4 is tested first, so a mode of 12 creates the file and does not append.
    if (mode & 4) {
      file = files.FileCreate(name, QFileAccess::ReadWrite);
      if (file == NoFile) code = feCannotCreate;
    } else if (mode & 8) {
      file = files.FileOpen(name, access);
      if (file == NoFile) {
        code = feCannotAppend;
      } else if (!files.FileSeek(file, 0, QSeekFrom::End)) {
        // No row will be registered after this failure, so the file must be closed here or nothing
        // would close it later.
        files.FileClose(file);
        file = NoFile;
        code = feCannotSeek;
      }
    } else {
      file = files.FileOpen(name, access);
      if (file == NoFile) code = feCannotOpen;
    }
    if (code != 0)
      handle = InvalidHandle;
    else
      RegisterFile(handle, name, false, file);
  }
  MonSetError(ecFile, code);
  return code;
}

int32_t MonFileRead(int32_t handle, void* buffer, int32_t count) {
  int32_t code = 0;
  int32_t row = FindFile(handle);
  // A handle without a row, or a count below 1, reads nothing and gives code 0. A short read is a
  // failure: 10 bytes where 16 were asked for give feCannotRead.
  if (row >= 0 && count > 0 &&
      FileService().FileRead(Files().rows[row].File, buffer, count) < count)
    code = feCannotRead;
  MonSetError(ecFile, code);
  return code;
}

int32_t MonFileSeek(int32_t handle, int32_t position) {
  int32_t code = 0;
  int32_t row = FindFile(handle);
  // A negative position fails without reaching the file service; a handle without a row gives code
  // 0, as in MonFileRead.
  if (row >= 0 &&
      (position < 0 || !FileService().FileSeek(Files().rows[row].File, position, QSeekFrom::Start)))
    code = feCannotSeek;
  MonSetError(ecFile, code);
  return code;
}

void MonFileClose(int32_t handle) {
  MonClearWarning();
  int32_t row = FindFile(handle);
  if (row < 0) return;
  FileRow& r = Files().rows[row];
  bool failed = !FileService().FileClose(r.File);
  // The row goes even when closing failed, so the handle cannot be used again. The failure is
  // recorded as a warning, since this function returns no code.
  RemoveFileRow(row);
  if (failed) MonSetWarning(ecFile, feCannotClose);
}

int32_t MonTextOpen(int32_t& handle, const std::string& name, int32_t mode) {
  FileTable& t = Files();
  CurrentFileName = name;
  int32_t code = 0;
  if (t.count >= MonMaxFiles) {
    code = feFatalManagerFault;
    handle = InvalidHandle;
  } else {
    QFileHandle file = NoFile;
    // A directory is refused before any open is tried, with the code that the requested mode would
    // fail with: mode 8 gives feCannotAppend.
    if (IsDirectory(name)) {
      code = (mode & 4) ? feCannotCreate : (mode & 8) ? feCannotAppend : feCannotOpen;
    } else if (mode & 4) {
      file = FileService().FileCreate(name, QFileAccess::Write);
      if (file == NoFile) code = feCannotCreate;
    } else if (mode & 8) {
      // Appending needs an existing file; a missing one is a failure.
      file = FileService().FileAppend(name);
      if (file == NoFile) code = feCannotAppend;
    } else {
      // Without bits 4 and 8 a text file is opened for reading only, whatever the other bits say.
      file = FileService().FileOpen(name, QFileAccess::Read);
      if (file == NoFile) code = feCannotOpen;
    }
    if (code != 0)
      handle = InvalidHandle;
    else
      RegisterFile(handle, name, true, file);
  }
  MonSetError(ecFile, code);
  return code;
}

int32_t MonTextWriteLn(int32_t handle, const std::string& text) {
  int32_t code = 0;
  int32_t row = FindFile(handle);
  if (row >= 0) {
    const FileRow& r = Files().rows[row];
    // Text and line end are joined first so that they go out in a single write.
    const std::string line = text + "\r\n";
    // A file opened through MonFileOpen is not a text file, so writing a line to it fails with
    // feCannotWrite.
    if (!r.IsText || !FileService().FileWrite(r.File, line.data(), int64_t(line.size())))
      code = feCannotWrite;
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
  // Works like MemReleaseFrom: closing from the end up to the mark removes the last row each time,
  // so the rows below the mark stay where they are.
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
      // The line is built before the block is freed, because MemFree blanks the row this reference
      // points to.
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
  // With no blocks and no files left over, nothing is traced.
  if (!text.empty()) TraceText(text);
  CurrentFileName.clear();
}

} // namespace lumivale
