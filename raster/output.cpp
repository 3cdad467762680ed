#include "raster/output.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "raster/convert.h"

namespace lumivale {

namespace {

// The palette most recently made by RealizeRasterPalette; selected when an
// 8-bit raster is drawn on a palette device.
QPalette gRasterPalette = nullptr;

// System colours (the high bit set) have no table on our hosts; the program
// never draws with them, so they resolve to black.
uint32_t ColorToRGB(uint32_t colour) {
  return (colour & 0x80000000u) != 0 ? 0 : colour;
}

} // namespace

bool IsPaletteDevice(QDC dc) {
  return (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
}

void RealizeRasterPalette(const uint8_t* palette, QDC dc) {
  if (!IsPaletteDevice(dc)) return;
  try {
    MonRun([&] {
      QLogPalette* block = nullptr;
      MemAlloc(block, int32_t(sizeof(QLogPalette)));
      new (block) QLogPalette{};
      block->palVersion = 0x300;
      block->palNumEntries = 256;
      for (int32_t i = 0; i < 256; ++i) {
        QPaletteEntry& e = block->palPalEntry[i];
        e.peRed = palette[3 * i + 2];
        e.peGreen = palette[3 * i + 1];
        e.peBlue = palette[3 * i];
        e.peFlags = PC_NOCOLLAPSE;
      }
      DeletePalette(gRasterPalette);
      gRasterPalette = CreatePalette(block);
      SelectPalette(dc, gRasterPalette, true);
      SetSystemPaletteUse(dc, SYSPAL_NOSTATIC);
      SetSystemPaletteUse(dc, SYSPAL_STATIC);
      RealizePalette(dc);
      MemFree(block);
    });
  } catch (const EMon&) {
    // Without the palette block nothing happens.
  }
}

namespace {

// Where a raster goes on the surface: stretched to Width x Height when both
// are nonzero, else unscaled.
struct QDestination {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Stretched() const { return Width != 0 && Height != 0; }
};

// The header block describing a raster's rows as they stand (top-down), its
// colour entries still empty. Raises when the block cannot be had.
QDibHeader* NewRasterHeader(const QRaster& raster) {
  QDibHeader* header = nullptr;
  MemAlloc(header, int32_t(sizeof(QDibHeader)));
  new (header) QDibHeader{};
  header->biSize = 40;
  header->biWidth = raster.Width;
  header->biHeight = -raster.Height;
  header->biPlanes = 1;
  header->biBitCount = uint16_t(raster.BytesPerPixel * 8);
  header->biCompression = BI_RGB;
  header->biSizeImage =
      uint32_t(raster.Width) * uint32_t(raster.Height) * uint32_t(raster.BytesPerPixel);
  return header;
}

// Fills the colour entries for the surface and picks the raster to draw:
// on a palette device palette indices, with a deeper raster first reduced
// into Scratch with the conversion Mode; elsewhere the 8-bit palette or the
// 16-bit masks. Returns the raster to draw; Usage says how the entries read.
const QRaster& ColoursForDevice(QRaster& raster, QDC dc, int32_t mode, QDibHeader& header,
                                QRaster& scratch, uint32_t& usage) {
  usage = DIB_RGB_COLORS;
  if (IsPaletteDevice(dc)) {
    usage = DIB_PAL_COLORS;
    for (int32_t i = 0; i < 256; ++i) DibSetPalIndex(header, i, uint16_t(i));
    if (raster.BytesPerPixel == 1) {
      SelectPalette(dc, gRasterPalette, true);
      return raster;
    }
    RasterAlloc(scratch, raster.Width, raster.Height, 8);
    RasterConvertTo8(raster, scratch, mode);
    RealizeRasterPalette(scratch.Palette, dc);
    header.biBitCount = 8;
    return scratch;
  }
  if (raster.BytesPerPixel == 1) {
    for (int32_t i = 0; i < 256; ++i)
      DibSetRgb(header, i, raster.Palette[3 * i + 2], raster.Palette[3 * i + 1],
                raster.Palette[3 * i]);
  } else if (raster.BitsPerPixel == 16) {
    header.biCompression = BI_BITFIELDS;
    DibSetMask(header, 0, 0xF800);
    DibSetMask(header, 1, 0x07E0);
    DibSetMask(header, 2, 0x001F);
  }
  return raster;
}

// Corrects the source rectangle to lie inside the raster, in this order.
void ClipSource(QSourceRect& source, const QRaster& r) {
  if (source.X >= r.Width) source.X = 0;
  if (source.Y >= r.Height) source.Y = 0;
  if (source.Width <= 0) source.Width = r.Width;
  if (source.Height <= 0) source.Height = r.Height;
  if (source.X + source.Width > r.Width) source.Width = r.Width - source.X;
  if (source.Y + source.Height > r.Height) source.Height = r.Height - source.Y;
}

// Hands the rows to the surface: straight from the raster when its rows
// are already padded to 4 bytes. Other rows go first as they stand to an
// unscaled draw, change list and all, for a surface that renders them
// itself; one that cannot take them refuses, and gets a padded bottom-up
// copy, a new buffer every time, which no change list can continue.
// Returns the rows drawn, 0 when the surface refused them.
int32_t DrawRows(const QRaster& r, QDibHeader& header, uint32_t usage, const QSourceRect& source,
                 QDC dc, const QDestination& to, const QDrawChanges* changes) {
  const int32_t stride = DibRowBytes(r.Width, r.BitsPerPixel, 4);
  const int32_t line = RasterLineBytes(r);
  const int32_t ySource = r.Height - source.Height - source.Y;
  // Hands Data over, rows RowBytes apart (0: padded); only an unscaled
  // draw takes a change list or rows of another length.
  auto send = [&](const void* data, const QDrawChanges* list, int32_t rowBytes) {
    if (to.Stretched())
      return StretchDIBits(dc, to.X, to.Y, to.Width, to.Height, source.X, ySource, source.Width,
                           source.Height, data, &header, usage, SRCCOPY);
    return SetDIBitsToDevice(dc, to.X, to.Y, uint32_t(source.Width), uint32_t(source.Height),
                             source.X, ySource, 0, uint32_t(r.Height), data, &header, usage, list,
                             uint32_t(rowBytes));
  };
  if (line == stride) return send(r.Pixels, changes, 0);
  if (!to.Stretched()) {
    const int32_t drawnRows = send(r.Pixels, changes, line);
    if (drawnRows != 0) return drawnRows;
  }
  uint8_t* padded = nullptr;
  MemAlloc(padded, RasterCheckedSize(stride, r.Height, 1));
  CopyRowsBottomUp(r.Pixels, padded, r.Width, r.BitsPerPixel, r.Height);
  header.biHeight = r.Height;
  const int32_t drawnRows = send(padded, nullptr, 0);
  MemFree(padded);
  header.biHeight = -r.Height;
  return drawnRows;
}

// The fallback for a surface that refused the rows: a section in a memory
// context and a plain copy between contexts. Draws nothing when the
// context or the section cannot be made.
void DrawThroughSection(const QRaster& r, QDibHeader& header, uint32_t usage,
                        const QSourceRect& source, QDC dc, const QDestination& to) {
  QDC memory = CreateCompatibleDC(dc);
  if (memory == nullptr) return;
  header.biHeight = r.Height;
  void* bits = nullptr;
  QBitmap* section = CreateDIBSection(memory, &header, usage, &bits);
  if (section != nullptr) {
    CopyRowsBottomUp(r.Pixels, static_cast<uint8_t*>(bits), r.Width, r.BitsPerPixel, r.Height);
    QBitmap* previous = SelectObject(memory, section);
    if (to.Stretched())
      StretchBlt(dc, to.X, to.Y, to.Width, to.Height, memory, source.X, source.Y, source.Width,
                 source.Height, SRCCOPY);
    else
      BitBlt(dc, to.X, to.Y, source.Width, source.Height, memory, source.X, source.Y, SRCCOPY);
    SelectObject(memory, previous);
    DeleteObject(section);
  }
  DeleteDC(memory);
}

// RasterDrawEx with a change list for the rows, which only an unscaled draw
// of the raster's own pixels passes on.
void DrawRaster(QRaster& raster, QSourceRect& source, QDC dc, const QDestination& to, int32_t mode,
                const QDrawChanges* changes) {
  if (!RasterIsValid(raster)) return;
  QRaster scratch;
  try {
    MonRun([&] {
      QDibHeader* header = NewRasterHeader(raster);
      uint32_t usage;
      const QRaster& r = ColoursForDevice(raster, dc, mode, *header, scratch, usage);
      ClipSource(source, r);
      if (&r != &raster) changes = nullptr; // it lists the raster's pixels, not a copy's
      if (DrawRows(r, *header, usage, source, dc, to, changes) == 0)
        DrawThroughSection(r, *header, usage, source, dc, to);
      RasterFree(scratch);
      MemFree(header);
    });
  } catch (const EMon&) {
    // Drawing reports nothing; the frame has released what it took.
  }
}

} // namespace

void RasterDraw(QRaster& raster, QDC dc, int32_t x, int32_t y, const QDrawChanges* changes) {
  QSourceRect all{0, 0, raster.Width, raster.Height};
  DrawRaster(raster, all, dc, QDestination{x, y, 0, 0}, 0, changes);
}

void RasterDrawEx(QRaster& raster, QSourceRect& source, QDC dc, int32_t xDest, int32_t yDest,
                  int32_t destWidth, int32_t destHeight, int32_t mode) {
  DrawRaster(raster, source, dc, QDestination{xDest, yDest, destWidth, destHeight}, mode, nullptr);
}

void RasterToBitmap(const QRaster& raster, QBitmap* bitmap) {
  if (!RasterIsValid(raster) || bitmap == nullptr) return;
  try {
    bitmap->SetWidth(raster.Width);
    bitmap->SetHeight(raster.Height);
    bitmap->SetPixelFormat(PixelFormatOfDepth(raster.BitsPerPixel));
    const int32_t line = RasterLineBytes(raster);
    for (int32_t r = 0; r < raster.Height; ++r)
      std::memcpy(bitmap->ScanLine(r), raster.Pixels + int64_t(r) * line, size_t(line));
  } catch (...) {
    try {
      bitmap->SetSize(0, 0);
    } catch (...) {
    }
  }
}

TPixelFormat PixelFormatOfDepth(int32_t bits) {
  switch (bits) {
  case 8:
    return pf8bit;
  case 15:
    return pf15bit;
  case 16:
    return pf16bit;
  case 24:
    return pf24bit;
  case 32:
    return pf32bit;
  default:
    return pfCustom;
  }
}

void FitRect(int32_t sW, int32_t sH, int32_t tW, int32_t tH, bool allowEnlarge, int32_t& x,
             int32_t& y, int32_t& w, int32_t& h) {
  w = sW;
  h = sH;
  if (!allowEnlarge && sW <= tW && sH <= tH) {
    x = (tW - sW) / 2;
    y = (tH - sH) / 2;
    return;
  }
  if (sW == 0 || sH == 0) {
    x = y = 0;
    w = tW;
    h = tH;
    return;
  }
  const double low = 1.0 / INT32_MAX, high = INT32_MAX;
  const double rx = ClampFloat(high, low, double(tW) / double(sW));
  const double ry = ClampFloat(high, low, double(tH) / double(sH));
  if (rx >= ry) {
    h = tH;
    w = TruncInt((long double)sW * ry);
  } else {
    w = tW;
    h = TruncInt((long double)sH * rx);
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  x = int32_t(std::llabs(int64_t(tW) - w) / 2);
  y = int32_t(std::llabs(int64_t(tH) - h) / 2);
}

void RasterFillRect(QRaster& raster, int32_t firstPixel, int32_t count, uint32_t colour) {
  const int64_t total = int64_t(raster.Width) * raster.Height;
  if (raster.Pixels == nullptr || total <= 0) return;
  int64_t n = count < 0 ? 0 : (count > total ? total : count);
  // The run stays inside the raster whatever the caller passes.
  if (firstPixel < 0 || firstPixel >= total) return;
  if (firstPixel + n > total) n = total - firstPixel;
  const uint32_t c = ColorToRaster(colour);
  uint8_t* p = raster.Pixels + int64_t(firstPixel) * raster.BytesPerPixel;
  switch (raster.BitsPerPixel) {
  case 8:
    std::memset(p, int(c & 0xFF), size_t(n));
    break;
  case 15:
  case 16:
    for (int64_t i = 0; i < n; ++i, p += 2) p[0] = uint8_t(c), p[1] = uint8_t(c >> 8);
    break;
  case 24:
    for (int64_t i = 0; i < n; ++i, p += 3)
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    break;
  case 32:
    for (int64_t i = 0; i < n; ++i, p += 4) std::memcpy(p, &c, 4);
    break;
  default:
    break;
  }
}

uint32_t ColorToRaster(uint32_t colour) {
  const uint32_t c = ColorToRGB(colour);
  return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

void ColorSplit(uint8_t& red, uint8_t& green, uint8_t& blue, uint32_t colour) {
  red = uint8_t(colour);
  green = uint8_t(colour >> 8);
  blue = uint8_t(colour >> 16);
}

int32_t DibRowBytes(int32_t width, int32_t bits, int32_t alignment) {
  const int64_t bytes = std::llabs(int64_t(width)) * ((bits + 7) / 8) + alignment - 1;
  return int32_t(bytes / alignment * alignment);
}

void CopyRowsBottomUp(const uint8_t* sourcePixels, uint8_t* destination, int32_t width,
                      int32_t bits, int32_t rows) {
  const int64_t line = int64_t(width) * ((bits + 7) / 8);
  const int64_t stride = DibRowBytes(width, bits, 4);
  for (int32_t i = 0; i < rows; ++i)
    std::memcpy(destination + (rows - 1 - i) * stride, sourcePixels + i * line, size_t(line));
}

} // namespace lumivale
