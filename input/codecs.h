// Optional codec libraries and the lists of known file formats. Each library
// is loaded by file name at start-up and its entry points are looked up by
// name; when the library or one of its entry points is missing, the formats
// it serves are cleared from the lists. The picture decoders of TIFF, WebP,
// HEIF (with AVIF) and GIF call their libraries through the addresses bound
// here; the other optional libraries are never called, and the PNG reader
// links libpng directly. Whether a picture format can be read follows its
// binding (the decoder table, input/decoders.h), not the format lists. The
// libraries are Linux's: the Windows build looks for none of them
// (SharedLibraryName, platform/library.h), and the system's own decoders
// read those formats there.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

// Looks Name up in the loaded library Handle and returns its address. A
// missing name (or no library) gives nullptr and makes Ok false; once false,
// Ok stays false.
void* BindEntryPoint(void* handle, bool& ok, const char* name);

// Clears the first record whose format number is Number to zeros: with bit 1
// of Lists in the readable list and its first working copy, with bit 2 in
// the writable list and its first working copy. Unknown numbers change nothing.
void FormatListRemove(int32_t number, int32_t lists);

// Start-up: binds the optional codec libraries in their fixed order,
// clearing the formats of each one that is missing, then copies each format
// list into both of its working copies. Runs once (again only after
// CodecBindingsRelease); never raises.
void CodecBindingsInit();

// Program end: releases the loaded libraries in the reverse order of their
// loading, the PNG binding first. Never raises.
void CodecBindingsRelease();

// --- the format lists ---

constexpr int32_t ReadableFormatCount = 25;
constexpr int32_t WritableFormatCount = 20;

// Format numbers the bindings refer to.
constexpr int32_t ffGif = 4;
constexpr int32_t ffKrx = 7;
constexpr int32_t ffJpeg = 8;
constexpr int32_t ffPng = 9;
constexpr int32_t ffTiff = 10;
constexpr int32_t ffMpeg = 11;
constexpr int32_t ffMpegAudio = 18;
constexpr int32_t ffOggVorbis = 19;
constexpr int32_t ffAc3 = 21;
constexpr int32_t ffWebp = 24;
constexpr int32_t ffHeif = 25;
constexpr int32_t ffAvif = 26;

// Media kinds of a format record.
constexpr int32_t mkPicture = 1;
constexpr int32_t mkMovie = 2;
constexpr int32_t mkSound = 3;

// One entry of a format list; the texts are zero-terminated short strings.
struct QFileFormat {
  int32_t Number;
  int32_t MediaKind;
  char Extensions[256]; // each extension with its dot, run together
  char ShortName[256];
  char Description[256];
  char LongDescription[256];
};

extern QFileFormat ReadableFormats[ReadableFormatCount];
extern QFileFormat ReadableFormatsWork1[ReadableFormatCount];
extern QFileFormat ReadableFormatsWork2[ReadableFormatCount];
extern QFileFormat WritableFormats[WritableFormatCount];
extern QFileFormat WritableFormatsWork1[WritableFormatCount];
extern QFileFormat WritableFormatsWork2[WritableFormatCount];

// --- binding state ---

// A library handle (none at start) and a success flag (true at start); the
// binding is available when the handle is set and the flag still true.
struct QCodecBinding {
  void* Handle = nullptr;
  bool Ok = true;
};

inline bool BindingAvailable(const QCodecBinding& b) {
  return b.Handle && b.Ok;
}

// The optional bindings, in start-up order, and the DirectShow-style
// reader's own availability flag. clNoLibrary stands for none (a decoder
// that needs no optional library); it has no binding.
enum TCodecLibrary : int32_t {
  clNoLibrary = -1,
  clVideoReader = 0,
  clMpeg = 1,
  clKrx = 2,
  clTiff = 3,
  clVorbis = 4,
  clJpeg = 5,
  clWebp = 6,
  clHeif = 7,
  clGif = 8,
};
constexpr int32_t CodecLibraryCount = 9;

const QCodecBinding& CodecBinding(TCodecLibrary library);
extern bool VideoReaderAvailable;

// The library file name each optional binding loads; empty on a system
// that has no such libraries (Windows), where the binding is never made.
std::string CodecLibraryFileName(TCodecLibrary library);

// Makes the next CodecBindingsInit load Library from FileName instead (an
// empty name restores the usual one). Tests point a binding at a missing
// file this way.
void SetCodecLibraryFileName(TCodecLibrary library, const std::string& fileName);

// The entry points of the picture codec libraries, each list in the order
// in which the binding looks them up.
enum TTiffEntry : int32_t {
  teClientOpen,
  teClose,
  teGetField,
  teSetField,
  teReadRgbaImageOriented,
  teSetErrorHandler,
  teSetWarningHandler,
};
enum TWebpEntry : int32_t {
  weGetFeaturesInternal,
  weDecodeBgrInto,
  weDecodeBgraInto,
};
enum THeifEntry : int32_t {
  heContextAlloc,
  heContextFree,
  heContextReadFromMemoryWithoutCopy,
  heContextSetMaximumImageSizeLimit,
  heContextGetPrimaryImageHandle,
  heImageHandleGetWidth,
  heImageHandleGetHeight,
  heImageHandleHasAlphaChannel,
  heImageHandleRelease,
  heDecodeImage,
  heImageGetWidth,
  heImageGetHeight,
  heImageGetPlaneReadonly,
  heImageRelease,
};
enum TGifEntry : int32_t {
  geOpen,
  geCloseFile,
  geGetRecordType,
  geGetImageDesc,
  geGetLine,
  geGetExtension,
  geGetExtensionNext,
};

// The address bound for entry point Index of Library's list; nullptr unless
// the binding is available.
void* CodecEntry(TCodecLibrary library, int32_t index);

// CodecEntry as a function of type F.
template <class F> F CodecFunction(TCodecLibrary library, int32_t index) {
  return reinterpret_cast<F>(CodecEntry(library, index));
}

} // namespace lumivale
