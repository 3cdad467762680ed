/*
 * Keeps the table of known media formats and loads the optional codec libraries at run time, so
 * that a missing library costs the program only the formats it serves. CodecBindingsInit walks the
 * library table once, stores each handle and the looked-up addresses, and clears the formats of a
 * library that could not be bound before it takes the working copies of the lists. After that,
 * CodecBinding and CodecEntry answer from the stored state. CodecBindingsRelease undoes the
 * loading and lets a later init run again. One library number indexes the table, the bindings, the
 * addresses and the name overrides alike.
 */
#include "input/codecs.h"

#include <cassert>
#include <cstring>
#include <string>

#include "input/png_reader.h"
#include "platform/library.h"

namespace lumivale {

namespace {

// Builds one record at compile time, which lets the initial lists be constants that exist before
// any constructor runs.
constexpr QFileFormat Format(int32_t number, int32_t kind, const char* extensions,
                             const char* shortName, const char* description,
                             const char* longDescription) {
  QFileFormat f{number, kind, {}, {}, {}, {}};
  auto copy = [](char* dest, const char* src) {
    // Stops at 255 characters, so the last byte of each 256-byte field keeps the zero it was
    // initialised with and the text is always terminated; a longer text is cut.
    for (int i = 0; src[i] && i < 255; ++i) dest[i] = src[i];
  };
  copy(f.Extensions, extensions);
  copy(f.ShortName, shortName);
  copy(f.Description, description);
  copy(f.LongDescription, longDescription);
  return f;
}

// Number 22 is reserved for a second MPEG audio layer and stands in neither list.
constexpr QFileFormat InitialReadable[ReadableFormatCount] = {
    Format(1, mkPicture, ".tga.vda.icb.vst", "TGA", "Targa picture", "Truevision Targa picture"),
    Format(2, mkPicture, ".pcx", "PCX", "PCX picture", "PC Paintbrush picture"),
    Format(3, mkPicture, ".bmp.dib.rle", "BMP", "Bitmap picture", "Device-independent bitmap"),
    Format(4, mkPicture, ".gif", "GIF", "GIF picture", "Graphics Interchange Format picture"),
    Format(5, mkMovie, ".flc.fli.cel", "FLIC", "FLIC animation", "Autodesk-style FLIC animation"),
    Format(6, mkMovie, ".avi", "AVI", "AVI movie", "Audio Video Interleave movie"),
    Format(ffKrx, mkMovie, ".krx", "KRX", "KRX container", "Private audio and video container"),
    Format(ffJpeg, mkPicture, ".jpg.jpeg.jpe.jfif", "JPEG", "JPEG picture",
           "JPEG File Interchange Format picture"),
    Format(ffPng, mkPicture, ".png", "PNG", "PNG picture", "Portable Network Graphics picture"),
    Format(ffTiff, mkPicture, ".tif.tiff", "TIFF", "TIFF picture", "Tagged Image File Format"),
    Format(ffMpeg, mkMovie, ".mpg.mpeg.mpe.m1v.m2v", "MPEG", "MPEG movie", "MPEG video and audio"),
    Format(12, mkSound, ".wav", "WAV", "Wave sound", "RIFF waveform audio"),
    Format(13, mkPicture, ".sgi.rgb.rgba.bw", "SGI", "SGI picture", "Silicon Graphics image"),
    Format(14, mkPicture, ".ras.sun", "SUN", "Sun raster", "Sun raster picture"),
    Format(15, mkPicture, ".pnm.pbm.pgm.ppm", "PNM", "PNM picture", "Portable anymap picture"),
    Format(16, mkPicture, ".raw.bay", "BAYER", "Bayer raw", "Raw Bayer sensor picture"),
    Format(17, mkPicture, ".xpm", "XPM", "XPM picture", "X pixmap picture"),
    Format(ffMpegAudio, mkSound, ".mp2.mp3.mpa", "MPA", "MPEG audio", "MPEG audio layer 2 and 3"),
    Format(ffOggVorbis, mkSound, ".ogg", "OGG", "Ogg Vorbis", "Ogg Vorbis compressed audio"),
    Format(20, mkMovie, ".cin.cine", "CINE", "Cine movie", "High-speed camera movie"),
    Format(ffAc3, mkSound, ".ac3", "AC3", "AC3 audio", "Dolby-style AC-3 audio"),
    Format(23, mkPicture, ".jp2.j2k.jpx", "JP2", "JPEG 2000", "JPEG 2000 picture"),
    Format(ffWebp, mkPicture, ".webp", "WEBP", "WebP picture", "WebP lossy or lossless picture"),
    Format(ffHeif, mkPicture, ".heic.heif.hif", "HEIF", "HEIF picture",
           "High Efficiency Image File picture"),
    Format(ffAvif, mkPicture, ".avif", "AVIF", "AVIF picture", "AV1 Image File picture"),
};

// The writable formats: the readable ones less the raw camera formats.
constexpr QFileFormat InitialWritable[WritableFormatCount] = {
    InitialReadable[0],  InitialReadable[1],  InitialReadable[2],  InitialReadable[3],
    InitialReadable[4],  InitialReadable[5],  InitialReadable[6],  InitialReadable[7],
    InitialReadable[8],  InitialReadable[9],  InitialReadable[10], InitialReadable[11],
    InitialReadable[12], InitialReadable[13], InitialReadable[14], InitialReadable[16],
    InitialReadable[17], InitialReadable[18], InitialReadable[20], InitialReadable[21],
};

// An optional codec library: its name and major version (0 for none),
// which make its file's name on the system, the entry points it must have,
// and the formats that go when it cannot be bound.
struct QCodecLibrary {
  const char* Name;
  // Version 0 means that the name carries no version; both values go unchanged to
  // SharedLibraryName.
  int Version;
  const char* const* EntryPoints;
  int32_t EntryPointCount;
  const int32_t* Formats; // removed, in this order, when the binding fails
  int32_t FormatCount;
};

// No enum in codecs.h numbers the names of this list, so they serve to decide whether the library
// counts as available.
const char* const VideoReaderEntries[] = {"VrOpenFile", "VrCloseFile", "VrGetInfo", "VrReadFrame",
                                          "VrReadAudio"};
const char* const MpegEntries[] = {"MpegOpen",       "MpegClose",     "MpegGetInfo",
                                   "MpegReadFrame",  "MpegReadAudio", "MpegCreate",
                                   "MpegWriteFrame", "MpegWriteAudio"};
const char* const KrxEntries[] = {"KrxOpen",      "KrxClose",  "KrxGetInfo",
                                  "KrxReadFrame", "KrxCreate", "KrxWriteFrame"};
// The picture codec libraries: their entry points in the order of the
// T*Entry lists of codecs.h.
const char* const TiffEntries[] = {"TIFFClientOpen",
                                   "TIFFClose",
                                   "TIFFGetField",
                                   "TIFFSetField",
                                   "TIFFReadRGBAImageOriented",
                                   "TIFFSetErrorHandler",
                                   "TIFFSetWarningHandler"};
const char* const WebpEntries[] = {"WebPGetFeaturesInternal", "WebPDecodeBGRInto",
                                   "WebPDecodeBGRAInto"};
const char* const HeifEntries[] = {"heif_context_alloc",
                                   "heif_context_free",
                                   "heif_context_read_from_memory_without_copy",
                                   "heif_context_set_maximum_image_size_limit",
                                   "heif_context_get_primary_image_handle",
                                   "heif_image_handle_get_width",
                                   "heif_image_handle_get_height",
                                   "heif_image_handle_has_alpha_channel",
                                   "heif_image_handle_release",
                                   "heif_decode_image",
                                   "heif_image_get_width",
                                   "heif_image_get_height",
                                   "heif_image_get_plane_readonly",
                                   "heif_image_release"};
const char* const GifEntries[] = {
    "DGifOpen",    "DGifCloseFile",    "DGifGetRecordType",   "DGifGetImageDesc",
    "DGifGetLine", "DGifGetExtension", "DGifGetExtensionNext"};
// These checks compare the last enum value plus one with the number of names, for example 6 + 1
// against the seven TIFF names. They catch a name added on one side only, but not two names in
// swapped order, which would hand a caller the wrong function.
static_assert(sizeof TiffEntries / sizeof *TiffEntries == teSetWarningHandler + 1);
static_assert(sizeof WebpEntries / sizeof *WebpEntries == weDecodeBgraInto + 1);
static_assert(sizeof HeifEntries / sizeof *HeifEntries == heImageRelease + 1);
static_assert(sizeof GifEntries / sizeof *GifEntries == geGetExtensionNext + 1);
const char* const VorbisEntries[] = {"VorbisOpen", "VorbisClose",  "VorbisGetInfo",
                                     "VorbisRead", "VorbisCreate", "VorbisWrite"};
const char* const JpegEntries[] = {"JpegOpen",      "JpegClose",  "JpegGetInfo",
                                   "JpegReadImage", "JpegCreate", "JpegWriteImage"};

// Number 22 has no record in either list, so removing it changes nothing.
const int32_t MpegFormats[] = {ffMpeg, 22, ffMpegAudio, ffAc3};
const int32_t KrxFormats[] = {ffKrx};
const int32_t TiffFormats[] = {ffTiff};
const int32_t VorbisFormats[] = {ffOggVorbis};
const int32_t JpegFormats[] = {ffJpeg};
const int32_t WebpFormats[] = {ffWebp};
const int32_t HeifFormats[] = {ffHeif, ffAvif};
const int32_t GifFormats[] = {ffGif};

// Takes the length from the array type, so a name added to an entry list is counted without a
// change to the table. The format counts in the table are written by hand and have to follow their
// arrays.
template <size_t N> constexpr int32_t CountOf(const char* const (&)[N]) {
  return static_cast<int32_t>(N);
}

// The rows stand in the order of TCodecLibrary, whose values index this table directly; a row
// moved without its enum value would bind one library under another's number.
const QCodecLibrary Libraries[CodecLibraryCount] = {
    {"lumivale-video", 0, VideoReaderEntries, CountOf(VideoReaderEntries), nullptr, 0},
    {"lumivale-mpeg", 0, MpegEntries, CountOf(MpegEntries), MpegFormats, 4},
    {"lumivale-krx", 0, KrxEntries, CountOf(KrxEntries), KrxFormats, 1},
    {"tiff", 6, TiffEntries, CountOf(TiffEntries), TiffFormats, 1},
    {"lumivale-vorbis", 0, VorbisEntries, CountOf(VorbisEntries), VorbisFormats, 1},
    {"lumivale-jpeg", 0, JpegEntries, CountOf(JpegEntries), JpegFormats, 1},
    {"webp", 7, WebpEntries, CountOf(WebpEntries), WebpFormats, 1},
    {"heif", 1, HeifEntries, CountOf(HeifEntries), HeifFormats, 2},
    {"gif", 7, GifEntries, CountOf(GifEntries), GifFormats, 1},
};

// The longest list, HEIF's, has 14 names. The binding loop stops at this limit, so it has to grow
// before a list may pass 16 names.
constexpr int32_t MaxEntryPoints = 16;

QCodecBinding Bindings[CodecLibraryCount];
// Row i belongs to Libraries[i] and column e to its name e; the columns past the end of a list
// stay null.
void* EntryPoints[CodecLibraryCount][MaxEntryPoints];
std::string FileNameOverride[CodecLibraryCount];
bool Initialised = false;

} // namespace

QFileFormat ReadableFormats[ReadableFormatCount];
QFileFormat ReadableFormatsWork1[ReadableFormatCount];
QFileFormat ReadableFormatsWork2[ReadableFormatCount];
QFileFormat WritableFormats[WritableFormatCount];
QFileFormat WritableFormatsWork1[WritableFormatCount];
QFileFormat WritableFormatsWork2[WritableFormatCount];
bool VideoReaderAvailable = false;

namespace {
// The lists hold every format from program start; the working copies are
// taken once the start-up bindings have made their removals.
struct QListsInit {
  // Constructors of static objects in other source files may run before this one and would then
  // still find the lists zeroed.
  QListsInit() {
    std::memcpy(ReadableFormats, InitialReadable, sizeof ReadableFormats);
    std::memcpy(WritableFormats, InitialWritable, sizeof WritableFormats);
  }
} ListsInit;
} // namespace

// Without a handle the lookup is skipped and counts as failed, so a library that did not load ends
// with Ok false by the same path as one that lacks a name.
void* BindEntryPoint(void* handle, bool& ok, const char* name) {
  void* address = handle ? GetProcAddress(handle, name) : nullptr;
  if (!address) ok = false;
  return address;
}

// Finds the record by number in the main list and clears the working copy at the same index
// without looking at the number there, so the two must keep the same order. Nothing moves up: the
// list keeps its length with an empty record in it. For ffAc3 (21) and lists 3, that is index 20
// of the readable list and index 18 of the writable one.
void FormatListRemove(int32_t number, int32_t lists) {
  auto clear = [number](QFileFormat* list, QFileFormat* work, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (list[i].Number == number) {
        std::memset(&list[i], 0, sizeof(QFileFormat));
        std::memset(&work[i], 0, sizeof(QFileFormat));
        return;
      }
    }
  };
  // A cleared record has number 0; removing 0 would clear an already empty
  // record, which changes nothing either.
  if (lists & 1) clear(ReadableFormats, ReadableFormatsWork1, ReadableFormatCount);
  if (lists & 2) clear(WritableFormats, WritableFormatsWork1, WritableFormatCount);
}

// The order matters: restore the full lists, start the movie libraries, bind and remove, then
// copy. A second call returns at once, so a changed library file name takes effect only after a
// release.
void CodecBindingsInit() {
  if (Initialised) return;
  Initialised = true;
  // Every binding starts from the whole lists: a run after a release does
  // not inherit the last run's removals.
  std::memcpy(ReadableFormats, InitialReadable, sizeof ReadableFormats);
  std::memcpy(WritableFormats, InitialWritable, sizeof WritableFormats);
  // The video reader's binding starts the host's component and movie-file
  // libraries before any library is loaded.
  InitMovieLibraries();
  for (int32_t i = 0; i < CodecLibraryCount; ++i) {
    const QCodecLibrary& library = Libraries[i];
    QCodecBinding& binding = Bindings[i];
    try {
      // Resets the flag as well as the handle; Ok would otherwise stay false from an earlier run
      // and keep the library unavailable.
      binding = QCodecBinding{};
      binding.Handle = LoadLibrary(CodecLibraryFileName(TCodecLibrary(i)));
      // Goes on after a missing name, so some addresses may be filled in although the binding
      // failed; CodecEntry withholds them in that case.
      for (int32_t e = 0; e < library.EntryPointCount && e < MaxEntryPoints; ++e)
        EntryPoints[i][e] = BindEntryPoint(binding.Handle, binding.Ok, library.EntryPoints[e]);
      // The 3 sets both list bits. If the heif library lacks a single entry point, formats 25 and
      // 26 both go; neither is in the writable list, so only the readable one changes.
      if (!BindingAvailable(binding))
        for (int32_t f = 0; f < library.FormatCount; ++f) FormatListRemove(library.Formats[f], 3);
    } catch (...) {
      // A binding that throws counts as missing; start-up goes on.
      binding.Ok = false;
    }
    // Stands after the try block so that the flag is also set when the binding threw. The video
    // reader has no formats of its own in the table, so its absence shows only here.
    if (i == clVideoReader) VideoReaderAvailable = BindingAvailable(binding);
  }
  // Copied after the loop, so both working copies start without the removed formats.
  std::memcpy(ReadableFormatsWork1, ReadableFormats, sizeof ReadableFormats);
  std::memcpy(ReadableFormatsWork2, ReadableFormats, sizeof ReadableFormats);
  std::memcpy(WritableFormatsWork1, WritableFormats, sizeof WritableFormats);
  std::memcpy(WritableFormatsWork2, WritableFormats, sizeof WritableFormats);
}

// Leaves the format lists as the last binding made them; the next init restores them. Each
// unloading step has its own catch, so one that fails does not keep the following libraries
// loaded.
void CodecBindingsRelease() {
  try {
    PngUnbind();
  } catch (...) {
  }
  for (int32_t i = CodecLibraryCount - 1; i >= 0; --i) {
    // Tests the handle and not BindingAvailable, because a library that loaded but lacks an entry
    // point must be freed too.
    if (Bindings[i].Handle) {
      try {
        FreeLibrary(Bindings[i].Handle);
      } catch (...) {
      }
      Bindings[i].Handle = nullptr;
    }
    // Clears the whole row, since the addresses point into a library that is no longer held.
    for (void*& entry : EntryPoints[i]) entry = nullptr;
  }
  // The video reader's binding shuts them down after the last library.
  ReleaseMovieLibraries();
  VideoReaderAvailable = false;
  // Allows CodecBindingsInit to do its work again.
  Initialised = false;
}

// The reference is to the live record, so its contents change with a later release or init. The
// number must be 0 to 8: clNoLibrary is -1 and would index before the array, which is why
// DecoderAvailable handles it first.
const QCodecBinding& CodecBinding(TCodecLibrary library) {
  return Bindings[library];
}

std::string CodecLibraryFileName(TCodecLibrary library) {
  if (!FileNameOverride[library].empty()) return FileNameOverride[library];
  return SharedLibraryName(Libraries[library].Name, Libraries[library].Version);
}

void SetCodecLibraryFileName(TCodecLibrary library, const std::string& fileName) {
  FileNameOverride[library] = fileName;
}

// The index comes from the enum that belongs to the library; the types do not stop a mix-up, as it
// is a plain integer. An index past the library's list but below 16 gives nullptr. The assert
// disappears in builds that define NDEBUG, so callers must keep to the range themselves.
void* CodecEntry(TCodecLibrary library, int32_t index) {
  assert(index >= 0 && index < MaxEntryPoints);
  return BindingAvailable(Bindings[library]) ? EntryPoints[library][index] : nullptr;
}

} // namespace lumivale
