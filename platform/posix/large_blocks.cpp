// The rooms of large blocks as anonymous memory mappings of their own. A
// room starts on a huge-page boundary and is advised to use huge pages
// (transparent huge pages, where the kernel has them); a page with no
// access follows it. While a room waits the kernel may take its pages back
// under memory pressure (MADV_FREE).
//
// The memory checkers see every block as a heap block of exactly its size:
// valgrind's memcheck through its client requests, AddressSanitizer through
// poisoning. The room past the size and a waiting room cannot be touched (a
// room given back to the host faults).
#include "platform/large_block_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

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

struct QPages {
  size_t PageSize = 0;
  size_t HugePageSize = 0; // 0: no huge pages

  QPages() {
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

const QPages& Pages() {
  static const QPages pages;
  return pages;
}

} // namespace

size_t LargeRoomPageSize() {
  return Pages().PageSize;
}

uint8_t* LargeRoomMap(size_t room) {
  const QPages& pages = Pages();
  const size_t page = pages.PageSize;
  const size_t align = pages.HugePageSize > page ? pages.HugePageSize : page;
  const size_t span = room + page + (align - page);
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = uintptr_t(raw), end = start + span;
  const uintptr_t block = (start + align - 1) & ~uintptr_t(align - 1);
  const uintptr_t guardEnd = block + room + page;
  if (block > start) munmap(raw, block - start);
  if (end > guardEnd) munmap(reinterpret_cast<void*>(guardEnd), end - guardEnd);
  uint8_t* p = reinterpret_cast<uint8_t*>(block);
  mprotect(p + room, page, PROT_NONE);
#ifdef MADV_HUGEPAGE
  if (pages.HugePageSize != 0) madvise(p, room, MADV_HUGEPAGE);
#endif
  // Memcheck sees no block yet: nothing of the room may be touched.
  (void)VALGRIND_MAKE_MEM_NOACCESS(p, room);
  return p;
}

// AddressSanitizer's marks come off first: they would fall on whatever is
// mapped here next. The marks are written byte by byte into shadow memory
// that then stays resident, so they are kept to where they are needed: a
// block given back at once on release carries them only past its end (a
// later touch faults all the same), a waiting room all over.
void LargeRoomUnmap(uint8_t* p, size_t room, size_t markedFrom) {
  ASAN_UNPOISON_MEMORY_REGION(p + markedFrom, room - markedFrom);
  munmap(p, room + Pages().PageSize);
}

// A fresh room's marks are clear, a waiting one is marked all over.
void LargeRoomMarkLive(uint8_t* p, size_t room, size_t bytes, bool fresh) {
  VALGRIND_MALLOCLIKE_BLOCK(p, bytes, 0, fresh ? 1 : 0);
  if (fresh)
    ASAN_POISON_MEMORY_REGION(p + bytes, room - bytes);
  else
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
}

void LargeRoomMarkResized(uint8_t* p, size_t oldBytes, size_t newBytes) {
  VALGRIND_RESIZEINPLACE_BLOCK(p, oldBytes, newBytes, 0);
  if (newBytes > oldBytes)
    ASAN_UNPOISON_MEMORY_REGION(p + oldBytes, newBytes - oldBytes);
  else
    ASAN_POISON_MEMORY_REGION(p + newBytes, oldBytes - newBytes);
}

void LargeRoomMarkReleased(uint8_t* p) {
  VALGRIND_FREELIKE_BLOCK(p, 0);
}

void LargeRoomMarkWaiting(uint8_t* p, size_t room, size_t bytes) {
  ASAN_POISON_MEMORY_REGION(p, bytes);
#ifdef MADV_FREE
  madvise(p, room, MADV_FREE);
#else
  (void)room;
#endif
}

} // namespace lumivale
