// Softening and dimming a picture: a box blur repeated into a smooth
// bell-shaped one, and a darkening by a constant factor. The blurred fill
// behind a photo and the shadow of a caption are made with them.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace lumivale {

// Blurs an 8-, 24- or 32-bit Raster in place: Passes times a mean over the
// (2 Radius + 1) pixels around each pixel, first along its row, then along
// its column, every byte of a pixel on its own; pixels beyond the edges
// count as the edge pixel. Three passes come close to a Gaussian blur.
// A radius or a count of passes below 1 changes nothing; radii beyond 32767
// count as 32767. Raises EMon: ieFormatNotSupported for other depths.
void RasterBoxBlur(QRaster& raster, int32_t radius, int32_t passes);

// Darkens an 8-, 24- or 32-bit Raster in place: every colour byte (every
// byte of an 8-bit raster, not the fourth byte of a 32-bit one) becomes
// byte x Level / 256, rounded; Level is clamped to 0..256 (256 keeps the
// picture). Raises EMon: ieFormatNotSupported for other depths.
void RasterDarken(QRaster& raster, int32_t level);

} // namespace lumivale
