// The PNG reader: libpng decodes, this module decides the transformations,
// where the rows land in the raster and how each failure is reported.
#pragma once

#include <cstdint>
#include <string>

#include "input/decoders.h"
#include "raster/raster.h"

struct png_struct_def;
struct png_info_def;

namespace lumivale {

// One read in progress; cleared when the read starts.
struct QPngReader {
  int32_t File = 0;     // handle in the tracked file table
  int64_t FileSize = 0; // bytes
  png_struct_def* Png = nullptr;
  png_info_def* Info = nullptr;
  uint32_t Width = 0;
  uint32_t Height = 0;
  int32_t BitDepth = 0;
  int32_t ColorType = 0;
  int32_t ResolutionX = 0; // dots per inch, 0 when unknown
  int32_t ResolutionY = 0;
  int32_t Orientation = 1; // from the eXIf chunk before the pixels, 1 to 8
};

// Reads the whole PNG file into Raster: 8 bits for grey and indexed files
// (grey ramp or the file's palette), 24 for colour, 32 (blue, green, red,
// alpha) for files with transparency: an alpha channel, or a tRNS chunk
// unless Load asks for the pixels as stored (lmAsStored). The pixels are
// given as stored; with Load, the orientation that the eXIf chunk records
// (1 to 8, 1 when none) goes there. Returns false, with
// nothing opened, when libpng is not usable; raises EMon for every other
// failure.
bool PngReadFile(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);

// Opens the file, checks the signature, creates the libpng structures,
// reads the header and the resolution into Reader. Raises EMon on failure,
// after destroying whatever libpng structures it had created.
void PngOpenFile(QPngReader& reader, const std::string& fileName);

// Destroys the libpng structures, closes the file and clears Reader.
void PngCloseFile(QPngReader& reader);

// Whether libpng is usable; decided once per run. A build that links libpng
// directly is usable when the linked library belongs to the same release
// series as the headers; otherwise PNG leaves the format lists.
bool PngBind();

// Program end: forgets the binding (the codec release calls it first).
void PngUnbind();

// Callbacks handed to libpng. The read callback reads exactly Length bytes of
// the current reader's file; the error callback raises EMon (ecLibraryText,
// libpng's text) and never returns into libpng; the warning callback records
// a warning and returns.
void PngReadCallback(png_struct_def* png, uint8_t* buffer, size_t length);
[[noreturn]] void PngErrorCallback(png_struct_def* png, const char* message);
void PngWarningCallback(png_struct_def* png, const char* message);

} // namespace lumivale
