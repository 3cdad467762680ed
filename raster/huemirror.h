// Two variations applied to a freshly loaded picture: turning its colours
// around the colour wheel, and mirroring it left to right. Both keep the
// picture's size and may write onto their source.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace lumivale {

// Turns the hue by Angle degrees (red towards green towards blue for
// positive angles; clamped to -180 ... 180). An 8-bit source keeps its
// indices and gets a turned palette; 15 and 16-bit sources come back 24-bit;
// the fourth byte of 32-bit pixels is kept. Raises EMon.
void RasterRotateHue(QRaster& source, QRaster& destination, int32_t angle);

// Reverses every row, same size and depth. Raises EMon.
void RasterMirror(QRaster& source, QRaster& destination);

} // namespace lumivale
