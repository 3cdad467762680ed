// A raster of a block's own, freed on every way out of the block.
#pragma once

#include "raster/raster.h"

namespace lumivale {

struct QScratchRaster {
  QRaster raster;
  QScratchRaster() { RasterInit(raster); }
  ~QScratchRaster() { RasterFree(raster); }
  QScratchRaster(const QScratchRaster&) = delete;
  QScratchRaster& operator=(const QScratchRaster&) = delete;
};

} // namespace lumivale
