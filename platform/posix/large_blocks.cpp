// Large blocks as anonymous memory mappings of their own. A block starts on
// a huge-page boundary and is advised to use huge pages (transparent huge
// pages, where the kernel has them); a page with no access follows it. The
// room of a block is its size rounded up to whole pages.
//
// Released blocks wait, most recently released last, until a request they
// fit takes them or the limit pushes the oldest out. While they wait the
// kernel may take their pages back under memory pressure (MADV_FREE); as long
// as it does not, they come back without a single page fault.
//
// The memory checkers see every block as a heap block of exactly its size:
// valgrind's memcheck through its client requests, AddressSanitizer through
// poisoning. The room past the size and a waiting block cannot be touched
// (a block given back to the host faults), and the tables hold their
// pointers inverted, so that a block nobody else points to is reported as
// lost.
#include "platform/large_blocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MALLOCLIKE_BLOCK(addr, size, rz, zeroed)
#define VALGRIND_FREELIKE_BLOCK(addr, rz)
#define VALGRIND_RESIZEINPLACE_BLOCK(addr, oldSize, newSize, rz)
#define VALGRIND_MAKE_MEM_NOACCESS(addr, size) 0
#endif
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace lumivale {

namespace {

struct QLive {
  uintptr_t Hidden; // ~address
  size_t Room;
  size_t Bytes;
};
struct QWaiting {
  uintptr_t Hidden;
  size_t Room;
};

// Never destroyed: blocks are still released while static objects go.
struct QLargeBlocks {
  size_t PageSize = 0;
  size_t HugePageSize = 0; // 0: no huge pages
  std::vector<QLive> Live;
  std::vector<QWaiting> Waiting; // oldest first
  size_t WaitingBytes = 0;
  size_t Limit = size_t(256) << 20;

  QLargeBlocks() {
    const long page = sysconf(_SC_PAGESIZE);
    PageSize = page > 0 ? size_t(page) : 4096;
    HugePageSize = ReadHugePageSize();
  }

  // The kernel's transparent huge page size, when it has them and it is a
  // size that a picture can use (a few megabytes at most).
  size_t ReadHugePageSize() const {
    const int fd = open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    const size_t size = std::strtoul(text, nullptr, 10);
    const bool usable = size > PageSize && size <= (size_t(32) << 20) && (size & (size - 1)) == 0;
    return usable ? size : 0;
  }
};

QLargeBlocks& Blocks() {
  static QLargeBlocks* blocks = new QLargeBlocks;
  return *blocks;
}

uintptr_t Hide(const void* block) {
  return ~uintptr_t(block);
}
uint8_t* Unhide(uintptr_t hidden) {
  return reinterpret_cast<uint8_t*>(~hidden);
}

size_t RoomFor(size_t bytes) {
  const size_t page = Blocks().PageSize;
  return (bytes + page - 1) / page * page;
}

// A room serves a request when it holds it and wastes no more than half.
bool Serves(size_t room, size_t bytes) {
  const size_t needed = RoomFor(bytes);
  return room >= needed && room / 2 <= needed;
}

// A fresh mapping of Room bytes on a huge-page boundary, followed by a page
// with no access; nullptr when there is no memory.
uint8_t* MapRoom(size_t room) {
  const QLargeBlocks& b = Blocks();
  if (room > SIZE_MAX / 2) return nullptr; // more than any address space
  const size_t align = b.HugePageSize > b.PageSize ? b.HugePageSize : b.PageSize;
  const size_t span = room + b.PageSize + (align - b.PageSize);
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = uintptr_t(raw), end = start + span;
  const uintptr_t block = (start + align - 1) & ~uintptr_t(align - 1);
  const uintptr_t guardEnd = block + room + b.PageSize;
  if (block > start) munmap(raw, block - start);
  if (end > guardEnd) munmap(reinterpret_cast<void*>(guardEnd), end - guardEnd);
  uint8_t* p = reinterpret_cast<uint8_t*>(block);
  mprotect(p + room, b.PageSize, PROT_NONE);
#ifdef MADV_HUGEPAGE
  if (b.HugePageSize != 0) madvise(p, room, MADV_HUGEPAGE);
#endif
  // Memcheck sees no block yet: nothing of the room may be touched.
  (void)VALGRIND_MAKE_MEM_NOACCESS(p, room);
  return p;
}

// Gives a room back to the host, first taking AddressSanitizer's marks off
// its part from MarkedFrom on: they would fall on whatever is mapped here
// next. The marks are written byte by byte into shadow memory that then
// stays resident, so they are kept to where they are needed: a block given
// back at once on release carries them only past its end (a later touch
// faults all the same), a waiting block all over.
void UnmapRoom(uint8_t* p, size_t room, size_t markedFrom) {
  ASAN_UNPOISON_MEMORY_REGION(p + markedFrom, room - markedFrom);
  munmap(p, room + Blocks().PageSize);
}

// Hands out P as a block of Bytes: a fresh room, whose marks are clear, or
// a waiting one, marked all over. nullptr, and the room given back, when
// not even the table has room left for it.
void* Open(uint8_t* p, size_t room, size_t bytes, bool fresh) {
  try {
    Blocks().Live.push_back({Hide(p), room, bytes});
  } catch (...) {
    UnmapRoom(p, room, fresh ? room : 0);
    return nullptr;
  }
  VALGRIND_MALLOCLIKE_BLOCK(p, bytes, 0, fresh ? 1 : 0);
  if (fresh)
    ASAN_POISON_MEMORY_REGION(p + bytes, room - bytes);
  else
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
  return p;
}

// Gives the waiting blocks back to the host, oldest first, until they hold
// at most Keep bytes.
void Trim(size_t keep) {
  QLargeBlocks& b = Blocks();
  size_t n = 0;
  while (b.WaitingBytes > keep && n < b.Waiting.size()) {
    UnmapRoom(Unhide(b.Waiting[n].Hidden), b.Waiting[n].Room, 0);
    b.WaitingBytes -= b.Waiting[n].Room;
    ++n;
  }
  b.Waiting.erase(b.Waiting.begin(), b.Waiting.begin() + long(n));
}

} // namespace

void* LargeBlockAlloc(size_t bytes) {
  QLargeBlocks& b = Blocks();
  // The waiting block that fits best, of those the newest.
  size_t best = b.Waiting.size();
  for (size_t i = 0; i < b.Waiting.size(); ++i)
    if (Serves(b.Waiting[i].Room, bytes) &&
        (best == b.Waiting.size() || b.Waiting[i].Room <= b.Waiting[best].Room))
      best = i;
  if (best < b.Waiting.size()) {
    const QWaiting w = b.Waiting[best];
    b.Waiting.erase(b.Waiting.begin() + long(best));
    b.WaitingBytes -= w.Room;
    return Open(Unhide(w.Hidden), w.Room, bytes, false);
  }
  const size_t room = RoomFor(bytes);
  if (room < bytes) return nullptr; // rounded past the end of the address space
  uint8_t* p = MapRoom(room);
  if (p == nullptr && b.WaitingBytes > 0) {
    // The waiting blocks may be what stands in the way.
    Trim(0);
    p = MapRoom(room);
  }
  return p == nullptr ? nullptr : Open(p, room, bytes, true);
}

bool LargeBlockResize(void* block, size_t newBytes) {
  for (QLive& l : Blocks().Live) {
    if (l.Hidden != Hide(block)) continue;
    if (!Serves(l.Room, newBytes)) return false;
    uint8_t* p = Unhide(l.Hidden);
    VALGRIND_RESIZEINPLACE_BLOCK(p, l.Bytes, newBytes, 0);
    if (newBytes > l.Bytes)
      ASAN_UNPOISON_MEMORY_REGION(p + l.Bytes, newBytes - l.Bytes);
    else
      ASAN_POISON_MEMORY_REGION(p + newBytes, l.Bytes - newBytes);
    l.Bytes = newBytes;
    return true;
  }
  return false;
}

void LargeBlockFree(void* block) {
  if (block == nullptr) return;
  QLargeBlocks& b = Blocks();
  for (size_t i = 0; i < b.Live.size(); ++i) {
    if (b.Live[i].Hidden != Hide(block)) continue;
    const QLive l = b.Live[i];
    b.Live[i] = b.Live.back();
    b.Live.pop_back();
    uint8_t* p = Unhide(l.Hidden);
    VALGRIND_FREELIKE_BLOCK(p, 0);
    if (l.Room > b.Limit) {
      UnmapRoom(p, l.Room, l.Bytes);
      return;
    }
    try {
      b.Waiting.push_back({l.Hidden, l.Room});
    } catch (...) {
      UnmapRoom(p, l.Room, l.Bytes);
      return;
    }
    ASAN_POISON_MEMORY_REGION(p, l.Bytes);
#ifdef MADV_FREE
    madvise(p, l.Room, MADV_FREE);
#endif
    b.WaitingBytes += l.Room;
    Trim(b.Limit);
    return;
  }
}

size_t LargeBlockSetCacheLimit(size_t bytes) {
  QLargeBlocks& b = Blocks();
  const size_t previous = b.Limit;
  b.Limit = bytes;
  Trim(bytes);
  return previous;
}

size_t LargeBlockCachedBytes() {
  return Blocks().WaitingBytes;
}

} // namespace lumivale
