// The JPEG path of picture loading: libjpeg decodes the file at full size
// with the accurate DCT and fancy upsampling straight into the rows of a
// 24-bit blue-green-red raster.
#pragma once

#include <cstdint>
#include <string>

#include "input/decoders.h"
#include "raster/raster.h"

namespace lumivale {

// Decodes the JPEG file into Raster (24 bits, blue, green, red; grey files
// give equal channels, CMYK files are converted to colour). Returns false
// for a missing, unreadable, truncated, corrupt or oversized file; the raster
// is untouched when the failure comes before the pixel data, and holds
// unspecified pixels after a failure inside it. The pixels are given as
// stored; with Load, the orientation that the file's EXIF segment records
// (1 to 8, 1 when none) goes there. The decoder table's loader signature.
bool LoadJpegPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);

} // namespace lumivale
