// Turning and mirroring a picture into the orientation in which it is meant
// to be seen, as cameras and phones record it beside the stored pixels.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace lumivale {

// Turns and mirrors Raster in place from its stored orientation into the one
// it is meant to be seen in; Orientation numbers the eight ways as the EXIF
// orientation tag does (1 as stored, 2 mirrored left-right, 3 turned half
// round, 4 mirrored top-bottom, 5 mirrored along the main diagonal, 6 turned
// a quarter clockwise, 7 mirrored along the other diagonal, 8 turned a
// quarter anticlockwise). Numbers 5 to 8 exchange width and height (and the
// resolutions). 1 and numbers outside 1 to 8 change nothing. Any depth; the
// palette is kept. Raises EMon.
void RasterOrient(QRaster& raster, int32_t orientation);

} // namespace lumivale
