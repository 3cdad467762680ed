/*
 * Manages the storage and metadata of raster records: sizing, allocating, freeing, copying and
 * swapping them, plus two palette helpers. Allocation goes through one size check and then the
 * memory monitor, which knows a buffer by the address of the record's own pointer field. That is
 * why a record holding a tracked block is exchanged through RasterSwap, not by plain assignment. A
 * deep copy allocates first and fills in attributes and palette afterwards, because allocation
 * resets part of the record.
 */
#include "raster/raster.h"

#include <cstring>
#include <limits>
#include <utility>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"

namespace lumivale {

namespace {

// Yields a reference to the field itself, not a copy of the pointer, since the monitor's
// registration depends on the field's address.
void*& PixelVar(QRaster& raster) {
  return reinterpret_cast<void*&>(raster.Pixels);
}

} // namespace

int32_t RasterCheckedSize(int32_t width, int32_t height, int32_t bytesPerPixel) {
  int32_t result = 0;
  // A frame of its own makes the failure an EMon also for callers outside
  // any frame, so a bad size can never slip through as a returned code.
  MonRun([&] {
    const int64_t product = int64_t(width) * int64_t(height) * int64_t(bytesPerPixel);
    // The sign tests are needed beside the product test: -10 x -10 x 3 gives 300, which would
    // otherwise pass. At the other end, 40000 x 20000 x 4 is 3,200,000,000, above 2,147,483,647,
    // and is refused.
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0 ||
        product > std::numeric_limits<int32_t>::max()) {
      MonSetError(meInvalidRequest);
      return;
    }
    result = int32_t(product);
  });
  return result;
}

void RasterAllocNamed(QRaster& raster, int32_t width, int32_t height, int32_t bitsPerPixel,
                      int32_t tag, const std::string& description) {
  MonRun([&] {
    // Rounds up to whole bytes, so 15 bits take 2 bytes and 24 bits take 3.
    const int32_t bytes = (bitsPerPixel + 7) / 8;
    // Size records the request even when it is then refused (a width of 0
    // leaves Size 0); a product that does not fit leaves the field alone.
    const int64_t wide = int64_t(width) * int64_t(height) * int64_t(bytes);
    if (wide >= std::numeric_limits<int32_t>::min() && wide <= std::numeric_limits<int32_t>::max())
      raster.Size = int32_t(wide);
    const int32_t size = RasterCheckedSize(width, height, bytes);
    raster.Size = size;
    MemAllocEx(PixelVar(raster), size, tag, "(ImgAlloc):" + description, false);
    raster.Width = width;
    raster.Height = height;
    raster.BytesPerPixel = bytes;
    raster.BitsPerPixel = bitsPerPixel;
    raster.ResolutionX = 0;
    raster.ResolutionY = 0;
    raster.ForeignBuffer = 0;
  });
}

void RasterAlloc(QRaster& raster, int32_t width, int32_t height, int32_t bitsPerPixel) {
  RasterAllocNamed(raster, width, height, bitsPerPixel, 0, std::string());
}

void RasterInit(QRaster& raster) {
  raster = QRaster{};
}

void RasterFree(QRaster& raster) {
  // Must precede RasterInit, which zeroes the pointer and would lose the block.
  MemFree(PixelVar(raster));
  RasterInit(raster);
}

bool RasterIsValid(const QRaster& raster) {
  return MemIsTracked(raster.Pixels) || raster.ForeignBuffer != 0;
}

void RasterSetFormat(QRaster& raster, int32_t width, int32_t height, int32_t bitsPerPixel) {
  raster.Width = width;
  raster.Height = height;
  raster.BitsPerPixel = bitsPerPixel;
  raster.BytesPerPixel = (bitsPerPixel + 7) / 8;
  // For a tracked block Size keeps describing the allocation, even when the new format uses fewer
  // bytes.
  if (raster.ForeignBuffer != 0) raster.Size = width * height * raster.BytesPerPixel;
}

void RasterCopyAttributes(const QRaster& source, QRaster& destination) {
  if (&source == &destination) return;
  destination.Width = source.Width;
  destination.Height = source.Height;
  destination.BytesPerPixel = source.BytesPerPixel;
  destination.BitsPerPixel = source.BitsPerPixel;
  destination.ResolutionX = source.ResolutionX;
  destination.ResolutionY = source.ResolutionY;
}

void RasterCopyPalette(const QRaster& source, QRaster& destination) {
  MonRun([&] {
    if (&source != &destination && source.BitsPerPixel == 8)
      std::memcpy(destination.Palette, source.Palette, sizeof destination.Palette);
  });
}

void RasterCopyPixels(const QRaster& source, QRaster& destination) {
  MonRun([&] {
    if (&source == &destination) return;
    RasterAlloc(destination, source.Width, source.Height, source.BitsPerPixel);
    // The length relies on the BytesPerPixel that RasterAlloc has just derived from the source's
    // depth.
    std::memcpy(destination.Pixels, source.Pixels,
                size_t(source.Width) * size_t(source.Height) * size_t(destination.BytesPerPixel));
  });
}

void RasterCopy(const QRaster& source, QRaster& destination) {
  if (&source == &destination) return;
  RasterCopyPixels(source, destination);
  // Has to follow RasterCopyPixels, whose allocation clears both resolutions.
  RasterCopyAttributes(source, destination);
  RasterCopyPalette(source, destination);
}

void RasterSwap(QRaster& a, QRaster& b) {
  MonRun([&] {
    MemSwap(PixelVar(a), PixelVar(b));
    std::swap(a, b);
  });
}

int32_t RasterLineBytes(const QRaster& raster) {
  // Derived from the depth, not the BytesPerPixel field: 100 pixels of 15 bits give 200 bytes.
  return raster.Width * ((raster.BitsPerPixel + 7) / 8);
}

void GreyPalette(uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = uint8_t(i);
    palette[3 * i + 1] = uint8_t(i);
    palette[3 * i + 2] = uint8_t(i);
  }
}

void PaletteCopyEntries(bool exchangeRedBlue, int32_t entrySize, int32_t count,
                        uint8_t* destinationPalette, const uint8_t* sourceEntries) {
  // A palette has room for 256 entries; a larger count (a corrupt file's
  // palette chunk) must not write past it.
  if (count > 256) count = 256;
  for (int32_t i = 0; i < count; ++i) {
    // Entries wider than 3 bytes have their remaining bytes skipped by this stride.
    const uint8_t* entry = sourceEntries + size_t(i) * size_t(entrySize);
    uint8_t c[3];
    if (entrySize >= 3) {
      c[0] = entry[0];
      c[1] = entry[1];
      c[2] = entry[2];
    } else {
      const uint32_t word = uint32_t(entry[0]) | (uint32_t(entry[1]) << 8);
      // Multiplying by 8 makes the largest channel value 31 * 8 = 248, so a white word 0x7FFF
      // becomes (248, 248, 248), not 255.
      c[0] = uint8_t(((word >> 10) & 31) * 8);
      c[1] = uint8_t(((word >> 5) & 31) * 8);
      c[2] = uint8_t((word & 31) * 8);
    }
    // Words unpack red first while a QRaster palette is stored blue first, so filling one from
    // words needs the exchange.
    if (exchangeRedBlue) std::swap(c[0], c[2]);
    std::memcpy(destinationPalette + 3 * i, c, 3);
  }
}

} // namespace lumivale
