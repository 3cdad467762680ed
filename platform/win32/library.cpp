/*
 * Wraps the system's library loader behind opaque handles, and brings COM and the AVI file library
 * up and down together, with two flags recording what must be undone.
 */
#include "platform/library.h"

#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

#include <objbase.h>
#include <vfw.h>

namespace lumivale {

QLibrary LoadLibrary(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  return reinterpret_cast<QLibrary>(::LoadLibraryW(Wide(fileName).c_str()));
}

// The name is passed as bytes, since the system call has no wide form.
void* GetProcAddress(QLibrary library, const std::string& name) {
  if (!library || name.empty()) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(HMODULE(library), name.c_str()));
}

void FreeLibrary(QLibrary library) {
  if (library) ::FreeLibrary(HMODULE(library));
}

std::string SharedLibraryName(const std::string&, int) {
  return "";
}

namespace {
bool moviesStarted = false;
bool comStarted = false;
} // namespace

// Calls are not counted: after two of them, one ReleaseMovieLibraries ends everything.
void InitMovieLibraries() {
  if (moviesStarted) return;
  moviesStarted = true;
  // S_FALSE (COM already started on this thread) needs its CoUninitialize
  // as well; only a failure does not.
  comStarted = SUCCEEDED(::CoInitialize(nullptr));
  ::AVIFileInit();
}

// Belongs on the thread that ran InitMovieLibraries, because COM is started per thread.
void ReleaseMovieLibraries() {
  if (!moviesStarted) return;
  moviesStarted = false;
  ::AVIFileExit();
  if (comStarted) ::CoUninitialize();
  comStarted = false;
}

} // namespace lumivale
