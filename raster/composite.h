// Moving rectangles of pixels between rasters: pasting a whole picture into
// another at a position, pasting it with a transparent key colour, and
// cutting a rectangle out of a picture.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace lumivale {

// Copies Source into Destination with its top-left pixel at (X, Y), clipped
// to the destination. Works at the larger of the two depths: a shallower
// destination is converted in place. Raises EMon.
void RasterPaste(QRaster& source, QRaster& destination, int32_t x, int32_t y);

// As RasterPaste, but destination pixels stay wherever the source pixel
// equals Key (0x00RRGGBB; for 8 bits its low byte, for 15 and 16 bits its
// low word). The destination is converted to the source's working depth.
void RasterPasteKeyed(QRaster& source, QRaster& destination, int32_t x, int32_t y, int32_t key);

// The core of both pastes (opPaste and opPasteKeyed): the Width x Height
// rectangle of Source at (SourceX, SourceY) goes to (DestX, DestY). The
// destination keeps its size and palette; an empty destination, positions at
// or beyond its right or bottom edge, or one record as both, change nothing.
void RasterBlit(int32_t code, QRaster& source, QRaster& destination, int32_t sourceX,
                int32_t sourceY, int32_t width, int32_t height, int32_t destX, int32_t destY,
                int32_t key);

// Destination receives the Width x Height rectangle of Source at (X, Y),
// clipped to the source. On one record the rows are packed at the start of
// the buffer, which keeps its Size. A position at or beyond the source's
// right or bottom edge changes nothing. Raises EMon.
void RasterCrop(QRaster& source, QRaster& destination, int32_t x, int32_t y, int32_t width,
                int32_t height);

// True when Raster has 32 bits and a pixel whose alpha byte is below 255.
bool RasterHasTransparency(const QRaster& raster);

// Multiplies the colour bytes of every pixel of a 32-bit raster by its
// alpha (rounded), so that resampling mixes only what each pixel shows.
// Other depths are left alone.
void RasterPremultiply(QRaster& raster);

// Lays a premultiplied 32-bit Source over a 24-bit Destination with its
// top-left pixel at (X, Y), clipped to the destination: each colour becomes
// source + destination x (255 - alpha) / 255 (rounded), so transparent
// pixels show the destination and opaque ones the source. Raises EMon
// ieFormatNotSupported for other depths.
void RasterBlendPremultiplied(const QRaster& source, QRaster& destination, int32_t x, int32_t y);

// Lays Colour (0x00RRGGBB) over a 24-bit Destination through the 8-bit
// Coverage raster (0 none, 255 all) with its top-left pixel at (X, Y),
// clipped to the destination: each colour byte d becomes
// d + (c - d) x coverage / 255, rounded. Raises EMon ieFormatNotSupported
// for other depths.
void RasterBlendColour(const QRaster& coverage, QRaster& destination, int32_t x, int32_t y,
                       uint32_t colour);

} // namespace lumivale
