#include "raster/resample.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "raster/opcore.h"

namespace lumivale {

namespace {

// Positions are fixed-point with 70000 units per pixel. They are kept in 64
// bits, which gives the same values as 32 bits inside the supported sizes
// and cannot overflow beyond them.
constexpr int64_t Unit = 70000;

// Group means are sums divided by the group's count, truncated. The division
// is a multiplication by a rounded-up reciprocal of 2^40 / count, exact for
// every sum of up to 65535 bytes (x * error < 2^40 for x <= 255 * count).
constexpr int MeanShift = 40;
constexpr int64_t MaxExactCount = 65535;

inline uint64_t Reciprocal(int64_t count) {
  return ((uint64_t(1) << MeanShift) + uint64_t(count) - 1) / uint64_t(count);
}

// ceil(2^16 / n) for n = 1 ... 16 (n = 1 only ever divides a single byte).
constexpr uint32_t Reciprocal16[17] = {0,    65536, 32768, 21846, 16384, 13108, 10923, 9363, 8192,
                                       7282, 6554,  5958,  5462,  5042,  4682,  4370,  4096};

// The largest Fewest of the fixed-length shrink loop: groups of up to 9
// pixels, shrinks to a ninth.
constexpr int32_t MaxFewest = 8;

inline uint8_t Mid(uint8_t x, uint8_t y) {
  return uint8_t((uint32_t(x) + y) >> 1);
}

void MidRow(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t bytes) {
  for (int64_t j = 0; j < bytes; ++j) out[j] = Mid(a[j], b[j]);
}

// The per-byte mean of N consecutive rows of RowBytes bytes (N >= 2).
// Groups of up to 16 rows, the usual case, sum in 16 bits and divide by a
// 16-bit reciprocal, (x * ceil(2^16 / n)) >> 16, which is exact for every
// sum x <= 255 * n when n <= 16; the common groups of 2 to 4 rows are one
// pass each. Larger groups sum in 32 bits (Sum has room for that).
void MeanOfRows(const uint8_t* first, int64_t rowBytes, int32_t n, uint32_t* sum, uint8_t* mean) {
  const uint8_t* r0 = first;
  const uint8_t* r1 = first + rowBytes;
  if (n <= 16) {
    const uint32_t m = (65536u + uint32_t(n) - 1) / uint32_t(n);
    if (n == 2) {
      for (int64_t j = 0; j < rowBytes; ++j) mean[j] = uint8_t((uint32_t(r0[j]) + r1[j]) >> 1);
      return;
    }
    const uint8_t* r2 = r1 + rowBytes;
    if (n == 3) {
      for (int64_t j = 0; j < rowBytes; ++j)
        mean[j] = uint8_t(((uint32_t(r0[j]) + r1[j] + r2[j]) * m) >> 16);
      return;
    }
    const uint8_t* r3 = r2 + rowBytes;
    if (n == 4) {
      for (int64_t j = 0; j < rowBytes; ++j)
        mean[j] = uint8_t((uint32_t(r0[j]) + r1[j] + r2[j] + r3[j]) >> 2);
      return;
    }
    uint16_t* acc = reinterpret_cast<uint16_t*>(sum);
    for (int64_t j = 0; j < rowBytes; ++j) acc[j] = uint16_t(r0[j] + r1[j]);
    for (int32_t r = 2; r < n; ++r) {
      const uint8_t* s = first + int64_t(r) * rowBytes;
      for (int64_t j = 0; j < rowBytes; ++j) acc[j] = uint16_t(acc[j] + s[j]);
    }
    for (int64_t j = 0; j < rowBytes; ++j) mean[j] = uint8_t((uint32_t(acc[j]) * m) >> 16);
    return;
  }
  for (int64_t j = 0; j < rowBytes; ++j) sum[j] = first[j];
  for (int32_t r = 1; r < n; ++r) {
    const uint8_t* s = first + int64_t(r) * rowBytes;
    for (int64_t j = 0; j < rowBytes; ++j) sum[j] += s[j];
  }
  if (n <= MaxExactCount) {
    const uint64_t m = Reciprocal(n);
    for (int64_t j = 0; j < rowBytes; ++j) mean[j] = uint8_t((sum[j] * m) >> MeanShift);
  } else {
    for (int64_t j = 0; j < rowBytes; ++j) mean[j] = uint8_t(sum[j] / uint32_t(n));
  }
}

// The horizontal pass, planned once: the groups are the same for every row.
struct QRowPlan {
  int32_t inWidth = 0;
  int32_t outWidth = 0;
  int32_t bytes = 0; // per pixel
  bool shrink = false;
  // Shrink: output pixel k is the mean of count[k] pixels from first[k].
  int32_t* first = nullptr;
  int32_t* count = nullptr;
  uint64_t* recip = nullptr;
  // Of 3-byte pixels, the outputs before FastEnd average Fewest or Fewest + 1
  // pixels, all of them inside the row: they take the fixed-length loop.
  int32_t fewest = 0;
  int32_t fastEnd = 0;
  // Enlarge: doublings, then (when Stretch) output pixel k is pixel
  // plan[k] / 2 of the doubled row, or the midpoint of it and the pixel
  // before it when plan[k] is odd.
  int32_t doublings = 0;
  int32_t doubledWidth = 0;
  bool stretch = false;
  int32_t* plan = nullptr;
};

// The step of the stretch that follows the doublings (or replaces them).
int64_t StretchStep(const QRowPlan& p) {
  return p.doublings > 0 ? (Unit * p.doubledWidth) / p.outWidth
                         : (int64_t(p.inWidth) * Unit) / p.outWidth;
}

void PlanShrink(QRowPlan& p, int64_t xStep) {
  const int32_t w = p.inWidth;
  int64_t P = 0, Q = 0;
  int32_t next = 0;
  for (int32_t k = 0; k < p.outWidth; ++k) {
    // The counters never run past the row inside the supported sizes; the
    // clamp keeps a pathological ratio inside the row all the same.
    const int32_t start = std::min(next, w - 1);
    int32_t n = 1;
    if (next < w) ++next;
    P += xStep;
    Q += Unit;
    if (P >= Q) {
      do {
        if (next < w) {
          ++next;
          ++n;
        }
        Q += Unit;
      } while (Q < P);
    }
    p.first[k] = start;
    p.count[k] = n;
    p.recip[k] = Reciprocal(n);
  }
  p.fewest = *std::min_element(p.count, p.count + p.outWidth);
  p.fastEnd = 0;
  if (p.bytes == 3 && p.fewest <= MaxFewest)
    while (p.fastEnd < p.outWidth && p.count[p.fastEnd] - p.fewest <= 1 &&
           p.first[p.fastEnd] + p.fewest < w)
      ++p.fastEnd;
}

// Counters P and Q: after pixel i - 1 a midpoint goes in before pixel i
// whenever the output lags the source. A midpoint that would leave no room
// for the remaining source pixels is dropped, so the last pixel is never
// lost to a rounding of the step.
void PlanStretch(int32_t* plan, int32_t length, int32_t outWidth, int64_t step) {
  int32_t emitted = 0;
  plan[emitted++] = 0;
  int64_t P = 0, Q = 0;
  for (int32_t i = 1; emitted < outWidth; ++i) {
    if (i >= length) {
      plan[emitted++] = 2 * (length - 1);
      continue;
    }
    Q += Unit;
    P += step;
    if (P < Q) {
      P += step;
      if (emitted + 1 + (length - i) <= outWidth) plan[emitted++] = 2 * i + 1;
    }
    if (emitted < outWidth) plan[emitted++] = 2 * i;
  }
}

// Outputs 0 ... FastEnd - 1 of 3-byte pixels, whose groups hold Fewest or
// Fewest + 1 pixels: a loop of fixed length, and the pixel after it counted
// in or not by a factor, reads pixels that are all inside the row. The
// means are those of ShrinkRow.
template <int Fewest> void ShrinkRowFast(const QRowPlan& p, const uint8_t* in, uint8_t* out) {
  const uint32_t few = Reciprocal16[Fewest], more = Reciprocal16[Fewest + 1];
  const int32_t* first = p.first;
  const int32_t* count = p.count;
  for (int32_t k = 0, end = p.fastEnd; k < end; ++k, out += 3) {
    const uint8_t* s = in + int64_t(first[k]) * 3;
    const uint32_t extra = uint32_t(count[k] - Fewest); // 0 or 1
    uint32_t s0 = s[3 * Fewest] * extra, s1 = s[3 * Fewest + 1] * extra,
             s2 = s[3 * Fewest + 2] * extra;
    for (int t = 0; t < Fewest; ++t) {
      s0 += s[3 * t];
      s1 += s[3 * t + 1];
      s2 += s[3 * t + 2];
    }
    const uint32_t m = extra ? more : few;
    out[0] = uint8_t((s0 * m) >> 16);
    out[1] = uint8_t((s1 * m) >> 16);
    out[2] = uint8_t((s2 * m) >> 16);
  }
}

// The fixed-length loops, by Fewest.
using QShrinkRowFast = void (*)(const QRowPlan&, const uint8_t*, uint8_t*);
constexpr QShrinkRowFast ShrinkRowsFast[MaxFewest + 1] = {
    nullptr,          ShrinkRowFast<1>, ShrinkRowFast<2>, ShrinkRowFast<3>, ShrinkRowFast<4>,
    ShrinkRowFast<5>, ShrinkRowFast<6>, ShrinkRowFast<7>, ShrinkRowFast<8>};

void ShrinkRow(const QRowPlan& p, const uint8_t* in, uint8_t* out) {
  const int32_t b = p.bytes;
  if (p.fastEnd > 0) ShrinkRowsFast[p.fewest](p, in, out);
  out += int64_t(p.fastEnd) * b;
  for (int32_t k = p.fastEnd; k < p.outWidth; ++k, out += b) {
    const uint8_t* s = in + int64_t(p.first[k]) * b;
    const int32_t n = p.count[k];
    const uint64_t m = p.recip[k];
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    if (b == 3) {
      for (int32_t t = 0; t < n; ++t, s += 3) {
        s0 += s[0];
        s1 += s[1];
        s2 += s[2];
      }
    } else {
      for (int32_t t = 0; t < n; ++t, s += 4) {
        s0 += s[0];
        s1 += s[1];
        s2 += s[2];
        s3 += s[3];
      }
    }
    if (n <= 16) {
      // The 16-bit reciprocal of MeanOfRows, exact for these counts.
      const uint32_t m16 = Reciprocal16[n];
      out[0] = uint8_t((s0 * m16) >> 16);
      out[1] = uint8_t((s1 * m16) >> 16);
      out[2] = uint8_t((s2 * m16) >> 16);
      if (b == 4) out[3] = uint8_t((s3 * m16) >> 16);
    } else if (n <= MaxExactCount) {
      out[0] = uint8_t((s0 * m) >> MeanShift);
      out[1] = uint8_t((s1 * m) >> MeanShift);
      out[2] = uint8_t((s2 * m) >> MeanShift);
      if (b == 4) out[3] = uint8_t((s3 * m) >> MeanShift);
    } else {
      out[0] = uint8_t(s0 / uint32_t(n));
      out[1] = uint8_t(s1 / uint32_t(n));
      out[2] = uint8_t(s2 / uint32_t(n));
      if (b == 4) out[3] = uint8_t(s3 / uint32_t(n));
    }
  }
}

// Pixel i becomes pixels 2i (itself) and 2i + 1 (the midpoint with pixel
// i + 1; the last pixel is repeated). Works in place from the end.
void DoubleRow(const uint8_t* in, uint8_t* out, int32_t length, int32_t b) {
  for (int32_t i = length - 1; i >= 0; --i) {
    const uint8_t* a = in + int64_t(i) * b;
    const uint8_t* c = i + 1 < length ? a + b : a;
    uint8_t mid[4], self[4];
    for (int32_t j = 0; j < b; ++j) {
      self[j] = a[j];
      mid[j] = Mid(a[j], c[j]);
    }
    std::memcpy(out + int64_t(2 * i + 1) * b, mid, size_t(b));
    std::memcpy(out + int64_t(2 * i) * b, self, size_t(b));
  }
}

void StretchRow(const QRowPlan& p, const uint8_t* in, uint8_t* out) {
  // Locals, as the stores to Out could otherwise alias the plan's fields.
  const int32_t b = p.bytes, width = p.outWidth;
  const int32_t* plan = p.plan;
  for (int32_t k = 0; k < width; ++k, out += b) {
    const int32_t code = plan[k];
    const uint8_t* s = in + int64_t(code >> 1) * b;
    if (code & 1) {
      for (int32_t j = 0; j < b; ++j) out[j] = Mid(s[j - b], s[j]);
    } else {
      for (int32_t j = 0; j < b; ++j) out[j] = s[j];
    }
  }
}

// One row of the horizontal pass; Work holds a doubled row.
void HorizontalRow(const QRowPlan& p, const uint8_t* in, uint8_t* out, uint8_t* work) {
  if (p.shrink) {
    ShrinkRow(p, in, out);
    return;
  }
  if (p.doublings == 0) {
    if (p.stretch)
      StretchRow(p, in, out);
    else
      std::memcpy(out, in, size_t(p.inWidth) * size_t(p.bytes));
    return;
  }
  int32_t length = p.inWidth;
  DoubleRow(in, work, length, p.bytes);
  length *= 2;
  for (int32_t d = 1; d < p.doublings; ++d, length *= 2) DoubleRow(work, work, length, p.bytes);
  if (p.stretch)
    StretchRow(p, work, out);
  else
    std::memcpy(out, work, size_t(p.outWidth) * size_t(p.bytes));
}

// The vertical enlargement inside D's buffer: the h rows of the horizontal
// pass lie at its top. Doubling passes alternate direction (the first runs
// bottom-up), then a stretch runs against the last direction. Each pass
// starts from the end where its data lies, so rows are read before they can
// be overwritten.
void EnlargeVertically(uint8_t* buf, int64_t rowBytes, int32_t h, int32_t H, int32_t yFactor) {
  auto row = [&](int64_t i) { return buf + i * rowBytes; };
  auto copy = [&](int64_t to, int64_t from) {
    if (to != from) std::memcpy(row(to), row(from), size_t(rowBytes));
  };
  int64_t m = h;
  int32_t passes = 0;
  while (yFactor > 1) {
    ++passes;
    if (passes & 1) {
      // Bottom-up: b[2i + 1] = a[i], b[2i] = mid(a[i], a[i - 1]), b[0] = a[0];
      // the result lies at the bottom.
      const int64_t base = H - 2 * m;
      for (int64_t i = m - 1; i >= 0; --i) {
        const int64_t above = i > 0 ? i - 1 : 0;
        const int64_t low = base + 2 * i, high = low + 1;
        copy(high, i);
        MidRow(row(high), row(above), row(low), rowBytes);
      }
    } else {
      // Top-down: b[2i] = a[i], b[2i + 1] = mid(a[i], a[i + 1]),
      // b[2m - 1] = a[m - 1]; the result lies at the top.
      const int64_t base = H - m;
      for (int64_t i = 0; i < m; ++i) {
        const int64_t below = i + 1 < m ? base + i + 1 : base + i;
        copy(2 * i, base + i);
        MidRow(row(2 * i), row(below), row(2 * i + 1), rowBytes);
      }
    }
    m *= 2;
    yFactor /= 2;
  }
  const int64_t step = (m * Unit) / H;
  if (step >= Unit) return;
  int64_t A = 0, B = 0;
  int64_t emitted = 0;
  if (passes & 1) {
    // Top-down from rows lying at the bottom: after a[i] a midpoint with
    // a[i + 1] follows whenever the output lags.
    const int64_t base = H - m;
    for (int64_t i = 0; i < m && emitted < H; ++i) {
      const int64_t at = emitted;
      copy(at, base + i);
      ++emitted;
      B += Unit;
      A += step;
      if (A < B) {
        A += step;
        // A midpoint that would leave no room for the remaining rows is
        // dropped (see PlanStretch); this also keeps the unread rows intact.
        if (emitted + 1 + (m - 1 - i) <= H) {
          const int64_t next = i + 1 < m ? base + i + 1 : at;
          MidRow(row(at), row(next), row(emitted), rowBytes);
          ++emitted;
        }
      }
    }
  } else {
    // Bottom-up from rows lying at the top: the mirror image, midpoints
    // formed with the row above and placed above the row just emitted.
    for (int64_t i = m - 1; i >= 0 && emitted < H; --i) {
      const int64_t at = H - 1 - emitted;
      copy(at, i);
      ++emitted;
      B += Unit;
      A += step;
      if (A < B) {
        A += step;
        if (emitted + 1 + i <= H) {
          const int64_t prev = i > 0 ? i - 1 : at;
          MidRow(row(at), row(prev), row(H - 1 - emitted), rowBytes);
          ++emitted;
        }
      }
    }
  }
}

// Everything a resize decides before it touches a pixel: the steps and
// factors of both directions, the horizontal pass and the layout of the
// one working block.
struct QResizePlan {
  int32_t inWidth = 0, inHeight = 0;
  int32_t outWidth = 0, outHeight = 0;
  int32_t bytes = 0; // per pixel
  int64_t yStep = 0;
  int32_t yFactor = 0;
  bool vShrink = false; // rows are averaged in groups, else enlarged
  int64_t srcRow = 0, dstRow = 0, maxRow = 0;
  QRowPlan rows;
  // The working block: the column tables of the horizontal pass, a row for
  // doubling, and for a vertical shrink the per-byte sums and the averaged
  // row.
  int64_t tableBytes = 0, sumBytes = 0, meanBytes = 0;
  int64_t WorkBytes() const { return tableBytes + maxRow + sumBytes + meanBytes + 64; }
};

// The parts of the working block.
struct QResizeWork {
  uint8_t* doubled = nullptr;
  uint32_t* sum = nullptr;
  uint8_t* mean = nullptr;
};

// The plan of scaling Source (not empty) to Width x Height.
QResizePlan PlanResize(const QRaster& source, int32_t width, int32_t height) {
  QResizePlan p;
  const int32_t w = source.Width, h = source.Height, b = source.BytesPerPixel;
  p.inWidth = w;
  p.inHeight = h;
  p.outWidth = width;
  p.outHeight = height;
  p.bytes = b;
  p.yStep = (int64_t(h) * Unit) / height;
  p.yFactor = height / h;
  p.vShrink = p.yFactor == 0;
  p.srcRow = int64_t(w) * b;
  p.dstRow = int64_t(width) * b;
  p.maxRow = int64_t(std::max(w, width)) * b;

  QRowPlan& r = p.rows;
  r.inWidth = w;
  r.outWidth = width;
  r.bytes = b;
  r.shrink = (int64_t(w) * Unit) / width > Unit;
  if (!r.shrink) {
    int32_t f = width / w, length = w;
    while (f > 1) {
      ++r.doublings;
      length *= 2;
      f /= 2;
    }
    r.doubledWidth = length;
    r.stretch = StretchStep(r) < Unit;
  }

  p.tableBytes = r.shrink ? int64_t(width) * 16 : int64_t(width) * 4;
  p.sumBytes = p.vShrink ? p.srcRow * 4 : 0;
  p.meanBytes = p.vShrink ? p.srcRow : 0;
  return p;
}

// Cuts Work into its parts and fills the column tables of the horizontal
// pass.
QResizeWork LayOutWork(QResizePlan& p, uint8_t* work) {
  uint8_t* cursor = work;
  auto take = [&](int64_t bytes) {
    uint8_t* at = cursor;
    cursor += (bytes + 7) & ~int64_t(7);
    return at;
  };
  QRowPlan& r = p.rows;
  const int64_t W = p.outWidth;
  if (r.shrink) {
    r.recip = reinterpret_cast<uint64_t*>(take(W * 8));
    r.first = reinterpret_cast<int32_t*>(take(W * 4));
    r.count = reinterpret_cast<int32_t*>(take(W * 4));
    PlanShrink(r, (int64_t(p.inWidth) * Unit) / p.outWidth);
  } else {
    r.plan = reinterpret_cast<int32_t*>(take(W * 4));
    if (r.stretch) PlanStretch(r.plan, r.doubledWidth, p.outWidth, StretchStep(r));
  }
  QResizeWork parts;
  parts.doubled = take(p.maxRow);
  if (p.vShrink) {
    parts.sum = reinterpret_cast<uint32_t*>(take(p.sumBytes));
    parts.mean = take(p.meanBytes);
  }
  return parts;
}

// The vertical shrink: groups of consecutive rows with counters A and B;
// each group's mean row goes straight through the horizontal pass.
void ShrinkRows(const QResizePlan& p, const QRaster& S, QRaster& D, const QResizeWork& work) {
  const int32_t h = p.inHeight;
  int64_t A = 0, B = 0;
  int32_t next = 0;
  for (int32_t k = 0; k < p.outHeight; ++k) {
    const int32_t start = std::min(next, h - 1);
    int32_t n = 1;
    if (next < h) ++next;
    A += p.yStep;
    B += Unit;
    if (A > B) {
      do {
        if (next < h) {
          ++next;
          ++n;
        }
        B += Unit;
      } while (B < A);
    }
    const uint8_t* first = S.Pixels + int64_t(start) * p.srcRow;
    const uint8_t* in = first;
    if (n > 1) {
      MeanOfRows(first, p.srcRow, n, work.sum, work.mean);
      in = work.mean;
    }
    HorizontalRow(p.rows, in, D.Pixels + int64_t(k) * p.dstRow, work.doubled);
  }
}

// The vertical enlargement: every source row through the horizontal pass
// into the top of D's buffer, then the rows spread over the whole height.
void EnlargeRows(const QResizePlan& p, const QRaster& S, QRaster& D, const QResizeWork& work) {
  for (int32_t r = 0; r < p.inHeight; ++r)
    HorizontalRow(p.rows, S.Pixels + int64_t(r) * p.srcRow, D.Pixels + int64_t(r) * p.dstRow,
                  work.doubled);
  EnlargeVertically(D.Pixels, p.dstRow, p.inHeight, p.outHeight, p.yFactor);
}

} // namespace

void RasterResize(QRaster& source, QRaster& destination, int32_t width, int32_t height) {
  RasterOperation(destination, [&] {
    QOpSpec spec;
    OpSpecInit(spec, opResize);
    QOpJob job;
    OpPrepare(spec, job, &source, &destination, width, height);
    QRaster& S = *job.Src;
    QRaster& D = *job.Dst;
    if (S.Width <= 0 || S.Height <= 0 || S.Pixels == nullptr) {
      MonSetError(ieCannotInitFunction);
      return;
    }
    QResizePlan plan = PlanResize(S, width, height);
    RasterCopyAttributes(S, D);
    if (plan.WorkBytes() > INT32_MAX) {
      MonSetError(meInvalidRequest);
      return;
    }
    uint8_t* work = nullptr;
    MemAlloc(work, int32_t(plan.WorkBytes()));
    const QResizeWork parts = LayOutWork(plan, work);
    if (plan.vShrink)
      ShrinkRows(plan, S, D, parts);
    else
      EnlargeRows(plan, S, D, parts);
    MemFree(work);
    RasterSetFormat(D, width, height, plan.bytes * 8);
    OpFinish(job);
  });
}

} // namespace lumivale
