// Pixel-format conversion between 8-bit paletted, 15 and 16-bit packed,
// 24 and 32-bit rasters. Every reduction truncates; reductions to 8 bits
// either build an optimised palette or give a grey picture.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace lumivale {

// Conversion modes for targets of 8 bits (other values act as 0).
enum : int32_t {
  cmOptimize = 0,  // optimised palette, nearest entry
  cmDiffusion = 1, // optimised palette, error diffusion
  cmOrdered = 2,   // optimised palette, ordered dither
  cmGrey = 3,      // grey average with the grey palette
};

// Converts Source to Bits per pixel into Destination (may be the same
// record: then it goes through a scratch that is swapped in). A depth it
// does not know, or the source's own depth, gives a plain copy between two
// records and no change on one. Raises EMon on allocation failures.
void RasterConvert(QRaster& source, QRaster& destination, int32_t bits, int32_t mode = cmOptimize);

// The 8-bit reduction alone into a Destination already allocated with the
// source's size and 8 bits. Mode 3 writes grey levels (none from 8 bits or an
// unknown depth) and always sets the grey palette; other modes hand over to
// PaletteOptimize. Raises EMon.
void RasterConvertTo8(QRaster& source, QRaster& destination, int32_t mode);

} // namespace lumivale
