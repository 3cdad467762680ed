// Moving rasters out to surfaces and bitmaps, and the small geometry and
// colour helpers used around them: fitting a picture into the screen,
// filling a run of pixels, and turning platform colours (0x00BBGGRR) into
// raster colours (0x00RRGGBB).
#pragma once

#include <cstdint>

#include "platform/bitmap.h"
#include "platform/draw.h"
#include "raster/raster.h"

namespace lumivale {

// A rectangle of raster pixels: X and Y from the top-left corner.
struct QSourceRect {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// True when the surface works through a palette (RC_PALETTE in RASTERCAPS).
bool IsPaletteDevice(QDC dc);

// On a palette device: makes a logical palette of the 256 blue-green-red
// entries, selects and realises it, and keeps it as the palette for drawing
// 8-bit rasters (the one made before is deleted). Nothing on other devices.
void RealizeRasterPalette(const uint8_t* palette, QDC dc);

// Draws the whole raster unscaled with its top-left corner at (X, Y).
// Changes, when given, lists the pixels that changed since the raster was
// last drawn at the same place, so that a window keeping its own copy of the
// last frame converts only those (see QDrawChanges). Rows that are not
// padded to 4 bytes (24 bits at a width that is not a multiple of 4) go to
// the surface as they stand, list and all, where it takes them; elsewhere
// through a padded copy, and then the whole raster is converted.
void RasterDraw(QRaster& raster, QDC dc, int32_t x, int32_t y,
                const QDrawChanges* changes = nullptr);

// Draws Source (corrected in place to lie inside the raster) at (XDest,
// YDest), stretched to DestWidth x DestHeight when both are nonzero. On a
// palette device a raster deeper than 8 bits is first reduced with the
// conversion Mode. Reports nothing: a failure draws nothing.
void RasterDrawEx(QRaster& raster, QSourceRect& source, QDC dc, int32_t xDest, int32_t yDest,
                  int32_t destWidth, int32_t destHeight, int32_t mode);

// Copies a valid raster into Bitmap (size, pixel format, rows). Never
// raises: when the platform refuses, the bitmap ends up 0 x 0.
void RasterToBitmap(const QRaster& raster, QBitmap* bitmap);

// The bitmap pixel format of a raster depth; pfCustom for unknown depths.
TPixelFormat PixelFormatOfDepth(int32_t bits);

// Fits a SourceWidth x SourceHeight picture into the target keeping its
// proportions, centred. Without AllowEnlarge a picture that fits keeps its
// size. A source size of 0 gives the whole target.
void FitRect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
             bool allowEnlarge, int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// Fills Count pixels from FirstPixel (row * Width + column) with a platform
// colour, written as the raster colour's first BytesPerPixel bytes (15 and
// 16 bits get its low word, 8 bits its low byte). The run is clamped to the
// raster.
void RasterFillRect(QRaster& raster, int32_t firstPixel, int32_t count, uint32_t colour);

// A platform colour (0x00BBGGRR) as a raster colour (0x00RRGGBB).
uint32_t ColorToRaster(uint32_t colour);

// The red, green and blue bytes of a platform colour.
void ColorSplit(uint8_t& red, uint8_t& green, uint8_t& blue, uint32_t colour);

// Bytes of a bitmap row of |Width| pixels of Bits bits, rounded up to a
// multiple of Alignment.
int32_t DibRowBytes(int32_t width, int32_t bits, int32_t alignment);

// Copies Rows unpadded top-down raster rows into Destination as bottom-up
// rows padded to 4 bytes.
void CopyRowsBottomUp(const uint8_t* sourcePixels, uint8_t* destination, int32_t width,
                      int32_t bits, int32_t rows);

} // namespace lumivale
