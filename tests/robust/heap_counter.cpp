// Counts the bytes of heap in use, exactly, for the soak tests: the test
// program's malloc family forwards to the C library's and keeps a running
// total of usable sizes. mallinfo cannot serve: it counts the allocator's
// per-thread caches as in use, so its figure wanders by kilobytes while
// nothing leaks. A sanitized build has its own allocator and no counter.
// The resident size of the process is read here too.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "hostile.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVALE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVALE_SANITIZED 1
#endif
#endif

#ifndef LUMIVALE_SANITIZED

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<int64_t> LiveBytes{0};
std::atomic<int64_t> PeakBytes{0};

void NotePeak(int64_t live) {
  int64_t peak = PeakBytes.load();
  while (live > peak && !PeakBytes.compare_exchange_weak(peak, live)) {
  }
}

void* Counted(void* p) {
  if (p) NotePeak(LiveBytes += int64_t(malloc_usable_size(p)));
  return p;
}

} // namespace

extern "C" {

void* malloc(size_t size) {
  return Counted(__libc_malloc(size));
}

void free(void* p) {
  if (p) LiveBytes -= int64_t(malloc_usable_size(p));
  __libc_free(p);
}

void* calloc(size_t count, size_t size) {
  return Counted(__libc_calloc(count, size));
}

void* realloc(void* p, size_t size) {
  const int64_t old = p ? int64_t(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, size);
  if (q)
    NotePeak(LiveBytes += int64_t(malloc_usable_size(q)) - old);
  else if (p && size == 0)
    LiveBytes -= old; // realloc to nothing freed the block
  return q;
}

void* memalign(size_t alignment, size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = Counted(__libc_memalign(alignment, size));
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) {
  return Counted(__libc_memalign(4096, size));
}

} // extern "C"

#endif

namespace lumivale::testing {

uint64_t HeapInUse() {
#ifdef LUMIVALE_SANITIZED
  return 0;
#else
  return uint64_t(LiveBytes.load());
#endif
}

uint64_t HeapPeakSinceReset() {
#ifdef LUMIVALE_SANITIZED
  return 0;
#else
  return uint64_t(PeakBytes.load());
#endif
}

void HeapResetPeak() {
#ifndef LUMIVALE_SANITIZED
  PeakBytes = LiveBytes.load();
#endif
}

uint64_t ResidentBytes() {
#ifdef LUMIVALE_SANITIZED
  // The sanitizer's quarantine keeps released blocks resident, up to a
  // quarter of a gigabyte, before it hands them out again.
  return 0;
#else
  std::ifstream in("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
#endif
}

} // namespace lumivale::testing
