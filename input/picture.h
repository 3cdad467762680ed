// Picture files and the desktop into rasters: the decoder is chosen from the
// file name, the desktop is captured through the platform's bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "raster/raster.h"

namespace lumivale {

class QBitmap;

// The largest width and height a picture file may claim (the raster
// library's supported range); larger headers are refused before anything is
// allocated.
constexpr uint32_t PictureMaxDimension = 30000;

// Loads a JPEG (name containing ".JPG", any case, looked for first) or PNG
// (".PNG") file into Raster. False for any other name, without opening the
// file, and for every failure; after a failure the raster's pixels are
// unspecified and it must be allocated again before use.
bool LoadPicture(const std::string& fileName, QRaster& raster);

// The PNG path: PngReadFile under a guard; false when it fails or libpng is
// not usable.
bool LoadPngPicture(const std::string& fileName, QRaster& raster);

// Installs the load poll (an empty one removes it): the decoders call it
// every few rows, or every few kilobytes read, while they decode a picture
// file. When it answers true the load is abandoned and fails like a file
// that cannot be read. A slide show installs one so that a stop request is
// heard while a large photo is decoded; it must be cheap, as it is called
// thousands of times per photo.
void SetLoadPoll(std::function<bool()> poll);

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

} // namespace lumivale
