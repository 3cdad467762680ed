// Colour quantisation to a 256-colour palette. Colours are counted in a
// 64 x 64 x 64 table of cells (6 bits per channel); a picture using at most
// 256 cells gets one entry per cell, otherwise the occupied part of the cube
// is cut into 256 boxes by repeated splitting at the box of largest weighted
// variance. The same cell table then maps colours to palette indices.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace lumivale {

// Turns Src (8, 15, 16, 24 or 32 bits) into the 8-bit Dst (re)allocated with
// Src's size, with all 256 palette entries chosen for the picture. Mode: 0
// nearest entry, 1 ordered dither, 2 error diffusion (which also changes the
// pixels of a 24 or 32-bit Src); other values act as 0. Opens no frame: a
// failure to get the work area leaves as EMon, a failure in a later step
// ends that step only. Src and Dst are different records.
void PaletteOptimize(QRaster& src, QRaster& dst, int32_t mode);

// The index of the nearest of the first Count entries of a blue-green-red
// palette, distances weighting red, green and blue by 900, 3481 and 121.
// Ties keep the lower index.
int32_t NearestPaletteEntry(int32_t r, int32_t g, int32_t b, int32_t count, const uint8_t* palette);

// The 128 x 128 ordered-dither matrix: the 64 levels round(i * 255 / 63),
// each exactly 256 times, in a dispersed arrangement. Indexed [row][column].
const uint8_t (&ThresholdMatrix())[128][128];

// The error-diffusion correction for weight W (of 16) and error E
// (-256 ... 256): sign(E) * c(|E|) with the banded falloff of the diffuser.
struct DiffusionTable {
  explicit DiffusionTable(int32_t weight);
  int32_t operator()(int32_t error) const { return values[error + 256]; }
  int32_t values[513];
};

// The steps PaletteOptimize runs, in this order, on the module's work area.
// Exposed for tests of the palette construction.
void QuantReset();
void QuantHistogram(const QRaster& src);
void QuantBuildPalette(int32_t count);
void QuantMapPixels(QRaster& src, QRaster& dst, int32_t mode);
void QuantRelease();

// One box of the colour cube, bounds inclusive in cell units (0 ... 63).
struct QColorBox {
  int32_t MinR, MaxR;
  int32_t MinG, MaxG;
  int32_t MinB, MaxB;
  int32_t DR, DG, DB; // extents
  int32_t BoxSize;    // DR^2 * 900 + DG^2 * 3481 + DB^2 * 121; split only when above 0
  double VR, VG, VB;  // weighted variances
  int32_t MR, MG, MB; // midpoints
};

// The work area of one PaletteOptimize call.
struct QQuantArea {
  // While counting: -1 for an empty cell, else pixel count - 1 (saturating).
  // After the palette is built: the palette index of the cell, or -1.
  int32_t Cells[262144];
  int32_t Occupied;
  uint8_t Palette[768];
  int32_t Levels[256];
  QColorBox Boxes[256];
  int32_t BoxCount;
  int32_t Requested;
};

// The work area while a call runs (nullptr otherwise); for tests.
QQuantArea* QuantArea();

// Box operations on the work area's cell table.
void BoxShrink(QColorBox& box);
void BoxMeasure(QColorBox& box);
// The box index and axis (0 red, 1 green, 2 blue) of the largest variance
// among splittable boxes; false when none can be split.
bool BoxPickSplit(int32_t& boxIndex, int32_t& axis);

} // namespace lumivale
