// QBitmap: the platform bitmap. An in-memory picture with a pixel format,
// padded scan lines, a palette and a canvas, used to hand pictures to and
// from the host (desktop capture, the preview's picture, DIB sections). The
// same plain implementation serves every backend.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw.h"
#include "platform/types.h"

namespace lumivale {

enum TPixelFormat : uint8_t {
  pfDevice, // the display's own format: 32-bit blue, green, red, unused here
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit, // 5-5-5 in 16-bit words
  pf16bit, // 5-6-5 in 16-bit words
  pf24bit, // blue, green, red
  pf32bit, // blue, green, red, unused
  pfCustom
};

// Bits per pixel of a format (pfDevice: 32; pfCustom: 0).
int32_t PixelFormatBits(TPixelFormat format);

// Bytes of a picture of Width × Height pixels of Bits bits, rows padded to 4
// bytes. False when a size is negative or the product overflows the limit
// the host will allocate (2^31 − 1 bytes).
bool CheckedBitmapSize(int32_t width, int32_t height, int32_t bits, uint64_t& bytes);

// The palette a new 8-bit bitmap gets: a 6 × 6 × 6 colour cube (entries
// 0..215) followed by 40 grey levels.
const QLogPalette& DefaultPalette();

// One pixel of a scan line in the given format, as 0x00RRGGBB (indexed
// formats through Palette); the writer takes the nearest palette entry.
uint32_t BitmapReadPixel(const uint8_t* row, int32_t x, TPixelFormat format,
                         const QLogPalette& palette);
void BitmapWritePixel(uint8_t* row, int32_t x, TPixelFormat format, const QLogPalette& palette,
                      uint32_t color);

class QBitmap {
public:
  QBitmap();
  ~QBitmap();
  QBitmap(const QBitmap&) = delete;
  QBitmap& operator=(const QBitmap&) = delete;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  TPixelFormat PixelFormat() const { return FFormat; }

  // Resizes the bitmap, keeping the pixels that still fit (new pixels are
  // black). Raises EPlatform for a negative or absurd size.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetSize(int32_t width, int32_t height);

  // Changes the format and converts the pixels: true-colour formats convert
  // exactly (up to the target's precision); indexed targets take the nearest
  // palette entry. pfCustom raises EPlatform.
  void SetPixelFormat(TPixelFormat format);

  // Row Row (0 = top) of the pixels: PixelFormatBits × Width bits, padded to
  // a multiple of 4 bytes. Row must lie within the bitmap.
  uint8_t* ScanLine(int32_t row);
  const uint8_t* ScanLine(int32_t row) const;
  // Bytes per scan line.
  int32_t Stride() const { return FStride; }

  // The palette of indexed formats (1, 4, 8 bits). An 8-bit bitmap starts
  // with DefaultPalette(); SetPalette copies the given entries in.
  const QLogPalette& Palette() const { return FPalette; }
  void SetPalette(const QLogPalette& palette);
  bool HasPalette() const { return FHasPalette; }

  // The drawing surface of the bitmap, valid while the bitmap lives.
  QDC Canvas();

  // Frees the pixels: width and height 0, format kept.
  void Clear();

  // The pixel at (X, Y) as 0x00RRGGBB, through the palette for indexed
  // formats. For tests and conversions.
  uint32_t PixelColor(int32_t x, int32_t y) const;
  void SetPixelColor(int32_t x, int32_t y, uint32_t color);

  // A DIB section: its rows are stored bottom-up unless the section's header
  // said top-down, and Bits() is the start of that memory.
  void* Bits() { return FPixels.data(); }
  bool BottomUp() const { return FBottomUp; }
  // Makes an empty bitmap a section laid out as a DIB (internal use of
  // CreateDIBSection).
  void MakeSection(int32_t width, int32_t height, TPixelFormat format, bool bottomUp);

private:
  void Reallocate(int32_t width, int32_t height, TPixelFormat format, bool keep);

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FStride = 0;
  TPixelFormat FFormat = pfDevice;
  bool FBottomUp = true;
  bool FHasPalette = false;
  std::vector<uint8_t> FPixels;
  QLogPalette FPalette;
  QDeviceContext FCanvas;
};

} // namespace lumivale
