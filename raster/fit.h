// Fitting a picture to the screen: scaled with its aspect ratio kept and
// centred on a faint noise background that is the same for every picture of
// the same fitted size.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace lumivale {

// Makes Raster exactly Width x Height: fitted with its aspect ratio kept and
// centred on a noise background; an empty raster becomes pure noise, one
// of that size already is left alone. A 32-bit picture with transparent
// pixels is laid over that noise and comes back with 24 bits, whatever its
// size. Raises EMon.
void FitToScreen(QRaster& raster, int32_t width, int32_t height);

// One screen beside the first of FitToScreens: the raster the picture is
// fitted into and its size.
struct QFitTarget {
  QRaster* Raster = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};

// One picture for several screens: each of Others (none of them Raster)
// gets the picture fitted to its size, then Raster itself is fitted to
// Width x Height, each exactly as FitToScreen fits a copy of the picture;
// no copy of it at its own size is made. Raises EMon.
void FitToScreens(QRaster& raster, int32_t width, int32_t height,
                  const std::vector<QFitTarget>& others);

// Fills every byte of the pixel buffer with Base + a shared-stream draw below
// Range (Base clamped to 0..255, Range to 0..256 - Base); the same size
// always gets the same noise, and the shared stream is left as it was.
void RasterFillNoise(QRaster& raster, int32_t base, int32_t range);

} // namespace lumivale
