// Tracked memory and files. Every heap block of the libraries goes through
// MemAlloc/MemFree and every file they read through the tracked-file
// operations, so that a failing frame can free and close exactly what it
// registered, and whatever is left at program end is released.
//
// Operations that return a code (0 = success) also call MonSetError with
// their category, so inside an open frame a failure leaves as EMon.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

struct MemEntry {
  void* Block = nullptr;
  void** Owner = nullptr;
  int32_t Size = 0;
  std::string Description;
};

// Allocates (or re-allocates, when P already holds a tracked block registered
// under &P) Size bytes plus 5 % slack rounded up to 4, registered under &P.
// String kind blocks are zero-terminated character buffers ("S"), plain
// blocks are "C".
int32_t MemAllocEx(void*& p, int32_t size, int32_t id, const std::string& description,
                   bool stringKind);
int32_t MemAlloc(void*& p, int32_t size);    // plain, no description, Id 0
int32_t MemAllocStr(void*& p, int32_t size); // string kind

template <class T> int32_t MemAlloc(T*& p, int32_t size) {
  return MemAlloc(reinterpret_cast<void*&>(p), size);
}

// Frees a tracked block and sets P to nullptr; ignores untracked pointers.
void MemFree(void*& p);
template <class T> void MemFree(T*& p) {
  MemFree(reinterpret_cast<void*&>(p));
}

bool MemIsTracked(const void* p);

// Exchanges the table rows' blocks and sizes of two tracked variables; the
// caller then exchanges the variables. Fails with meManagerFault when either
// is untracked. A monitored operation.
void MemSwap(void*& a, void*& b);

int32_t MemBlockCount();
int32_t MemMaxBlockCount();
const MemEntry& MemBlockAt(int32_t position); // 0 <= position < MemBlockCount()

// Frees every block at positions Count-1 down to Mark (each row's own copy of
// the pointer; owners' variables are not touched).
void MemReleaseFrom(int32_t mark);

constexpr int32_t InvalidHandle = 2147483647;
constexpr int32_t MonMaxFiles = 256;

// Open modes: 1 read only, 2 write only (exact values), 4 create (truncate),
// 8 append.
int32_t MonFileOpen(int32_t& handle, const std::string& name, int32_t mode);
int32_t MonFileRead(int32_t handle, void* buffer, int32_t count);
int32_t MonFileSeek(int32_t handle, int32_t position);
void MonFileClose(int32_t handle);

int32_t MonTextOpen(int32_t& handle, const std::string& name, int32_t mode);
int32_t MonTextWriteLn(int32_t handle, const std::string& text);
void MonTextClose(int32_t handle);

int32_t MonFileCount();
// Closes every file at positions Count-1 down to Mark.
void MonFileReleaseFrom(int32_t mark);

// Program end: frees and closes everything still registered and hands the
// report to the trace log.
void MemLeakReport();

} // namespace lumivale
