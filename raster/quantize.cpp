/*
 * Reduces a raster to an 8-bit one with a palette of at most 256 colours. Pixels are counted in a
 * 64 x 64 x 64 colour cube, the cube is cut into boxes where the weighted colour spread is
 * largest, and each box gives one palette entry. The pixels are then mapped through the same cube,
 * plainly, with an ordered pattern or with error diffusion. The steps share one work area and must
 * run in the order reset, histogram, palette, mapping, release. The cells change meaning on the
 * way: they hold pixel counts until the palette is built and palette indices afterwards, so a
 * second palette or histogram needs a reset first.
 */
#include "raster/quantize.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/memory.h"
#include "foundation/primitives.h"
#include "foundation/trace.h"

namespace lumivale {

namespace {

constexpr int32_t CubeCells = 262144; // 64 x 64 x 64 cells of the colour cube
constexpr int32_t Saturated = std::numeric_limits<int32_t>::max();
// Weights of squared channel differences, used both for palette distance and for box spread, so
// green dominates. They sum to 4502: the largest distance, 255 * 255 * 4502 = 292742550, still
// fits in 32 bits and lies below Saturated.
constexpr int32_t WeightR = 900, WeightG = 3481, WeightB = 121;

// The one work area behind all the steps. It is null before QuantReset and after QuantRelease, and
// the steps in between use it without checking.
QQuantArea* gArea = nullptr;

// Takes 8-bit channels and drops their low two bits; values outside 0..255 would land in a wrong
// cell or outside the cube. Example: (255, 128, 7) gives 63 + 32 * 64 + 1 * 4096 = 6207.
inline int32_t CellIndex(int32_t r, int32_t g, int32_t b) {
  return (r >> 2) | ((g >> 2) << 6) | ((b >> 2) << 12);
}

// The same layout as CellIndex, but for coordinates that are already cell numbers from 0 to 63.
inline int32_t CellAt(int32_t cr, int32_t cg, int32_t cb) {
  return cr + 64 * cg + 4096 * cb;
}

// Adds Count pixels to a cell entry (-1 empty, else count - 1), saturating.
inline void CellAdd(int32_t& entry, int64_t count) {
  // Added in 64 bits because a full entry plus a count would overflow 32. The -1 start needs no
  // special case: an empty cell given 5 pixels becomes 4, which reads back as 5.
  const int64_t sum = int64_t(entry) + count;
  entry = sum > Saturated ? Saturated : int32_t(sum);
}

// Pixel count of an occupied cell entry.
inline int64_t CellCount(int32_t entry) {
  // Widened before adding 1, since a saturated entry would overflow as a 32-bit value.
  return int64_t(entry) + 1;
}

// ---- the threshold matrix ------------------------------------------------

// The matrix is an 8 x 8 dispersed (recursive 2 x 2) pattern whose 64 levels
// are each permuted per 8 x 8 tile by an exclusive-or with a pseudo-random
// value. Each tile holds every level once, so every level occurs exactly 256
// times; the exclusive-or keeps each tile dispersed (any aligned run of levels
// of such a pattern is a shifted regular lattice) while breaking the 8-pixel
// period that would otherwise show as a texture. The opening cells are then
// set to the fixed values by exchanges, which keep the counts.
struct QThreshold {
  uint8_t m[128][128];
  QThreshold() {
    int32_t base[8][8];
    for (int32_t i = 0; i < 8; ++i)
      for (int32_t j = 0; j < 8; ++j) {
        // Bit-interleaving of (i xor j, i), reversed: the classic recursive
        // dispersed order.
        const int32_t x = i ^ j, y = i;
        // Three bits of x and three of y fill six separate bits, so the 64 positions get the 64
        // different levels 0..63. The lowest bits weigh most, which puts neighbours far apart: (0,
        // 0) gets 0, (0, 1) gets 32 and (1, 0) gets 48.
        const int32_t v = ((x & 1) << 5) | ((y & 1) << 4) | ((x & 2) << 2) | ((y & 2) << 1) |
                          ((x & 4) >> 1) | ((y & 4) >> 2);
        base[i][j] = v;
      }
    // A fixed seed makes the matrix, and so the dithered output, the same on each run.
    uint32_t seed = 12345;
    int32_t scramble[16][16];
    for (auto& row : scramble)
      for (auto& s : row) {
        seed = seed * 134775813u + 1u;
        // Keeps the top six bits of the seed, a value from 0 to 63, so the exclusive-or below
        // stays within the 64 levels.
        s = int32_t((uint64_t(seed) * 64u) >> 32);
      }
    for (int32_t i = 0; i < 128; ++i)
      for (int32_t j = 0; j < 128; ++j) {
        const int32_t level = base[i & 7][j & 7] ^ scramble[i >> 3][j >> 3];
        // Spreads 0..63 over 0..255 with rounding: 0 stays 0, 1 becomes 286 / 63 = 4 and 63
        // becomes 255. The steps are at least 4 wide, so no two levels merge.
        m[i][j] = uint8_t((level * 255 + 31) / 63);
      }
    // These values must be among the 64 that the scaling above can produce (166, for example, is
    // level 41). For any other value the search in pin finds nothing and leaves the cell as it
    // was.
    static const uint8_t Row0[16] = {0,   166, 93,  20,  69,  158, 28, 61,
                                     251, 93,  162, 206, 125, 190, 36, 130};
    static const uint8_t Row1[8] = {121, 231, 146, 219, 190, 138, 210, 109};
    auto fixed = [](int32_t i, int32_t j) { return (i == 0 && j < 16) || (i == 1 && j < 8); };
    auto pin = [&](int32_t i, int32_t j, uint8_t want) {
      if (m[i][j] == want) return;
      // Take the wanted value from the far end of the matrix, away from the
      // opening cells, and give that cell the value it replaces.
      for (int32_t q = 128 * 128 - 1; q >= 0; --q) {
        const int32_t qi = q / 128, qj = q % 128;
        // Cells of the opening are skipped, otherwise a later exchange could take back a value
        // pinned earlier.
        if (!fixed(qi, qj) && m[qi][qj] == want) {
          m[qi][qj] = m[i][j];
          m[i][j] = want;
          return;
        }
      }
    };
    for (int32_t j = 0; j < 16; ++j) pin(0, j, Row0[j]);
    for (int32_t j = 0; j < 8; ++j) pin(1, j, Row1[j]);
  }
};

} // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const uint8_t (&ThresholdMatrix())[128][128] {
  static const QThreshold matrix;
  return matrix.m;
}

// Tabulates the share of an error, weight sixteenths of it, for errors from -256 to 256 stored at
// offset 256. Only errors up to 19 get the full share; the next two bands reuse the same curve at
// a half and a quarter, and beyond 57 nothing is passed on. With weight 7 an error of 19 gives 8,
// 38 gives 4, 57 gives 2 and 58 gives 0. This keeps large errors from smearing over their
// neighbours.
DiffusionTable::DiffusionTable(int32_t weight) {
  int32_t b[20];
  for (int32_t k = 0; k < 20; ++k) b[k] = int32_t(std::nearbyint(double(weight) * k / 16.0));
  for (int32_t x = 0; x <= 256; ++x) {
    int32_t c = 0;
    if (x <= 19)
      c = b[x];
    else if (x <= 38)
      c = b[x - 19] / 2;
    else if (x <= 57)
      c = b[x - 38] / 4;
    values[256 + x] = c;
    values[256 - x] = -c;
  }
}

QQuantArea* QuantArea() {
  return gArea;
}

// Linear search by weighted squared distance over blue-green-red entries. Equal distances keep the
// lowest index, and a count of 0 returns 0.
int32_t NearestPaletteEntry(int32_t r, int32_t g, int32_t b, int32_t count,
                            const uint8_t* palette) {
  uint32_t best = uint32_t(Saturated);
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = palette + 3 * i;
    const uint32_t dg = uint32_t(std::abs(int32_t(e[1]) - g));
    const uint32_t green = dg * dg * WeightG;
    // The other two terms cannot be negative, so a green term already above the best rules the
    // entry out without computing them.
    if (green > best) continue;
    const uint32_t dr = uint32_t(std::abs(int32_t(e[2]) - r));
    const uint32_t db = uint32_t(std::abs(int32_t(e[0]) - b));
    const uint32_t total = green + dr * dr * WeightR + db * db * WeightB;
    if (total < best) {
      best = total;
      result = i;
    }
  }
  return result;
}

void QuantReset() {
  // A work area released behind our back (by a failed frame) is not ours
  // any more: forget it rather than write into it.
  if (gArea != nullptr && !MemIsTracked(gArea)) gArea = nullptr;
  if (gArea == nullptr) MemAlloc(gArea, int32_t(sizeof(QQuantArea)));
  // Empty is -1 and not 0, so that one increment turns an empty cell into 0, meaning one pixel.
  std::fill(gArea->Cells, gArea->Cells + CubeCells, -1);
  gArea->Occupied = 0;
}

// Adds the picture's pixels to the cells, so QuantReset must have emptied them. Depths other than
// 8, 15, 16, 24 and 32 add nothing.
void QuantHistogram(const QRaster& src) {
  int32_t* cells = gArea->Cells;
  const int64_t n = int64_t(src.Width) * src.Height;
  const uint8_t* p = src.Pixels;
  switch (src.BitsPerPixel) {
  case 24:
  case 32: {
    const int32_t step = src.BitsPerPixel / 8;
    for (int64_t i = 0; i < n; ++i, p += step) {
      int32_t& e = cells[CellIndex(p[2], p[1], p[0])];
      // Stops at the limit, because a further increment would overflow a signed value.
      if (e != Saturated) ++e;
    }
    break;
  }
  case 16:
  case 15: {
    const uint16_t* w = reinterpret_cast<const uint16_t*>(p);
    const bool wide = src.BitsPerPixel == 16;
    for (int64_t i = 0; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, w + i, 2);
      v &= 0xFFFF;
      // Five-bit channels are doubled to reach the 0..63 cell range. This must agree with the
      // widening in QuantMapPixels: red 31 is cell 62 here, and there it becomes 248, which
      // CellIndex also puts in cell 62. Otherwise pixels would look up cells that were not
      // counted.
      const int32_t cr = wide ? int32_t((v >> 11) & 31) * 2 : int32_t((v >> 10) & 31) * 2;
      const int32_t cg = wide ? int32_t((v >> 5) & 63) : int32_t((v >> 5) & 31) * 2;
      const int32_t cb = int32_t(v & 31) * 2;
      int32_t& e = cells[CellAt(cr, cg, cb)];
      if (e != Saturated) ++e;
    }
    break;
  }
  case 8: {
    // Indices are counted first, so the palette is consulted at most once per entry. Entries whose
    // colours share a cell are added together there.
    int64_t counts[256] = {};
    for (int64_t i = 0; i < n; ++i) ++counts[p[i]];
    for (int32_t i = 0; i < 256; ++i)
      if (counts[i] > 0) {
        const uint8_t* c = src.Palette + 3 * i;
        CellAdd(cells[CellIndex(c[2], c[1], c[0])], counts[i]);
      }
    break;
  }
  default:
    break;
  }
}

// Computes what the splitting needs from the box's bounds: its extent, its spread per axis and its
// midpoints. The spread is a sum over pixels, not an average, so a box with many pixels outranks
// an equally wide one with few.
void BoxMeasure(QColorBox& box) {
  const int32_t* cells = gArea->Cells;
  box.DR = box.MaxR - box.MinR;
  box.DG = box.MaxG - box.MinG;
  box.DB = box.MaxB - box.MinB;
  // Zero exactly when the box is a single cell, which is how BoxPickSplit knows that it cannot be
  // cut. The maximum, 63 * 63 * 4502 = 17868438, fits in 32 bits.
  box.BoxSize = box.DR * box.DR * WeightR + box.DG * box.DG * WeightG + box.DB * box.DB * WeightB;
  double sum = 0, sr = 0, sg = 0, sb = 0;
  for (int32_t cb = box.MinB; cb <= box.MaxB; ++cb)
    for (int32_t cg = box.MinG; cg <= box.MaxG; ++cg)
      for (int32_t cr = box.MinR; cr <= box.MaxR; ++cr) {
        const int32_t e = cells[CellAt(cr, cg, cb)];
        if (e == -1) continue;
        const double n = double(CellCount(e));
        sum += n;
        sr += n * cr;
        sg += n * cg;
        sb += n * cb;
      }
  int64_t centreR = 0, centreG = 0, centreB = 0;
  if (sum > 0) {
    // The centre is rounded to a whole cell so that the deviations below are integers and their
    // products exact.
    centreR = int64_t(std::nearbyint(sr / sum));
    centreG = int64_t(std::nearbyint(sg / sum));
    centreB = int64_t(std::nearbyint(sb / sum));
  }
  double vr = 0, vg = 0, vb = 0;
  for (int32_t cb = box.MinB; cb <= box.MaxB; ++cb)
    for (int32_t cg = box.MinG; cg <= box.MaxG; ++cg)
      for (int32_t cr = box.MinR; cr <= box.MaxR; ++cr) {
        const int32_t e = cells[CellAt(cr, cg, cb)];
        if (e == -1) continue;
        // The products reach about 2^55 for a saturated cell: form them in
        // 64 bits, exactly, and only then sum in double precision.
        const int64_t n = CellCount(e);
        const int64_t dr = centreR - cr, dg = centreG - cg, db = centreB - cb;
        vr += double(n * dr * dr * WeightR);
        vg += double(n * dg * dg * WeightG);
        vb += double(n * db * db * WeightB);
      }
  box.VR = vr;
  box.VG = vg;
  box.VB = vb;
  // Rounded down, so the upper half, which starts at the midpoint + 1, is not empty on an axis
  // with some extent: 10..13 gives 11 and the halves 10..11 and 12..13.
  box.MR = (box.MinR + box.MaxR) / 2;
  box.MG = (box.MinG + box.MaxG) / 2;
  box.MB = (box.MinB + box.MaxB) / 2;
}

// Pulls the six bounds in to the occupied cells and then measures the box again, so its figures
// match its new bounds. An empty box keeps its bounds.
void BoxShrink(QColorBox& box) {
  const int32_t* cells = gArea->Cells;
  auto planeR = [&](int32_t cr) {
    for (int32_t cb = box.MinB; cb <= box.MaxB; ++cb)
      for (int32_t cg = box.MinG; cg <= box.MaxG; ++cg)
        if (cells[CellAt(cr, cg, cb)] != -1) return true;
    return false;
  };
  auto planeG = [&](int32_t cg) {
    for (int32_t cb = box.MinB; cb <= box.MaxB; ++cb)
      for (int32_t cr = box.MinR; cr <= box.MaxR; ++cr)
        if (cells[CellAt(cr, cg, cb)] != -1) return true;
    return false;
  };
  auto planeB = [&](int32_t cb) {
    for (int32_t cg = box.MinG; cg <= box.MaxG; ++cg)
      for (int32_t cr = box.MinR; cr <= box.MaxR; ++cr)
        if (cells[CellAt(cr, cg, cb)] != -1) return true;
    return false;
  };
  // Each scan moves a bound inward to the first occupied plane; a scan that
  // finds none leaves the bound where it was.
  auto raise = [](int32_t& lo, int32_t hi, auto&& occupied) {
    for (int32_t v = lo; v <= hi; ++v)
      if (occupied(v)) {
        lo = v;
        return;
      }
  };
  auto lower = [](int32_t lo, int32_t& hi, auto&& occupied) {
    for (int32_t v = hi; v >= lo; --v)
      if (occupied(v)) {
        hi = v;
        return;
      }
  };
  // The plane tests read the bounds through the box itself, so each scan already profits from the
  // ones before it. The order affects only the work, not the final bounds.
  raise(box.MinR, box.MaxR, planeR);
  lower(box.MinR, box.MaxR, planeR);
  raise(box.MinG, box.MaxG, planeG);
  lower(box.MinG, box.MaxG, planeG);
  raise(box.MinB, box.MaxB, planeB);
  lower(box.MinB, box.MaxB, planeB);
  BoxMeasure(box);
}

// Finds the box and axis (0 red, 1 green, 2 blue) with the largest spread. Ties go to the earlier
// box and then the earlier axis. When no box can be cut it returns false and leaves both outputs
// untouched.
bool BoxPickSplit(int32_t& boxIndex, int32_t& axis) {
  double best = -1.0;
  bool found = false;
  for (int32_t i = 0; i < gArea->BoxCount; ++i) {
    const QColorBox& box = gArea->Boxes[i];
    if (box.BoxSize == 0) continue;
    const double v[3] = {box.VR, box.VG, box.VB};
    for (int32_t a = 0; a < 3; ++a)
      if (v[a] > best) {
        best = v[a];
        boxIndex = i;
        axis = a;
        found = true;
      }
  }
  return found;
}

namespace {

// Starts from the whole cube and cuts one box in two until there are n. QuantBuildPalette calls it
// only with more occupied cells than n, so some box still holds two cells and can be cut. As boxes
// are shrunk, both end planes of the chosen axis are occupied and neither half comes out empty.
void SplitBoxes(int32_t n) {
  QQuantArea& q = *gArea;
  QColorBox& first = q.Boxes[0];
  first = QColorBox{};
  first.MaxR = first.MaxG = first.MaxB = 63;
  q.BoxCount = 1;
  BoxShrink(first);
  while (q.BoxCount < n) {
    int32_t index = 0, axis = 0;
    if (!BoxPickSplit(index, axis)) break;
    QColorBox& chosen = q.Boxes[index];
    QColorBox& added = q.Boxes[q.BoxCount++];
    added = chosen;
    if (axis == 0) {
      // Both halves must take the midpoint before BoxShrink runs on the chosen box, since that
      // recomputes it.
      chosen.MaxR = chosen.MR;
      added.MinR = chosen.MR + 1;
    } else if (axis == 1) {
      chosen.MaxG = chosen.MG;
      added.MinG = chosen.MG + 1;
    } else {
      chosen.MaxB = chosen.MB;
      added.MinB = chosen.MB + 1;
    }
    BoxShrink(chosen);
    BoxShrink(added);
  }
}

// Gives each box the average colour of its pixels, then overwrites its cells with the box number.
// The counts are gone afterwards.
void BoxPalette() {
  QQuantArea& q = *gArea;
  int32_t* cells = q.Cells;
  for (int32_t i = 0; i < q.BoxCount; ++i) {
    const QColorBox& box = q.Boxes[i];
    double sum = 0, sr = 0, sg = 0, sb = 0;
    for (int32_t cb = box.MinB; cb <= box.MaxB; ++cb)
      for (int32_t cg = box.MinG; cg <= box.MaxG; ++cg)
        for (int32_t cr = box.MinR; cr <= box.MaxR; ++cr) {
          const int32_t e = cells[CellAt(cr, cg, cb)];
          if (e == -1) continue;
          const double n = double(CellCount(e));
          sum += n;
          sr += n * cr;
          sg += n * cg;
          sb += n * cb;
        }
    uint8_t* entry = q.Palette + 3 * i;
    if (sum > 0) {
      // Four times the mean cell number brings it back to the 8-bit scale: a mean of 10.5 becomes
      // 42. The largest result is 252, so the index stays inside Levels.
      entry[2] = uint8_t(q.Levels[int32_t(4.0 * sr / sum)]);
      entry[1] = uint8_t(q.Levels[int32_t(4.0 * sg / sum)]);
      entry[0] = uint8_t(q.Levels[int32_t(4.0 * sb / sum)]);
    } else {
      entry[0] = entry[1] = entry[2] = 0;
    }
    // Boxes are disjoint, so marking this box's cells leaves the counts of
    // the boxes still to come intact.
    for (int32_t cb = box.MinB; cb <= box.MaxB; ++cb)
      for (int32_t cg = box.MinG; cg <= box.MaxG; ++cg)
        for (int32_t cr = box.MinR; cr <= box.MaxR; ++cr) cells[CellAt(cr, cg, cb)] = i;
  }
}

} // namespace

void QuantBuildPalette(int32_t count) {
  QQuantArea& q = *gArea;
  // Entries that get no colour stay white. They still count as candidates in later searches, which
  // cover all the requested entries.
  std::memset(q.Palette, 255, sizeof q.Palette);
  const int32_t n = ClampInt(256, 2, count);
  q.Requested = n;
  int32_t occupied = 0;
  for (int32_t i = 0; i < CubeCells; ++i)
    if (q.Cells[i] != -1) ++occupied;
  q.Occupied = occupied;
  // Turns the near-black values 1 to 3 into pure 0 and leaves the others alone.
  for (int32_t i = 0; i < 256; ++i) q.Levels[i] = i < 4 ? 0 : i;

  // With few enough cells each gets its own entry and no cutting is needed. The entry is the
  // cell's lower corner, so channels are multiples of 4 and pure white comes out as 252.
  if (occupied <= n) {
    int32_t next = 0;
    for (int32_t i = 0; i < CubeCells; ++i) {
      if (q.Cells[i] == -1) continue;
      uint8_t* entry = q.Palette + 3 * next;
      entry[2] = uint8_t(4 * (i & 63));
      entry[1] = uint8_t(4 * ((i >> 6) & 63));
      entry[0] = uint8_t(4 * (i >> 12));
      q.Cells[i] = next++;
    }
  } else {
    SplitBoxes(n);
    BoxPalette();
  }

  // The darkest entry goes first, so that index 0 is the picture's black.
  const int32_t d = NearestPaletteEntry(0, 0, 0, n, q.Palette);
  if (d != 0) {
    for (int32_t k = 0; k < 3; ++k) std::swap(q.Palette[k], q.Palette[3 * d + k]);
    // The cells must follow the exchange of the two entries, or pixels of both colours would be
    // swapped. Cells at -1 have no index yet and stay as they are.
    for (int32_t i = 0; i < CubeCells; ++i) {
      if (q.Cells[i] == 0)
        q.Cells[i] = d;
      else if (q.Cells[i] == d)
        q.Cells[i] = 0;
    }
  }
}

namespace {

// The palette index of a colour's cell; a cell without one gets the nearest
// entry, which is then kept for the next colour of that cell.
struct QLookup {
  int32_t* cells;
  const uint8_t* palette;
  int32_t count;
  inline int32_t operator()(int32_t r, int32_t g, int32_t b) const {
    int32_t& e = cells[CellIndex(r, g, b)];
    // A negative entry means no index only once the palette is built; before that the cells hold
    // counts. The first colour to reach the cell decides for all later ones in it, so the result
    // can depend on pixel order.
    if (e < 0) e = NearestPaletteEntry(r, g, b, count, palette);
    return e;
  }
};

inline int32_t Clamp255(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void MapNearest(const uint8_t* p, int32_t step, int64_t n, uint8_t* out, const QLookup& look) {
  for (int64_t i = 0; i < n; ++i, p += step) out[i] = uint8_t(look(p[2], p[1], p[0]));
}

// Moves each pixel along the line from its nearest palette colour through its own colour, by an
// amount taken from the matrix, and looks the result up again.
void MapOrdered(const uint8_t* p, int32_t step, int32_t width, int32_t height, uint8_t* out,
                const QLookup& look) {
  const uint8_t(&matrix)[128][128] = ThresholdMatrix();
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* row = matrix[j & 127];
    for (int32_t k = 0; k < width; ++k, p += step) {
      const int32_t v = look(p[2], p[1], p[0]) & 255;
      const uint8_t* e = look.palette + 3 * v;
      // Ranges from 0 to 510, where 255 gives the pixel's own value and more overshoots it. For a
      // palette value of 100 and a pixel of 110, a matrix value of 0 gives 100 and 251 gives 100 +
      // 10 * 502 / 255 = 119.
      const int32_t t = 2 * row[k & 127];
      const int32_t b = Clamp255(e[0] + (int32_t(p[0]) - e[0]) * t / 255);
      const int32_t g = Clamp255(e[1] + (int32_t(p[1]) - e[1]) * t / 255);
      // The overshoot can leave 0..255, and the lookup needs 8-bit channels.
      const int32_t r = Clamp255(e[2] + (int32_t(p[2]) - e[2]) * t / 255);
      *out++ = uint8_t(look(r, g, b));
    }
  }
}

// Floyd-Steinberg diffusion: the error goes 7/16 right, 3/16 below left, 5/16 below and 1/16 below
// right, damped by DiffusionTable. The shares are written into the pixels at p, so the caller's
// buffer is changed.
void MapDiffused(uint8_t* p, int32_t step, int32_t width, int32_t height, uint8_t* out,
                 const QLookup& look) {
  const DiffusionTable t7(7), t3(3), t5(5), t1(1);
  const int64_t rowBytes = int64_t(width) * step;
  for (int32_t j = 0; j < height; ++j) {
    const bool lastRow = j == height - 1;
    for (int32_t k = 0; k < width; ++k, p += step) {
      const int32_t v = look(p[2], p[1], p[0]) & 255;
      *out++ = uint8_t(v);
      // The first pixel of each even row keeps its error to itself.
      if (k == 0 && (j & 1) == 0) continue;
      const uint8_t* e = look.palette + 3 * v;
      const bool lastCol = k == width - 1;
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t err = int32_t(p[c]) - e[c];
        // Sums are clamped to a byte, so whatever exceeds 0..255 is lost. The column and row tests
        // keep the writes from spilling into the next row or past the buffer.
        if (!lastCol) p[step + c] = uint8_t(Clamp255(p[step + c] + t7(err)));
        if (!lastRow) {
          uint8_t* below = p + rowBytes + c;
          if (k > 0) below[-step] = uint8_t(Clamp255(below[-step] + t3(err)));
          below[0] = uint8_t(Clamp255(below[0] + t5(err)));
          if (!lastCol) below[step] = uint8_t(Clamp255(below[step] + t1(err)));
        }
      }
    }
  }
}

} // namespace

// Writes the 8-bit result through the indices left by QuantBuildPalette. With mode 2 a 24 or
// 32-bit source is altered, because the diffusion works in its pixels; a 15 or 16-bit source is
// widened into a copy first and stays intact.
void QuantMapPixels(QRaster& src, QRaster& dst, int32_t mode) {
  QQuantArea& q = *gArea;
  // Pictures under 4 pixels in either direction are mapped without dithering.
  if (src.Width < 4 || src.Height < 4) mode = 0;
  RasterAlloc(dst, src.Width, src.Height, 8);
  std::memcpy(dst.Palette, q.Palette, sizeof dst.Palette);
  const QLookup look{q.Cells, q.Palette, q.Requested};
  const int32_t width = src.Width, height = src.Height;
  const int64_t n = int64_t(width) * height;

  if (src.BitsPerPixel == 8) {
    // An 8-bit source needs only one lookup per palette entry, and the mode has no effect on it.
    uint8_t remap[256];
    for (int32_t i = 0; i < 256; ++i) {
      const uint8_t* c = src.Palette + 3 * i;
      remap[i] = uint8_t(look(c[2], c[1], c[0]));
    }
    for (int64_t i = 0; i < n; ++i) dst.Pixels[i] = remap[src.Pixels[i]];
    return;
  }

  QRaster wide; // 24-bit copy of a 15 or 16-bit source
  uint8_t* pixels = src.Pixels;
  int32_t step = 0;
  if (src.BitsPerPixel == 24 || src.BitsPerPixel == 32) {
    step = src.BitsPerPixel / 8;
  } else if (src.BitsPerPixel == 15 || src.BitsPerPixel == 16) {
    RasterAlloc(wide, width, height, 24);
    const bool six = src.BitsPerPixel == 16;
    for (int64_t i = 0; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, src.Pixels + 2 * i, 2);
      v &= 0xFFFF;
      uint8_t* o = wide.Pixels + 3 * i;
      o[0] = uint8_t((v & 31) << 3);
      if (six) {
        o[1] = uint8_t(((v >> 5) & 63) << 2);
        o[2] = uint8_t(((v >> 11) & 31) << 3);
      } else {
        o[1] = uint8_t(((v >> 5) & 31) << 3);
        o[2] = uint8_t(((v >> 10) & 31) << 3);
      }
    }
    pixels = wide.Pixels;
    step = 3;
  } else {
    return; // an unsupported depth leaves the pixels unwritten
  }

  switch (mode) {
  case 1:
    MapOrdered(pixels, step, width, height, dst.Pixels, look);
    break;
  case 2:
    MapDiffused(pixels, step, width, height, dst.Pixels, look);
    break;
  default:
    MapNearest(pixels, step, n, dst.Pixels, look);
    break;
  }
  RasterFree(wide);
}

// Clearing the pointer makes the next QuantReset allocate a fresh area.
void QuantRelease() {
  MemFree(gArea);
  gArea = nullptr;
}

void PaletteOptimize(QRaster& src, QRaster& dst, int32_t mode) {
  // Outside the try blocks, so a failure here reaches the caller, as no later step could work
  // without the area.
  QuantReset();
  // A failing step ends only itself and is noted in the trace log; the
  // following steps still run, and the release always does.
  try {
    QuantHistogram(src);
  } catch (...) {
    TraceException();
  }
  try {
    QuantBuildPalette(256);
  } catch (...) {
    TraceException();
  }
  try {
    QuantMapPixels(src, dst, mode);
  } catch (...) {
    TraceException();
  }
  QuantRelease();
}

} // namespace lumivale
