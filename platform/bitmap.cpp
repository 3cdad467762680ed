/*
 * Keeps pictures in memory as rows padded to 4 bytes and converts pixels between the row formats
 * and 0x00RRGGBB. Size and format changes all run through Reallocate, which fills a new buffer
 * from the old one and replaces the members last. ScanLine and the copy loop there both turn row
 * numbers into offsets with FBottomUp and must stay in step. A pointer into the pixels holds only
 * until the next reallocation or Clear.
 */
#include "platform/bitmap.h"

#include <cassert>
#include <cstring>

namespace lumivale {

int32_t PixelFormatBits(TPixelFormat format) {
  switch (format) {
  case pf1bit:
    return 1;
  case pf4bit:
    return 4;
  case pf8bit:
    return 8;
  case pf15bit:
  case pf16bit:
    return 16;
  case pf24bit:
    return 24;
  case pfDevice:
  case pf32bit:
    return 32;
  default:
    return 0;
  }
}

// Works in 64 bits, where even the largest width, height and depth cannot wrap before the limit is
// tested. Rows round up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// words, 12 bytes. On false, bytes is left untouched.
bool CheckedBitmapSize(int32_t width, int32_t height, int32_t bits, uint64_t& bytes) {
  if (width < 0 || height < 0 || bits <= 0 || bits > 32) return false;
  uint64_t rowBits = uint64_t(width) * uint64_t(bits);
  uint64_t stride = ((rowBits + 31) / 32) * 4;
  uint64_t total = stride * uint64_t(height);
  if (total > uint64_t(INT32_MAX)) return false;
  bytes = total;
  return true;
}

const QLogPalette& DefaultPalette() {
  static const QLogPalette palette = [] {
    QLogPalette p;
    p.palNumEntries = 256;
    int i = 0;
    // Blue runs fastest, so a cube colour sits at 36r + 6g + b; steps of 51 spread the levels 0..5
    // over 0..255.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b, ++i)
          p.palPalEntry[i] = QPaletteEntry{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 0};
    for (int k = 0; k < 40; ++k, ++i) {
      // Adding 19, half of 39, rounds to nearest: k = 1 gives 274 / 39 = 7, and k = 39 gives 255.
      uint8_t v = uint8_t((k * 255 + 19) / 39);
      p.palPalEntry[i] = QPaletteEntry{v, v, v, 0};
    }
    return p;
  }();
  return palette;
}

namespace {

// Repeats the top bits in the low ones so that full scale stays full: 31 becomes 248 | 7 = 255,
// where a bare shift would stop at 248.
uint8_t Expand5(uint32_t v) {
  return uint8_t((v << 3) | (v >> 2));
}
uint8_t Expand6(uint32_t v) {
  return uint8_t((v << 2) | (v >> 4));
}

// Default colour tables of the small indexed formats.
void SmallPalette(QLogPalette& p, int32_t bits) {
  static const uint8_t vga[16][3] = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  p = QLogPalette{};
  if (bits == 1) {
    p.palNumEntries = 2;
    p.palPalEntry[1] = QPaletteEntry{255, 255, 255, 0};
  } else {
    p.palNumEntries = 16;
    for (int i = 0; i < 16; ++i)
      p.palPalEntry[i] = QPaletteEntry{vga[i][0], vga[i][1], vga[i][2], 0};
  }
}

uint32_t ReadPixel(const uint8_t* row, int32_t x, TPixelFormat f, const QLogPalette& pal) {
  auto entry = [&](uint32_t i) {
    const QPaletteEntry& e = pal.palPalEntry[i & 255];
    return (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
  };
  switch (f) {
  case pf1bit:
    // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
    return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
  case pf4bit:
    return entry((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4);
  case pf8bit:
    return entry(row[x]);
  case pf15bit: {
    uint32_t w = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
    return (uint32_t(Expand5((w >> 10) & 31)) << 16) | (uint32_t(Expand5((w >> 5) & 31)) << 8) |
           Expand5(w & 31);
  }
  case pf16bit: {
    uint32_t w = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
    return (uint32_t(Expand5((w >> 11) & 31)) << 16) | (uint32_t(Expand6((w >> 5) & 63)) << 8) |
           Expand5(w & 31);
  }
  case pf24bit: {
    const uint8_t* p = row + 3 * x;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  case pfDevice:
  case pf32bit: {
    const uint8_t* p = row + 4 * x;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  default:
    return 0;
  }
}

// Finds the smallest squared distance over the first count entries. The strict comparison keeps
// the lowest index among equals, and a count of 0 yields index 0.
uint8_t NearestIndex(uint32_t c, const QLogPalette& pal, int32_t count) {
  int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < count; ++i) {
    const QPaletteEntry& e = pal.palPalEntry[i];
    long d = long(r - e.peRed) * (r - e.peRed) + long(g - e.peGreen) * (g - e.peGreen) +
             long(b - e.peBlue) * (b - e.peBlue);
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return uint8_t(best);
}

void WritePixel(uint8_t* row, int32_t x, TPixelFormat f, const QLogPalette& pal, uint32_t c) {
  uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (f) {
  case pf1bit: {
    uint8_t i = NearestIndex(c, pal, 2);
    uint8_t bit = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = i ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
    break;
  }
  case pf4bit: {
    uint8_t i = NearestIndex(c, pal, 16);
    // Two pixels share this byte, even x in the high half, so the neighbour's four bits must be
    // kept.
    uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? uint8_t((byte & 0xF0) | i) : uint8_t((byte & 0x0F) | (i << 4));
    break;
  }
  case pf8bit:
    // A palette that gives no entry count is searched over 256 entries.
    row[x] = NearestIndex(c, pal, pal.palNumEntries ? pal.palNumEntries : 256);
    break;
  case pf15bit: {
    uint32_t w = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    row[2 * x] = uint8_t(w);
    row[2 * x + 1] = uint8_t(w >> 8);
    break;
  }
  case pf16bit: {
    uint32_t w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    row[2 * x] = uint8_t(w);
    row[2 * x + 1] = uint8_t(w >> 8);
    break;
  }
  case pf24bit:
    row[3 * x] = uint8_t(b);
    row[3 * x + 1] = uint8_t(g);
    row[3 * x + 2] = uint8_t(r);
    break;
  case pfDevice:
  case pf32bit:
    row[4 * x] = uint8_t(b);
    row[4 * x + 1] = uint8_t(g);
    row[4 * x + 2] = uint8_t(r);
    row[4 * x + 3] = 0;
    break;
  default:
    break;
  }
}

} // namespace

uint32_t BitmapReadPixel(const uint8_t* row, int32_t x, TPixelFormat format,
                         const QLogPalette& palette) {
  return ReadPixel(row, x, format, palette);
}

void BitmapWritePixel(uint8_t* row, int32_t x, TPixelFormat format, const QLogPalette& palette,
                      uint32_t color) {
  WritePixel(row, x, format, palette, color);
}

QBitmap::QBitmap() {
  FCanvas.Kind = QDcKind::Bitmap;
  FCanvas.Target = this;
}

QBitmap::~QBitmap() = default;

// The checks and the buffer allocation come before any member changes, so a failure there leaves
// the bitmap as it was.
void QBitmap::Reallocate(int32_t width, int32_t height, TPixelFormat format, bool keep) {
  int32_t bits = PixelFormatBits(format);
  uint64_t bytes = 0;
  if (bits == 0) throw EPlatform("Bitmap pixel format not supported");
  if (!CheckedBitmapSize(width, height, bits, bytes)) throw EPlatform("Bitmap size out of range");
  int32_t stride = height > 0 ? int32_t(bytes / uint64_t(height)) : 0;
  // Without rows there is no byte total to divide, so the stride comes from a single row of this
  // width.
  if (height == 0) {
    uint64_t rowBytes = 0;
    CheckedBitmapSize(width, 1, bits, rowBytes);
    stride = int32_t(rowBytes);
  }
  std::vector<uint8_t> pixels(size_t(bytes), 0);

  QLogPalette newPalette = FPalette;
  bool hasPalette = FHasPalette;
  // Changing to 1 or 4 bits replaces even a palette given through SetPalette, while 8 bits takes
  // the default only when none is set; a 4-bit bitmap turned 8-bit thus keeps its 16 colours.
  if (format != FFormat && (format == pf1bit || format == pf4bit)) {
    SmallPalette(newPalette, bits);
    hasPalette = true;
  } else if (format == pf8bit && !FHasPalette) {
    newPalette = DefaultPalette();
    hasPalette = true;
  }

  if (keep && !FPixels.empty()) {
    int32_t w = width < FWidth ? width : FWidth;
    int32_t h = height < FHeight ? height : FHeight;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = ScanLine(y);
      // Bottom-up rows are counted from the new height here, whereas ScanLine still uses the old
      // one.
      uint8_t* dst =
          pixels.data() + (FBottomUp ? size_t(height - 1 - y) : size_t(y)) * size_t(stride);
      if (format == FFormat) {
        std::memcpy(dst, src, size_t((int64_t(w) * bits + 7) / 8));
      } else {
        for (int32_t x = 0; x < w; ++x)
          WritePixel(dst, x, format, newPalette, ReadPixel(src, x, FFormat, FPalette));
      }
    }
  }
  FPixels.swap(pixels);
  FWidth = width;
  FHeight = height;
  FStride = stride;
  FFormat = format;
  FPalette = newPalette;
  FHasPalette = hasPalette;
}

void QBitmap::SetWidth(int32_t width) {
  SetSize(width, FHeight);
}
void QBitmap::SetHeight(int32_t height) {
  SetSize(FWidth, height);
}

void QBitmap::SetSize(int32_t width, int32_t height) {
  if (width == FWidth && height == FHeight) return;
  Reallocate(width, height, FFormat, true);
}

void QBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FFormat) return;
  Reallocate(FWidth, FHeight, format, true);
}

uint8_t* QBitmap::ScanLine(int32_t row) {
  assert(row >= 0 && row < FHeight);
  // With FHeight 10 and bottom-up storage, row 0 is the tenth row in memory.
  size_t r = FBottomUp ? size_t(FHeight - 1 - row) : size_t(row);
  return FPixels.data() + r * size_t(FStride);
}

const uint8_t* QBitmap::ScanLine(int32_t row) const {
  return const_cast<QBitmap*>(this)->ScanLine(row);
}

// Stored pixel indices are not remapped, so an indexed picture shows the new colours at once. The
// count is capped because WritePixel searches that many entries for an 8-bit pixel.
void QBitmap::SetPalette(const QLogPalette& palette) {
  FPalette = palette;
  if (FPalette.palNumEntries > 256) FPalette.palNumEntries = 256;
  FHasPalette = true;
}

QDC QBitmap::Canvas() {
  return &FCanvas;
}

void QBitmap::Clear() {
  FPixels.clear();
  FPixels.shrink_to_fit();
  FWidth = FHeight = FStride = 0;
}

uint32_t QBitmap::PixelColor(int32_t x, int32_t y) const {
  assert(x >= 0 && x < FWidth && y >= 0 && y < FHeight);
  return ReadPixel(ScanLine(y), x, FFormat, FPalette);
}

void QBitmap::SetPixelColor(int32_t x, int32_t y, uint32_t color) {
  assert(x >= 0 && x < FWidth && y >= 0 && y < FHeight);
  WritePixel(ScanLine(y), x, FFormat, FPalette, color);
}

void QBitmap::MakeSection(int32_t width, int32_t height, TPixelFormat format, bool bottomUp) {
  FPixels.clear();
  FWidth = FHeight = 0;
  // Set before Reallocate, which then sees no format change and leaves the palette of a 1-bit or
  // 4-bit section alone; an 8-bit one without a palette still gets the default.
  FFormat = format;
  FBottomUp = bottomUp;
  Reallocate(width, height, format, false);
}

} // namespace lumivale
