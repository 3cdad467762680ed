/*
 * Turns the colours of a picture by an angle, or reverses its rows. Both operations run between
 * OpPrepare and OpFinish, which settle the working depth and where the result lands, so the loops
 * here only follow the pointers of the job. The hue turn is a 3 x 3 integer matrix spread into
 * lookup tables and applied to pixels or, for 8 bits, to the palette. Mirroring swaps pixels
 * within a row when source and destination are one, and copies them in reverse otherwise.
 */
#include "raster/huemirror.h"

#include <algorithm>
#include <cstring>

#include "raster/opcore.h"

namespace lumivale {

void RasterRotateHue(QRaster& source, QRaster& destination, int32_t angle) {
  RasterOperation(destination, [&] {
    QOpSpec spec;
    OpSpecInit(spec, opRotateHue);
    const int32_t low = int32_t(spec.Params[0].Minimum), high = int32_t(spec.Params[0].Maximum);
    angle = std::clamp(angle, low, high);
    // The matrix below turns the opposite way, so the angle is negated and brought into 0 to 359.
    // An angle of 30 becomes 330, which is sector 5 with d = 127.
    int32_t t = -angle;
    if (t < 0) t += 360;
    // This path skips OpPrepare, so a 15 or 16-bit source is not brought to 24 bits when there is
    // nothing to turn.
    if (t == 0) {
      RasterCopy(source, destination);
      return;
    }
    QOpJob job;
    OpPrepare(spec, job, &source, &destination, source.Width, source.Height);
    if (job.Src->BytesPerPixel == 4) {
      // The fourth byte is carried over unchanged.
      RasterCopy(*job.Src, *job.Dst);
      // The pointers stored by OpPrepare are read again, because they would be stale if the copy
      // replaced a block.
      job.SrcData = job.Src->Pixels;
      job.DstData = job.Dst->Pixels;
    }

    const int32_t s = t / 60;
    const int32_t d = ((t - 60 * s) * 255) / 60;
    // Rows give the new red, green and blue, columns the weights of the old ones, with 510 as full
    // weight until the halving below. For an angle of 120, t is 240, s is 4 and d is 0: new red
    // takes old blue, new green old red, new blue old green, so pure red turns green.
    int32_t c[9] = {};
    switch (s) {
    case 0:
      c[0] = 510 - d, c[1] = d, c[4] = 510 - d, c[5] = d, c[6] = d, c[8] = 510 - d;
      break;
    case 1:
      c[0] = 255 - d, c[1] = 255 + d, c[4] = 255 - d, c[5] = 255 + d, c[6] = 255 + d,
      c[8] = 255 - d;
      break;
    case 2:
      c[1] = 510 - d, c[2] = d, c[3] = d, c[5] = 510 - d, c[6] = 510 - d, c[7] = d;
      break;
    case 3:
      c[1] = 255 - d, c[2] = 255 + d, c[3] = 255 + d, c[5] = 255 - d, c[6] = 255 - d,
      c[7] = 255 + d;
      break;
    case 4:
      c[0] = d, c[2] = 510 - d, c[3] = 510 - d, c[4] = d, c[7] = 510 - d, c[8] = d;
      break;
    default:
      c[0] = 255 + d, c[2] = 255 - d, c[3] = 255 - d, c[4] = 255 + d, c[7] = 255 - d,
      c[8] = 255 + d;
      break;
    }
    uint16_t table[9][256];
    for (int32_t k = 0; k < 9; ++k) {
      // Halving can drop a unit from both weights of a row: 383 and 127 become 191 and 63,
      // together 254, and white then comes out as 254. The largest product, 255 * 255 = 65025,
      // still fits 16 bits.
      c[k] /= 2;
      for (int32_t i = 0; i < 256; ++i) table[k][i] = uint16_t(c[k] * i);
    }

    // Every row of coefficients sums to 255 or less, so each result is a
    // byte; all three inputs are read before the element is written.
    const int32_t step = job.ElementBytes;
    const uint8_t* in = job.SrcData;
    uint8_t* out = job.DstData;
    for (int32_t i = 0; i < job.SrcCount; ++i, in += step, out += step) {
      const uint8_t b = in[0], g = in[1], r = in[2];
      const uint32_t r2 = (uint32_t(table[0][r]) + table[1][g] + table[2][b]) / 255;
      const uint32_t g2 = (uint32_t(table[3][r]) + table[4][g] + table[5][b]) / 255;
      const uint32_t b2 = (uint32_t(table[6][r]) + table[7][g] + table[8][b]) / 255;
      out[0] = uint8_t(b2);
      out[1] = uint8_t(g2);
      out[2] = uint8_t(r2);
    }
    OpFinish(job);
  });
}

namespace {

template <int B>
void MirrorRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, bool inPlace) {
  const int64_t rowBytes = int64_t(width) * B;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + y * rowBytes;
    uint8_t* d = dst + y * rowBytes;
    if (inPlace) {
      uint8_t* l = d;
      uint8_t* r = d + (width - 1) * B;
      // Half the width is enough because each step settles two pixels; at width 5 two swaps are
      // made and the middle pixel stays.
      for (int32_t i = 0; i < width / 2; ++i, l += B, r -= B) {
        uint8_t t[B];
        std::memcpy(t, l, B);
        std::memcpy(l, r, B);
        std::memcpy(r, t, B);
      }
    } else {
      const uint8_t* p = s + (width - 1) * B;
      for (int32_t i = 0; i < width; ++i, p -= B, d += B) std::memcpy(d, p, B);
    }
  }
}

} // namespace

void RasterMirror(QRaster& source, QRaster& destination) {
  RasterOperation(destination, [&] {
    QOpSpec spec;
    OpSpecInit(spec, opMirror);
    QOpJob job;
    OpPrepare(spec, job, &source, &destination, source.Width, source.Height);
    const QRaster& s = *job.Src;
    // OpPrepare leaves both pointers on one record when the caller passed the same raster twice,
    // and a plain reversed copy would then overwrite pixels not yet read.
    const bool inPlace = job.Src == job.Dst;
    const int32_t w = s.Width, h = s.Height;
    uint8_t* d = job.Dst->Pixels;
    switch (s.BytesPerPixel) {
    case 1:
      MirrorRows<1>(s.Pixels, d, w, h, inPlace);
      break;
    case 2:
      MirrorRows<2>(s.Pixels, d, w, h, inPlace);
      break;
    case 3:
      MirrorRows<3>(s.Pixels, d, w, h, inPlace);
      break;
    case 4:
      MirrorRows<4>(s.Pixels, d, w, h, inPlace);
      break;
    default:
      break;
    }
    OpFinish(job);
  });
}

} // namespace lumivale
