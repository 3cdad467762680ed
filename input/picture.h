// Picture files and the desktop into rasters: the decoder is chosen from the
// file's first bytes or its name (the decoder table, input/decoders.h), the
// desktop is captured through the platform's bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/decoders.h"
#include "platform/types.h"
#include "raster/raster.h"

namespace lumivale {

class QBitmap;

// The largest width and height a picture file may claim (the raster
// library's supported range); larger headers are refused before anything is
// allocated.
constexpr uint32_t PictureMaxDimension = 30000;

// Loads a picture file into Raster. The decoder follows the file's first
// bytes (PictureKindOfContent); only when they show no kind the program can
// decode now does the name's extension choose (PictureKindOfName).
// As a photo (lmShow) the picture is turned and mirrored into the
// orientation that the file records (EXIF, TIFF's tag), and it comes as 32
// bits (blue, green, red, alpha) only when some pixel is transparent, else
// as 24 bits (8 for grey and indexed PNG files without a tRNS chunk). As
// stored (lmAsStored, for transition pictures) it is what the decoder gives:
// not turned, a PNG's tRNS chunk not applied (grey and indexed PNG files
// give 8 bits of their sample values or indices), an alpha channel kept.
// False for every failure, for a file of no known kind and for a kind whose
// codec library is missing; after a failure the raster's pixels are
// unspecified and it must be allocated again before use.
bool LoadPicture(const std::string& fileName, QRaster& raster, TLoadMode mode = lmShow);

// The PNG path: PngReadFile under a guard; false when it fails or libpng is
// not usable. The decoder table's loader signature (TPictureLoader).
bool LoadPngPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);

// The kind that a file's first bytes (Head[0..Size), DecoderHeadSize are
// enough) show by their signature, among the kinds that can be decoded now;
// pkNone when they show none of those.
TPictureKind PictureKindOfContent(const uint8_t* head, size_t size);

// The kind that a name's extension (any case) stands for: .jpg, .jpeg,
// .jpe, .jfif and .png always, the extensions of the optional formats while
// their codec library is bound, then those the system's own decoders list
// (pkSystem); pkNone for any other.
TPictureKind PictureKindOfName(const std::string& fileName);

// The file patterns ("*.jpg", ...) of every picture name that
// PictureKindOfName knows now, in the decoder table's order: what the
// picture catalogues list.
std::vector<std::string> PicturePatterns();

// Reads the whole regular file Name into a tracked block (Data, Size) that
// the caller frees with MemFree. Raises EMon: feCannotOpen for a missing or
// irregular file, ieInvalidFormat for an empty one, ieFormatNotSupported
// past 1 GB.
void ReadFileImage(const std::string& fileName, uint8_t*& data, int32_t& size);

// Checks a picture's claimed size before anything is allocated for it: both
// sides from 1 to PictureMaxDimension, and the pixels within the raster's
// signed 32-bit size. Raises EMon ieFormatNotSupported or meInvalidRequest.
void PictureCheckSize(int64_t width, int64_t height, int32_t bytesPerPixel);

// Installs the load poll (an empty one removes it): the decoders call it
// every few rows, or every few kilobytes read, while they decode a picture
// file. When it answers true the load is abandoned and fails like a file
// that cannot be read. A slide show installs one so that a stop request is
// heard while a large photo is decoded; it must be cheap, as it is called
// thousands of times per photo.
void SetLoadPoll(std::function<bool()> poll);

// Runs the load poll: true when it asks to abandon the load. For a decoder
// that must not raise where it polls (inside a library callback that
// would leak what the library holds); it fails the decode its own way, then
// raises ieLoadAbandoned.
bool LoadPollAsksToStop();

// Runs the load poll; raises EMon (ieLoadAbandoned) when it asks to abandon
// the load. For the decoders, inside their monitor frames, which then
// release what the load had taken.
void LoadPollCheck();

// Copies the bitmap's pixels into Raster: 8, 15, 16, 24 or 32 bits as the
// bitmap's format (a device-format bitmap is converted to 24 bits first).
// An absent or empty bitmap, or a 1-bit, 4-bit or custom format, leaves the
// raster unchanged. Raises EMon when the allocation fails.
void RasterFromBitmap(QBitmap* bitmap, QRaster& raster);

// Copies the primary display (or, with WholeDesktop, the rectangle spanning
// all displays) into Bitmap, which keeps its pixel format. Never raises; on
// failure the bitmap keeps what it had reached.
void CaptureScreen(QBitmap& bitmap, bool wholeDesktop);
// The same for Rect of the desktop, in screen coordinates (one monitor).
void CaptureScreenRect(QBitmap& bitmap, const QRect& rect);

} // namespace lumivale
