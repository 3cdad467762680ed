/*
 * Copies, cuts and blends rectangles of pixels between rasters whose rows follow each other
 * without padding. Both pastes go through RasterBlit, which like RasterCrop calls OpPrepare, moves
 * pixels between the rasters of the job and ends with OpFinish. The two blends write straight into
 * the destination and convert nothing, so other depths are an error. A picture with alpha goes
 * through RasterPremultiply once before RasterBlendPremultiplied, with any scaling in between.
 */
#include "raster/composite.h"

#include <algorithm>

#include <cstring>

#include "raster/opcore.h"

namespace lumivale {

void RasterPaste(QRaster& source, QRaster& destination, int32_t x, int32_t y) {
  RasterBlit(opPaste, source, destination, 0, 0, source.Width, source.Height, x, y, 0);
}

void RasterPasteKeyed(QRaster& source, QRaster& destination, int32_t x, int32_t y, int32_t key) {
  RasterBlit(opPasteKeyed, source, destination, 0, 0, source.Width, source.Height, x, y, key);
}

namespace {

template <int B>
void KeyedRows(const uint8_t* s, int64_t sRow, uint8_t* d, int64_t dRow, int32_t cols, int32_t rows,
               uint32_t key) {
  // The key is compared in memory order, so on a little-endian machine its B low bytes count:
  // 0x00112233 with B = 3 matches the bytes 33 22 11. With B = 4 the pixel's fourth byte must
  // equal the key's top byte as well.
  uint8_t k[4];
  std::memcpy(k, &key, 4);
  for (int32_t r = 0; r < rows; ++r, s += sRow, d += dRow) {
    const uint8_t* sp = s;
    uint8_t* dp = d;
    for (int32_t c = 0; c < cols; ++c, sp += B, dp += B)
      if (std::memcmp(sp, k, B) != 0) std::memcpy(dp, sp, B);
  }
}

} // namespace

void RasterBlit(int32_t code, QRaster& source, QRaster& destination, int32_t sx, int32_t sy,
                int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t key) {
  // An empty destination has nothing to paste into, whatever the position
  // (a negative one would otherwise reach the depth conversion of a record
  // without pixels).
  if (dx >= destination.Width || dy >= destination.Height || &source == &destination ||
      destination.Width <= 0 || destination.Height <= 0)
    return;
  RasterOperation(destination, [&] {
    QOpSpec spec;
    OpSpecInit(spec, code);
    QOpJob job;
    OpPrepare(spec, job, &source, &destination, destination.Width, destination.Height);
    job.CopyPalette = false; // the destination keeps its own palette

    const QRaster& S = *job.Src;
    const QRaster& E = *job.Dst;
    // Cutting the left side shifts the source start by the same amount: dx = -10 with sx = 0 and w
    // = 100 becomes dx = 0, sx = 10, w = 90.
    if (dx < 0) {
      w += dx;
      sx -= dx;
      dx = 0;
    }
    if (dy < 0) {
      h += dy;
      sy -= dy;
      dy = 0;
    }
    // A rectangle starting left of or above the source, or reaching past
    // its right or bottom edge, is clipped to it too, so no caller can make
    // the copy read outside the source.
    if (sx < 0) {
      w += sx;
      dx -= sx;
      sx = 0;
    }
    if (sy < 0) {
      h += sy;
      dy -= sy;
      sy = 0;
    }
    // The cuts above can leave w or h at zero or below, or push a start past the far edge; the
    // pointers below must not be formed then.
    if (w > 0 && h > 0 && sx < S.Width && sy < S.Height && dx < E.Width && dy < E.Height) {
      // Trimmed against the destination first, then the source, so the smaller remainder wins: dx
      // = 600 and w = 100 in a width of 640 leave 40 columns.
      int32_t cw = dx + w > E.Width ? E.Width - dx : w;
      int32_t ch = dy + h > E.Height ? E.Height - dy : h;
      if (sx + cw > S.Width) cw = S.Width - sx;
      if (sy + ch > S.Height) ch = S.Height - sy;
      // One pixel size serves both rasters, which relies on OpPrepare having brought them to the
      // same depth.
      const int32_t b = S.BytesPerPixel;
      const int64_t sRow = int64_t(S.Width) * b, dRow = int64_t(E.Width) * b;
      const uint8_t* s = S.Pixels + sy * sRow + int64_t(sx) * b;
      uint8_t* d = E.Pixels + dy * dRow + int64_t(dx) * b;
      if (code == opPasteKeyed) {
        const uint32_t k = uint32_t(key);
        switch (b) {
        case 1:
          KeyedRows<1>(s, sRow, d, dRow, cw, ch, k);
          break;
        case 2:
          KeyedRows<2>(s, sRow, d, dRow, cw, ch, k);
          break;
        case 3:
          KeyedRows<3>(s, sRow, d, dRow, cw, ch, k);
          break;
        case 4:
          KeyedRows<4>(s, sRow, d, dRow, cw, ch, k);
          break;
        default:
          break;
        }
      } else {
        // memcpy needs rows that do not overlap; one record as both source and destination was
        // turned away at the top.
        for (int32_t r = 0; r < ch; ++r, s += sRow, d += dRow)
          std::memcpy(d, s, size_t(cw) * size_t(b));
      }
    }
    // Reached even when clipping left nothing to copy, because the job has been prepared by then.
    OpFinish(job);
  });
}

void RasterCrop(QRaster& source, QRaster& destination, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (x >= source.Width || y >= source.Height) return;
  // A rectangle reaching left of or above the picture is cut at its edge,
  // and an empty one changes nothing, rather than reading outside.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (w <= 0 || h <= 0) return;
  RasterOperation(destination, [&] {
    QOpSpec spec;
    OpSpecInit(spec, opCrop);
    // Trimmed before OpPrepare, since w and h become the destination's size: x = 80 and w = 50 in
    // a source 100 wide give a width of 20.
    if (x + w > source.Width) w = source.Width - x;
    if (y + h > source.Height) h = source.Height - y;
    QOpJob job;
    OpPrepare(spec, job, &source, &destination, w, h);
    const QRaster& S = *job.Src;
    const int32_t b = S.BytesPerPixel;
    const int64_t sRow = int64_t(S.Width) * b, dRow = int64_t(w) * b;
    // In place each destination row lies at or before its source row, so a
    // top-down overlap-safe move never overwrites unread rows.
    for (int32_t r = 0; r < h; ++r)
      std::memmove(job.Dst->Pixels + r * dRow, S.Pixels + (y + r) * sRow + int64_t(x) * b,
                   size_t(dRow));
    OpFinish(job);
  });
}

// Stops at the first pixel that is not opaque, so a fully opaque picture costs a complete scan. A
// raster without pixels counts as opaque.
bool RasterHasTransparency(const QRaster& raster) {
  if (raster.BitsPerPixel != 32 || !raster.Pixels) return false;
  const int64_t count = int64_t(raster.Width) * raster.Height;
  for (int64_t i = 0; i < count; ++i)
    if (raster.Pixels[i * 4 + 3] != 255) return true;
  return false;
}

namespace {

// V x A / 255, rounded, exact for all bytes.
inline uint32_t MulDiv255(uint32_t v, uint32_t a) {
  // Adding t >> 8 turns the division by 256 into one by 255. For 200 x 128, t is 25728, and (25728
  // + 100) >> 8 gives 100; 255 x 255 gives 255.
  const uint32_t t = v * a + 128;
  return (t + (t >> 8)) >> 8;
}

} // namespace

// Works in place and leaves no mark that it has run, so a second call would darken the picture
// again: 200 at alpha 128 becomes 100, then 50. The alpha byte itself stays, as the blend still
// needs it.
void RasterPremultiply(QRaster& raster) {
  if (raster.BitsPerPixel != 32 || !raster.Pixels) return;
  const int64_t count = int64_t(raster.Width) * raster.Height;
  uint8_t* p = raster.Pixels;
  for (int64_t i = 0; i < count; ++i, p += 4) {
    const uint32_t a = p[3];
    if (a == 255) continue;
    p[0] = uint8_t(MulDiv255(p[0], a));
    p[1] = uint8_t(MulDiv255(p[1], a));
    p[2] = uint8_t(MulDiv255(p[2], a));
  }
}

void RasterBlendPremultiplied(const QRaster& source, QRaster& destination, int32_t x, int32_t y) {
  MonRun([&] {
    if (source.BitsPerPixel != 32 || destination.BitsPerPixel != 24)
      MonSetError(ieFormatNotSupported);
    // The rectangle of the source that lands inside the destination.
    const int32_t left = std::max(0, -x), top = std::max(0, -y);
    // Both limits are source columns. At x = 600 a source 100 wide over a destination 640 wide
    // stops at column 40; when nothing overlaps, right is not above left and the loop does not
    // run.
    const int32_t right = std::min(source.Width, destination.Width - x);
    const int32_t bottom = std::min(source.Height, destination.Height - y);
    for (int32_t sy = top; sy < bottom; ++sy) {
      const uint8_t* s = source.Pixels + (int64_t(sy) * source.Width + left) * 4;
      uint8_t* d = destination.Pixels + (int64_t(sy + y) * destination.Width + left + x) * 3;
      for (int32_t sx = left; sx < right; ++sx, s += 4, d += 3) {
        // The share of the destination that shows through: 0 under an opaque pixel, 255 under a
        // transparent one, which keeps the byte exactly. The cap at 255 below matters for a colour
        // larger than its alpha, where 200 + 155 would otherwise wrap in the byte.
        const uint32_t rest = 255 - s[3];
        for (int c = 0; c < 3; ++c)
          d[c] = uint8_t(std::min<uint32_t>(255, s[c] + MulDiv255(d[c], rest)));
      }
    }
  });
}

void RasterBlendColour(const QRaster& coverage, QRaster& destination, int32_t x, int32_t y,
                       uint32_t colour) {
  MonRun([&] {
    if (coverage.BitsPerPixel != 8 || destination.BitsPerPixel != 24)
      MonSetError(ieFormatNotSupported);
    // Lowest byte first, the order in which a 24-bit pixel stores its colours, so ink[c] lines up
    // with d[c].
    const uint32_t ink[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
    const int32_t left = std::max(0, -x), top = std::max(0, -y);
    const int32_t right = std::min(coverage.Width, destination.Width - x);
    const int32_t bottom = std::min(coverage.Height, destination.Height - y);
    for (int32_t sy = top; sy < bottom; ++sy) {
      const uint8_t* m = coverage.Pixels + int64_t(sy) * coverage.Width + left;
      // For a negative x, left is -x, so left + x starts the row at column 0 and never before it.
      uint8_t* d = destination.Pixels + (int64_t(sy + y) * destination.Width + left + x) * 3;
      for (int32_t sx = left; sx < right; ++sx, ++m, d += 3) {
        const uint32_t a = *m;
        // Zero coverage would give back the same bytes, so the pixel is skipped. In between, the
        // two shares add up: d = 200 under ink 0 at coverage 128 becomes 100.
        if (a == 0) continue;
        for (int c = 0; c < 3; ++c)
          d[c] = uint8_t(std::min<uint32_t>(255, MulDiv255(d[c], 255 - a) + MulDiv255(ink[c], a)));
      }
    }
  });
}

} // namespace lumivale
