// Resampling with integer arithmetic only: shrinking averages consecutive
// pixels or rows in equal-weight groups; enlarging doubles the picture with
// midpoints and then stretches it by inserting midpoint pixels or rows.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace lumivale {

// Scales Source to Width x Height into Destination (may be the same record).
// The result has 24 bits per pixel, or 32 for a 32-bit source; the
// resolutions are the source's (0 when it first had to be converted).
// Raises EMon: meInvalidRequest for a size below 1, ieCannotInitFunction for
// an empty source.
void RasterResize(QRaster& source, QRaster& destination, int32_t width, int32_t height);

} // namespace lumivale
