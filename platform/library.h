// Dynamic libraries: load a shared library by file name, look up entry points
// by name, release it. The optional codec bindings use these.
#pragma once

#include <string>

namespace lumivale {

using QLibrary = void*;

// Loads the library FileName (searched the system's usual way when it has no
// folder); nullptr when it cannot be loaded.
QLibrary LoadLibrary(const std::string& fileName);
// The address of the entry point Name; nullptr when absent or Library is null.
void* GetProcAddress(QLibrary library, const std::string& name);
// Releases a loaded library; nullptr is ignored.
void FreeLibrary(QLibrary library);

// The file name under which the system keeps version Version of the shared
// library Name: "libtiff.so.6" for ("tiff", 6) on Linux, "liblumivale-krx.so"
// for ("lumivale-krx", 0), version 0 standing for none. Empty where the
// program loads no such libraries: on Windows it is linked statically, and
// the system's own picture decoders read the formats those libraries serve
// on Linux (platform/picture_service.h).
std::string SharedLibraryName(const std::string& name, int version);

// The host's component and movie-file libraries that a video codec binding
// needs: started once before the first binding is made (COM, then AVIFile
// on Windows), shut down after the last library is released (AVIFile, then
// COM). Hosts without them do nothing.
void InitMovieLibraries();
void ReleaseMovieLibraries();

} // namespace lumivale
