/*
 * Reaches shared libraries through the dl calls: symbols are resolved at load time and kept
 * private to the library, and an empty name or null library gives null or does nothing.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace lumivale {

QLibrary LoadLibrary(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(QLibrary library, const std::string& name) {
  if (!library || name.empty()) return nullptr;
  return dlsym(library, name.c_str());
}

void FreeLibrary(QLibrary library) {
  if (library) dlclose(library);
}

std::string SharedLibraryName(const std::string& name, int version) {
  // Name "foo" with version 6 gives "libfoo.so.6"; version 0 gives "libfoo.so".
  return "lib" + name + ".so" + (version > 0 ? "." + std::to_string(version) : "");
}

// No component or movie-file library to start on POSIX hosts.
void InitMovieLibraries() {}
void ReleaseMovieLibraries() {}

} // namespace lumivale
