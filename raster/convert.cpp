/*
 * Changes the depth of a raster by writing its pixels anew into a second buffer. RasterConvert
 * picks that buffer, the destination's own or a scratch when both records are one, then sends
 * targets of 8 bits to RasterConvertTo8 and the other depth pairs to ConvertPixels. ConvertPixels
 * relies on RasterConvert having turned away unknown and equal depths and having sized the target
 * for the source. Pixel bytes and palette entries run blue, green, red.
 */
#include "raster/convert.h"

#include <cstring>

#include "foundation/monitor.h"
#include "raster/opcore.h"
#include "raster/quantize.h"

namespace lumivale {

namespace {

bool KnownDepth(int32_t bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Reads the low byte first, one byte at a time, so neither the byte order of the host nor the
// alignment of the pointer matters.
inline uint16_t Load16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Takes red first although memory holds blue first. Red 255, green 128, blue 8 give 31 * 1024 + 16
// * 32 + 1 = 32257.
inline uint32_t Pack15(uint32_t r, uint32_t g, uint32_t b) {
  return ((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3);
}
inline uint32_t Pack16(uint32_t r, uint32_t g, uint32_t b) {
  return ((r >> 3) << 11) + ((g >> 2) << 5) + (b >> 3);
}

// Converts N pixels of Src (depth From) into Dst (depth To); From and To are
// different known depths and To is not 8.
void ConvertPixels(const QRaster& source, uint8_t* d, int32_t to, int64_t n) {
  const uint8_t* s = source.Pixels;
  const int32_t from = source.BitsPerPixel;
  if (from == 8) {
    const uint8_t* pal = source.Palette;
    if (to == 15 || to == 16) {
      // Packing the 256 palette entries once leaves a single lookup per pixel in the loop below.
      uint16_t table[256];
      for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* e = pal + 3 * i;
        table[i] = uint16_t(to == 15 ? Pack15(e[2], e[1], e[0]) : Pack16(e[2], e[1], e[0]));
      }
      for (int64_t i = 0; i < n; ++i) Store16(d + 2 * i, table[s[i]]);
    } else {
      const int32_t step = to / 8;
      for (int64_t i = 0; i < n; ++i, d += step) {
        const uint8_t* e = pal + 3 * s[i];
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
        if (step == 4) d[3] = 0;
      }
    }
    return;
  }
  if (from == 15 || from == 16) {
    if (to == 15 || to == 16) {
      for (int64_t i = 0; i < n; ++i) {
        // A stray top bit in a 15-bit pixel does no harm on the way to 16 bits: it moves up to bit
        // 16, which Store16 cuts off.
        const uint32_t w = Load16(s + 2 * i);
        // 15 -> 16: red and green move up one bit, the new low green bit is
        // 0. 16 -> 15: the low green bit is dropped.
        const uint32_t v =
            to == 16 ? ((w >> 5) << 6) + (w & 31) : (((w >> 6) << 5) + (w & 31)) & 0x7FFF;
        Store16(d + 2 * i, v);
      }
      return;
    }
    const int32_t step = to / 8;
    const bool six = from == 16;
    for (int64_t i = 0; i < n; ++i, d += step) {
      const uint32_t w = Load16(s + 2 * i);
      // The freed low bits stay 0, so a full channel of 31 becomes 248, not 255. Packing the
      // result again gives back the same channel value.
      d[0] = uint8_t((w & 31) << 3);
      if (six) {
        d[1] = uint8_t(((w >> 5) & 63) << 2);
        d[2] = uint8_t(((w >> 11) & 31) << 3);
      } else {
        d[1] = uint8_t(((w >> 5) & 31) << 3);
        d[2] = uint8_t(((w >> 10) & 31) << 3);
      }
      if (step == 4) d[3] = 0;
    }
    return;
  }
  // 24 or 32 bits.
  const int32_t sstep = from / 8;
  if (to == 15 || to == 16) {
    for (int64_t i = 0; i < n; ++i, s += sstep)
      Store16(d + 2 * i, to == 15 ? Pack15(s[2], s[1], s[0]) : Pack16(s[2], s[1], s[0]));
    return;
  }
  if (to == 32) {
    for (int64_t i = 0; i < n; ++i, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 0;
    }
    return;
  }
  // Only 32 to 24 bits is left here, since equal depths never arrive; the fourth byte is dropped.
  for (int64_t i = 0; i < n; ++i, s += 4, d += 3) { // 32 -> 24
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

void GreyPixels(const QRaster& source, uint8_t* d, int64_t n) {
  const uint8_t* s = source.Pixels;
  switch (source.BitsPerPixel) {
  case 24:
  case 32: {
    // k div 3 for every sum of three bytes.
    uint8_t third[768];
    // Three bytes add up to at most 765, so 768 entries cover every index. The bytes 10, 20 and 31
    // give 61 and the grey level 20.
    for (int32_t k = 0; k < 768; ++k) third[k] = uint8_t(k / 3);
    const int32_t step = source.BitsPerPixel / 8;
    for (int64_t i = 0; i < n; ++i, s += step) d[i] = third[s[0] + s[1] + s[2]];
    break;
  }
  case 15:
    // The channels are widened with fixed low bits, red and blue 7, green
    // 6 (3 bits) or 2 (2 bits), so black gives 6 and white 254 (5 and 254
    // from 16 bits).
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t w = Load16(s + 2 * i);
      const uint32_t r = ((w >> 10) & 31) * 8 + 7, b = (w & 31) * 8 + 7;
      const uint32_t g = ((w >> 5) & 31) * 8 + 6;
      d[i] = uint8_t((r + g + b) / 3);
    }
    break;
  case 16:
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t w = Load16(s + 2 * i);
      const uint32_t r = ((w >> 11) & 31) * 8 + 7, b = (w & 31) * 8 + 7;
      // Six bits of green need a step of 4: 63 * 4 + 2 = 254, the same top value as 31 * 8 + 6
      // from five bits.
      const uint32_t g = ((w >> 5) & 63) * 4 + 2;
      d[i] = uint8_t((r + g + b) / 3);
    }
    break;
  default:
    break;
  }
}

} // namespace

void RasterConvertTo8(QRaster& source, QRaster& destination, int32_t mode) {
  MonRun([&] {
    if (mode == cmGrey) {
      // The levels written are used directly as palette indices, which is why the grey palette has
      // to go with them.
      GreyPixels(source, destination.Pixels, int64_t(source.Width) * source.Height);
      GreyPalette(destination.Palette);
      return;
    }
    // The conversion's diffusion and ordered modes are the optimiser's
    // methods 2 and 1.
    const int32_t method = mode == cmDiffusion ? 2 : (mode == cmOrdered ? 1 : 0);
    PaletteOptimize(source, destination, method);
  });
}

void RasterConvert(QRaster& source, QRaster& destination, int32_t bits, int32_t mode) {
  RasterOperation(destination, [&] {
    const bool same = &source == &destination;
    QRaster scratch;
    QRaster* target = &destination;
    if (same) {
      if (source.BitsPerPixel == bits || !KnownDepth(bits) || !KnownDepth(source.BitsPerPixel))
        return;
      // With one record the source must stay readable to the last pixel, so its block is replaced
      // only by the swap at the end.
      RasterAlloc(scratch, source.Width, source.Height, bits);
      target = &scratch;
    } else {
      if (source.BitsPerPixel == bits || !KnownDepth(bits) || !KnownDepth(source.BitsPerPixel)) {
        RasterCopy(source, destination);
        return;
      }
      RasterAlloc(destination, source.Width, source.Height, bits);
    }
    RasterSetFormat(*target, source.Width, source.Height, bits);
    if (bits == 8)
      RasterConvertTo8(source, *target, mode);
    else
      ConvertPixels(source, target->Pixels, bits, int64_t(source.Width) * source.Height);
    if (same) {
      // After the swap the scratch holds the old pixels, and freeing it releases them rather than
      // the result.
      RasterSwap(source, scratch);
      RasterFree(scratch);
    }
  });
}

} // namespace lumivale
