// The raster record and its storage operations. Every picture of the program
// (a decoded photo, a transition mask, a caption, a preview) lives in one
// QRaster whose pixel buffer is a tracked memory block registered under the
// address of the record's Pixels field.
//
// Rows run top-down with no padding; a row is Width * BytesPerPixel bytes.
// Per depth one pixel is: 8 bits an index into Palette; 15 bits a
// little-endian word 0RRRRRGGGGGBBBBB; 16 bits RRRRRGGGGGGBBBBB; 24 bits the
// bytes blue, green, red; 32 bits blue, green, red and a fourth byte.
// Palette entries are stored blue, green, red.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

// The field order, sizes and layouts are fixed: other code moves rows and
// palettes byte for byte. An empty record is all zero.
struct QRaster {
  uint8_t* Pixels = nullptr; // tracked block registered under &Pixels
  int32_t Size = 0;          // Width * Height * BytesPerPixel, set at allocation
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BytesPerPixel = 0; // (BitsPerPixel + 7) div 8
  int32_t BitsPerPixel = 0;  // 8, 15, 16, 24 or 32
  int32_t ResolutionX = 0;   // dots per inch, 0 = unknown
  int32_t ResolutionY = 0;
  uint8_t Palette[768] = {}; // 256 entries blue, green, red
  int32_t ForeignBuffer = 0; // nonzero: the buffer is not a tracked block
};

// The byte size of Width x Height pixels of BytesPerPixel bytes. Every
// picture-sized product goes through here before anything is allocated:
// a non-positive factor or a product beyond the signed 32-bit range raises
// EMon meInvalidRequest.
int32_t RasterCheckedSize(int32_t width, int32_t height, int32_t bytesPerPixel);

// Gives Raster a buffer for Width x Height pixels of BitsPerPixel, tracked
// under &Raster.Pixels with the description "(ImgAlloc):" + Description.
// A block the record already owns is resized, keeping its leading bytes.
// Clears the resolutions and ForeignBuffer; leaves Palette alone. Raises EMon.
void RasterAllocNamed(QRaster& raster, int32_t width, int32_t height, int32_t bitsPerPixel,
                      int32_t tag, const std::string& description);

// RasterAllocNamed with tag 0 and no description.
void RasterAlloc(QRaster& raster, int32_t width, int32_t height, int32_t bitsPerPixel);

// Sets every byte of the record to zero (no release).
void RasterInit(QRaster& raster);

// Releases the buffer when the memory monitor tracks it, then zeroes the
// record. An untracked buffer is left alone.
void RasterFree(QRaster& raster);

// True when the buffer is a tracked block or ForeignBuffer is set.
bool RasterIsValid(const QRaster& raster);

// Sets the size and depth fields without touching the buffer; Size is
// recomputed only for a foreign buffer. The caller guarantees the buffer.
void RasterSetFormat(QRaster& raster, int32_t width, int32_t height, int32_t bitsPerPixel);

// Copies size, depth and resolutions between two different records; the
// buffer, Size, Palette and ForeignBuffer stay.
void RasterCopyAttributes(const QRaster& source, QRaster& destination);

// Copies the 768 palette bytes when the records differ and the source is
// 8-bit; otherwise nothing.
void RasterCopyPalette(const QRaster& source, QRaster& destination);

// Allocates the destination like the source and copies the pixel bytes,
// when the records differ. Raises EMon on allocation failure.
void RasterCopyPixels(const QRaster& source, QRaster& destination);

// Deep copy: pixels, attributes, and the palette of an 8-bit source. From
// any other depth the destination keeps its old palette bytes.
void RasterCopy(const QRaster& source, QRaster& destination);

// Exchanges two records completely, keeping each block registered under the
// record that holds it afterwards. Both must own tracked blocks, else EMon
// meManagerFault and nothing changes.
void RasterSwap(QRaster& a, QRaster& b);

// Width * ((BitsPerPixel + 7) div 8): the unpadded row length.
int32_t RasterLineBytes(const QRaster& raster);

// Fills a 768-byte palette with the grey ramp: entry i = (i, i, i).
void GreyPalette(uint8_t* palette);

// Fills the first Count entries of a palette from a foreign table whose
// entries are EntrySize bytes apart: 3 or more bytes taken as they are, fewer
// read as 16-bit words 0RRRRRGGGGGBBBBB widened to (R*8, G*8, B*8) in the
// order red, green, blue. ExchangeRedBlue swaps the first and third byte.
void PaletteCopyEntries(bool exchangeRedBlue, int32_t entrySize, int32_t count,
                        uint8_t* destinationPalette, const uint8_t* sourceEntries);

// A raster of a block's own: zeroed when made, freed on every way out of the
// block. Not movable, as the memory monitor knows the buffer by the address
// of the record's Pixels field.
struct QScratchRaster {
  QRaster raster;
  QScratchRaster() { RasterInit(raster); }
  ~QScratchRaster() { RasterFree(raster); }
  QScratchRaster(const QScratchRaster&) = delete;
  QScratchRaster& operator=(const QScratchRaster&) = delete;
};

} // namespace lumivale
