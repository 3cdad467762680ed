/*
 * Draws DIBs and copies pixels between device contexts. The drawing calls turn their arguments
 * into a QDibDraw, whose rows are counted from the top; DrawDib checks it with SetupReader, then
 * passes a window's draw to the surface service or renders into the bitmap selected in a memory
 * context. DibRender and DibRenderChanges render the same kind of request into 32-bit pixel
 * memory, the second storing just the pixels of a change list. Contexts, palettes and bitmaps made
 * here are heap objects the caller frees with the matching call, and a context merely points to
 * the palette and bitmap selected into it.
 */
#include "platform/draw.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/surface.h"
#include "platform/windowing.h"

namespace lumivale {

// --- header helpers --------------------------------------------------------

void DibSetRgb(QDibHeader& header, int32_t i, uint8_t red, uint8_t green, uint8_t blue) {
  if (i < 0 || i >= 256) return;
  uint8_t* e = header.Colors + 4 * i;
  e[0] = blue;
  e[1] = green;
  e[2] = red;
  e[3] = 0;
}

// Masks share the Colors area with the colour table: SetupReader takes slots 0, 1 and 2 as the
// red, green and blue masks of a BI_BITFIELDS header.
void DibSetMask(QDibHeader& header, int32_t i, uint32_t mask) {
  if (i < 0 || i >= 256) return;
  std::memcpy(header.Colors + 4 * i, &mask, 4);
}

uint32_t DibMask(const QDibHeader& header, int32_t i) {
  uint32_t m = 0;
  // An index out of range gives 0, which SetupReader refuses as a mask.
  if (i >= 0 && i < 256) std::memcpy(&m, header.Colors + 4 * i, 4);
  return m;
}

// For DIB_PAL_COLORS the Colors area holds 16-bit palette indices instead of 4-byte colours, so
// entry 5 lies at byte 10 and not at byte 20.
void DibSetPalIndex(QDibHeader& header, int32_t i, uint16_t index) {
  if (i < 0 || i >= 256) return;
  std::memcpy(header.Colors + 2 * i, &index, 2);
}

uint16_t DibPalIndex(const QDibHeader& header, int32_t i) {
  uint16_t v = 0;
  if (i >= 0 && i < 256) std::memcpy(&v, header.Colors + 2 * i, 2);
  return v;
}

uint32_t DibStride(int32_t width, int32_t bits) {
  uint64_t bytes = 0;
  if (width < 0) width = -width;
  // The stride is the size of a picture one row high. A size that is refused gives 0, and
  // SetupReader takes a stride of 0 as unreadable.
  if (!CheckedBitmapSize(width, 1, bits, bytes)) return 0;
  return uint32_t(bytes);
}

// --- palettes --------------------------------------------------------------

struct QPaletteObject {
  QLogPalette Entries;
};

QPalette CreatePalette(const QLogPalette* block) {
  // A null result is still a usable palette: PaletteEntries answers it with the default one.
  if (!block || block->palNumEntries == 0) return nullptr;
  QPalette p = new QPaletteObject;
  p->Entries = *block;
  // Keeps the count within the 256 entries that the readers here index.
  if (p->Entries.palNumEntries > 256) p->Entries.palNumEntries = 256;
  return p;
}

void DeletePalette(QPalette palette) {
  delete palette;
}

const QLogPalette& PaletteEntries(QPalette palette) {
  return palette ? palette->Entries : DefaultPalette();
}

// --- reading a DIB ---------------------------------------------------------

namespace {

struct Channel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
};

// Splits a colour mask into the shift and the largest value of its channel: 0x7C00 gives Shift 10
// and Max 31. A zero mask returns early, since the loop looking for its lowest set bit would not
// end.
Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.Mask = mask;
  if (!mask) return c;
  while (!((mask >> c.Shift) & 1)) ++c.Shift;
  c.Max = mask >> c.Shift;
  return c;
}

uint8_t Scale(const Channel& c, uint32_t v) {
  if (!c.Max) return 0;
  // Stretches a channel to 0..255, with half of Max added to round to the nearest value. In a
  // 5-bit channel, 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255.
  return uint8_t((((v & c.Mask) >> c.Shift) * 255 + c.Max / 2) / c.Max);
}

// Everything needed to read colours out of a DIB.
struct DibReader {
  // Borrowed from the caller: the pixels must stay in place as long as the reader is used.
  const uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  bool TopDown = false;
  int32_t BitCount = 0;
  uint32_t Stride = 0;
  // True for BI_BITFIELDS, where the channels come from the header's masks.
  bool Fields = false;
  Channel R, G, B;
  // Colours as 0x00RRGGBB, filled in for depths of up to 8 bits. They are resolved once in
  // SetupReader, so At needs neither the header nor the palette.
  uint32_t Table[256] = {};

  const uint8_t* Row(int32_t y) const { // y counted from the top
    // A bottom-up DIB stores its last row first: with a height of 4, row 0 from the top is stored
    // row 3.
    size_t r = TopDown ? size_t(y) : size_t(Height - 1 - y);
    return Bits + r * Stride;
  }

  // Returns a pixel as 0x00RRGGBB. The coordinates are not checked, so each caller must keep them
  // inside Width and Height.
  uint32_t At(int32_t x, int32_t y) const {
    const uint8_t* row = Row(y);
    switch (BitCount) {
    case 1:
      // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1, shifted
      // right by 5.
      return Table[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4:
      // Two pixels share a byte, the even column in the high half.
      return Table[(x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4];
    case 8:
      return Table[row[x]];
    case 16: {
      uint32_t w = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
      return (uint32_t(Scale(R, w)) << 16) | (uint32_t(Scale(G, w)) << 8) | Scale(B, w);
    }
    case 24: {
      const uint8_t* p = row + 3 * x;
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case 32: {
      const uint8_t* p = row + 4 * x;
      if (!Fields) return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      uint32_t w;
      std::memcpy(&w, p, 4);
      return (uint32_t(Scale(R, w)) << 16) | (uint32_t(Scale(G, w)) << 8) | Scale(B, w);
    }
    default:
      return 0;
    }
  }
};

// Reads Bits as Header describes them, rows RowBytes apart (0: DIB rows,
// padded to 4 bytes). False when the header, the usage or the row length
// cannot be read.
bool SetupReader(const QDibHeader* h, const void* bits, uint32_t usage, QPalette palette,
                 uint32_t rowBytes, DibReader& rd) {
  // INT32_MIN is refused because its height could not be negated below. The sign of biHeight gives
  // the row order and is removed from rd.Height.
  if (!h || !bits || h->biSize < 40 || h->biPlanes != 1 || h->biWidth <= 0 || h->biHeight == 0 ||
      h->biHeight == INT32_MIN)
    return false;
  int32_t bc = h->biBitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) return false;
  if (h->biCompression != BI_RGB && !(h->biCompression == BI_BITFIELDS && (bc == 16 || bc == 32)))
    return false;
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
  rd.Bits = static_cast<const uint8_t*>(bits);
  rd.Width = h->biWidth;
  rd.TopDown = h->biHeight < 0;
  rd.Height = rd.TopDown ? -h->biHeight : h->biHeight;
  rd.BitCount = bc;
  rd.Stride = DibStride(rd.Width, bc);
  uint64_t total = 0;
  // The whole picture's size is checked here, before a row offset is worked out from it.
  if (rd.Stride == 0 || !CheckedBitmapSize(rd.Width, rd.Height, bc, total)) return false;
  if (rowBytes != 0) {
    // Rows laid out by their owner: each at least one row of pixels long.
    if (rowBytes < (uint64_t(rd.Width) * uint64_t(bc) + 7) / 8 ||
        uint64_t(rowBytes) * uint64_t(rd.Height) > uint64_t(INT32_MAX))
      return false;
    // The owner's row length replaces the padded one. A 24-bit row of 5 pixels may thus take 15
    // bytes, where a DIB row takes 16.
    rd.Stride = rowBytes;
  }
  if (bc == 16 || bc == 32) {
    if (h->biCompression == BI_BITFIELDS) {
      rd.Fields = true;
      rd.R = MakeChannel(DibMask(*h, 0));
      rd.G = MakeChannel(DibMask(*h, 1));
      rd.B = MakeChannel(DibMask(*h, 2));
      // A channel without a mask could not be read, so all three are required.
      if (!rd.R.Mask || !rd.G.Mask || !rd.B.Mask) return false;
    } else if (bc == 16) {
      // A 16-bit DIB without masks holds 5 bits for each channel.
      rd.R = MakeChannel(0x7C00);
      rd.G = MakeChannel(0x03E0);
      rd.B = MakeChannel(0x001F);
    }
  }
  if (bc <= 8) {
    int32_t n = 1 << bc;
    // Looked up for either usage, but read only for DIB_PAL_COLORS; a null palette gives the
    // default entries.
    const QLogPalette& pal = PaletteEntries(palette);
    for (int32_t i = 0; i < n; ++i) {
      if (usage == DIB_RGB_COLORS) {
        const uint8_t* e = h->Colors + 4 * i;
        rd.Table[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
      } else {
        // The mask with 255 keeps an index from the header inside the 256 palette entries.
        const QPaletteEntry& e = pal.palPalEntry[DibPalIndex(*h, i) & 255];
        rd.Table[i] = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
      }
    }
  }
  return true;
}

// Renders into a target whose pixels can be read and written by callbacks.
template <class Put>
void RenderInto(const DibReader& rd, const QRect& source, const QRect& dest, int32_t clipW,
                int32_t clipH, Put put) {
  int32_t sw = RectWidth(source), sh = RectHeight(source);
  int32_t dw = RectWidth(dest), dh = RectHeight(dest);
  // Empty rectangles end here, which also keeps dw and dh from being zero as divisors below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  int32_t y0 = std::max(dest.Top, 0), y1 = std::min(dest.Bottom, clipH);
  int32_t x0 = std::max(dest.Left, 0), x1 = std::min(dest.Right, clipW);
  for (int32_t dy = y0; dy < y1; ++dy) {
    // Each destination row takes the source row at its share of the height, rounded down: 2 source
    // rows on 6 destination rows are read as 0, 0, 0, 1, 1, 1. The product is 64-bit because two
    // large sizes would overflow 32 bits.
    int64_t sy = source.Top + (int64_t(dy - dest.Top) * sh) / dh;
    if (sy < 0 || sy >= rd.Height) continue;
    for (int32_t dx = x0; dx < x1; ++dx) {
      int64_t sx = source.Left + (int64_t(dx - dest.Left) * sw) / dw;
      // Where the source rectangle reaches outside the DIB, the target keeps what it had.
      if (sx < 0 || sx >= rd.Width) continue;
      put(dx, dy, rd.At(int32_t(sx), int32_t(sy)));
    }
  }
}

// Draws a checked request into a bitmap surface.
int32_t DrawToBitmap(QBitmap& bitmap, const QDibDraw& draw, const DibReader& rd) {
  if (bitmap.Empty()) return 0;
  TPixelFormat f = bitmap.PixelFormat();
  const QLogPalette& pal = bitmap.Palette();
  RenderInto(rd, draw.Source, draw.Dest, bitmap.Width(), bitmap.Height(),
             [&](int32_t x, int32_t y, uint32_t c) {
               BitmapWritePixel(bitmap.ScanLine(y), x, f, pal, c);
             });
  // Counts the rows asked for, not those left after clipping, so a draw that falls wholly outside
  // the bitmap still reports success.
  return RectHeight(draw.Source);
}

// Draws a request on whatever surface the context holds. Only a window can
// make use of a change list; a bitmap is always drawn whole.
int32_t DrawDib(QDC dc, QDibDraw& draw, const QDrawChanges* changes) {
  if (!dc) return 0;
  // The context's palette is written into the request, so SetupReader and the surface service
  // resolve DIB_PAL_COLORS with the same one.
  draw.Palette = dc->Palette;
  DibReader rd;
  // Checked before the target is chosen, so the surface service is handed only requests whose
  // header could be read.
  if (!SetupReader(draw.Header, draw.Bits, draw.Usage, draw.Palette, draw.RowBytes, rd)) return 0;
  if (dc->Kind == QDcKind::Window) return SurfaceService().DrawToWindow(dc->Window, draw, changes);
  if (!dc->Target) return 0;
  return DrawToBitmap(*dc->Target, draw, rd);
}

// Describes a bitmap's pixels as a DIB (header and bits) for copying out of it.
bool BitmapAsDib(QBitmap& b, QDibHeader& h) {
  h = QDibHeader{};
  h.biSize = 40;
  h.biWidth = b.Width();
  // The sign carries the bitmap's row order, which lets its bits be read where they lie.
  h.biHeight = b.BottomUp() ? b.Height() : -b.Height();
  h.biPlanes = 1;
  h.biBitCount = uint16_t(PixelFormatBits(b.PixelFormat()));
  h.biCompression = BI_RGB;
  if (b.PixelFormat() == pf16bit) {
    // Without masks SetupReader would take 16 bits as 5-5-5, so the 6-bit green of this format has
    // to be spelled out.
    h.biCompression = BI_BITFIELDS;
    DibSetMask(h, 0, 0xF800);
    DibSetMask(h, 1, 0x07E0);
    DibSetMask(h, 2, 0x001F);
  }
  if (h.biBitCount == 0) return false;
  if (h.biBitCount <= 8) {
    const QLogPalette& p = b.Palette();
    // The entries are written as colours, which is why StretchBlt reads such a header with
    // DIB_RGB_COLORS.
    for (int i = 0; i < 256; ++i)
      DibSetRgb(h, i, p.palPalEntry[i].peRed, p.palPalEntry[i].peGreen, p.palPalEntry[i].peBlue);
  }
  return !b.Empty();
}

// Stores one blue, green, red, unused pixel (0x00RRGGBB) at Out, which need
// not be aligned.
inline void StorePixel(uint8_t* out, uint32_t colour) {
  std::memcpy(out, &colour, 4);
}

inline uint32_t Load24(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Converts N pixels of source row Sy, from column Sx on, into blue, green,
// red, unused pixels at Out: the one conversion of unscaled rows. Every
// frame of a show passes here, so the common depths are copied a word at a
// time without going through the general pixel reader.
void ConvertRow(const DibReader& rd, int32_t sy, int32_t sx, uint8_t* out, int32_t n) {
  // The caller has clipped the run: columns Sx to Sx + N must lie inside the row, as nothing is
  // checked here.
  const uint8_t* row = rd.Row(sy);
  int32_t i = 0;
  if (rd.BitCount == 24) {
    // Four pixels are three words: regrouped into four words.
    const uint8_t* src = row + 3 * size_t(sx);
    for (; i + 4 <= n; i += 4, src += 12, out += 16) {
      // On a little-endian host the words hold, from the low byte up, B0 G0 R0 B1, then G1 R1 B2
      // G2, then R2 B3 G3 R3. The second pixel therefore takes the top byte of a and the low half
      // of b. Exactly 12 bytes are read for four pixels, so the last group does not reach past the
      // row.
      uint32_t a, b, c;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + 4, 4);
      std::memcpy(&c, src + 8, 4);
      StorePixel(out, a & 0xFFFFFF);
      StorePixel(out + 4, (a >> 24) | ((b & 0xFFFF) << 8));
      StorePixel(out + 8, (b >> 16) | ((c & 0xFF) << 16));
      StorePixel(out + 12, c >> 8);
    }
    // The last one to three pixels are read byte by byte, as a whole word could reach past the end
    // of the row.
    for (; i < n; ++i, src += 3, out += 4) StorePixel(out, Load24(src));
  } else if (rd.BitCount == 32 && !rd.Fields) {
    const uint8_t* src = row + 4 * size_t(sx);
    for (; i < n; ++i, src += 4, out += 4) {
      uint32_t w;
      std::memcpy(&w, src, 4);
      // The fourth byte of the source has no meaning, so it is cleared, as it is for the other
      // depths.
      StorePixel(out, w & 0xFFFFFF);
    }
  } else {
    for (; i < n; ++i, out += 4) StorePixel(out, rd.At(sx + i, sy));
  }
}

// The destination rectangle of a draw clipped to the target and to where
// the source has pixels. Unscaled draws only: one source pixel per
// destination pixel.
QRect UnscaledArea(const DibReader& rd, const QDibDraw& draw, const QPixelTarget& target) {
  // The offset from a DIB column to its target column, which is also where column 0 lands. For
  // Dest.Left = -10 and Source.Left = 0 it is -10: the area starts at target column 0, and
  // RenderUnscaled reads from DIB column 0 - (-10) = 10. It is 64-bit, since the difference of two
  // 32-bit positions may not fit in 32.
  int64_t dx = int64_t(draw.Dest.Left) - draw.Source.Left;
  int64_t dy = int64_t(draw.Dest.Top) - draw.Source.Top;
  int64_t left = std::max<int64_t>({draw.Dest.Left, 0, dx});
  int64_t right = std::min<int64_t>({draw.Dest.Right, target.Width, dx + rd.Width});
  int64_t top = std::max<int64_t>({draw.Dest.Top, 0, dy});
  int64_t bottom = std::min<int64_t>({draw.Dest.Bottom, target.Height, dy + rd.Height});
  if (left >= right || top >= bottom) return QRect{};
  return QRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

// An unscaled draw: whole rows through the row converter.
void RenderUnscaled(const DibReader& rd, const QDibDraw& draw, QPixelTarget& target) {
  // The area is already clipped on both sides, so each row can be converted in one run without
  // tests per pixel.
  QRect area = UnscaledArea(rd, draw, target);
  int64_t dx = int64_t(draw.Dest.Left) - draw.Source.Left;
  int64_t dy = int64_t(draw.Dest.Top) - draw.Source.Top;
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    ConvertRow(rd, int32_t(y - dy), int32_t(area.Left - dx),
               target.Pixels + int64_t(y) * target.Stride + int64_t(area.Left) * 4,
               RectWidth(area));
}

// A stretched draw: the source column of each destination column is worked
// out once, then every destination pixel reads its source pixel.
void RenderScaled(const DibReader& rd, const QDibDraw& draw, QPixelTarget& target) {
  const QRect& source = draw.Source;
  const QRect& dest = draw.Dest;
  int32_t sw = RectWidth(source), sh = RectHeight(source);
  int32_t dw = RectWidth(dest), dh = RectHeight(dest);
  int32_t y0 = std::max(dest.Top, 0), y1 = std::min(dest.Bottom, target.Height);
  int32_t x0 = std::max(dest.Left, 0), x1 = std::min(dest.Right, target.Width);
  if (x0 >= x1 || y0 >= y1) return;
  std::vector<int32_t> xmap(size_t(x1 - x0));
  for (int32_t dx = x0; dx < x1; ++dx) {
    int64_t sx = source.Left + (int64_t(dx - dest.Left) * sw) / dw;
    // -1 marks a column outside the DIB, which the loop below steps over without drawing.
    xmap[size_t(dx - x0)] = sx < 0 || sx >= rd.Width ? -1 : int32_t(sx);
  }
  for (int32_t dy = y0; dy < y1; ++dy) {
    int64_t sy = source.Top + (int64_t(dy - dest.Top) * sh) / dh;
    if (sy < 0 || sy >= rd.Height) continue;
    uint8_t* out = target.Pixels + int64_t(dy) * target.Stride + int64_t(x0) * 4;
    // Out moves on for skipped columns too, so it stays in step with the index.
    for (size_t i = 0; i < xmap.size(); ++i, out += 4)
      if (xmap[i] >= 0) StorePixel(out, rd.At(xmap[i], int32_t(sy)));
  }
}

// Compares sizes only; the rectangles may lie at different places, and UnscaledArea handles the
// offset.
bool Unstretched(const QDibDraw& draw) {
  return RectWidth(draw.Source) == RectWidth(draw.Dest) &&
         RectHeight(draw.Source) == RectHeight(draw.Dest);
}

} // namespace

bool DibRender(const QDibDraw& draw, QPixelTarget& target) {
  DibReader rd;
  if (!target.Pixels) return false;
  if (!SetupReader(draw.Header, draw.Bits, draw.Usage, draw.Palette, draw.RowBytes, rd))
    return false;
  // Empty rectangles are a success with nothing to draw; false is kept for a missing target or a
  // DIB that cannot be read.
  if (RectWidth(draw.Source) <= 0 || RectHeight(draw.Source) <= 0 || RectWidth(draw.Dest) <= 0 ||
      RectHeight(draw.Dest) <= 0)
    return true;
  if (Unstretched(draw))
    RenderUnscaled(rd, draw, target);
  else
    RenderScaled(rd, draw, target);
  return true;
}

// Copies the sizes out of the header instead of keeping its address: SetDIBitsToDevice passes a
// header that is gone once the call returns. The draw must have a header, as it is read untested.
QLastDraw LastDrawOf(const QDibDraw& draw) {
  const QDibHeader& h = *draw.Header;
  QLastDraw last{draw.Bits, draw.Source, draw.Dest, h.biWidth, h.biHeight, h.biBitCount};
  last.RowBytes = draw.RowBytes;
  return last;
}

bool ContinuesLastDraw(const QDibDraw& draw, const QDrawChanges* changes, const QLastDraw& last) {
  // Tells whether drawing the changed pixels alone is enough, because the target already shows
  // this same draw. The tests for 24 bits, BI_RGB and equal sizes are what DibRenderChanges relies
  // on. A record without bits does not match, and the header is not read unless a change list was
  // given.
  return changes && last.Bits && last == LastDrawOf(draw) && draw.Header->biBitCount == 24 &&
         draw.Header->biCompression == BI_RGB && Unstretched(draw);
}

namespace {

// True when a pixel index addresses the DIB and the target alike: the whole
// picture drawn at the target's corner, both without row padding or
// flipping, as every frame of a full-screen show is drawn.
bool IndicesAddressBoth(const DibReader& rd, const QDibDraw& draw, const QPixelTarget& target) {
  // For a picture 640 wide, pixel p lies at byte p * 3 of rows 1920 bytes long and at byte p * 4
  // of the target. Padding on either side would shift each row after the first. More rows in the
  // target do no harm, as they follow the picture.
  return rd.TopDown && rd.Stride == uint32_t(rd.Width) * 3u &&
         draw.Source == Bounds(0, 0, rd.Width, rd.Height) && draw.Dest == draw.Source &&
         target.Width == rd.Width && target.Stride == int64_t(rd.Width) * 4 &&
         target.Height >= rd.Height;
}

// The change list of such a draw: index for index, in any order.
QRect RenderChangedIndices(const DibReader& rd, const QDrawChanges& changes, QPixelTarget& target) {
  const uint64_t total = uint64_t(rd.Width) * uint64_t(rd.Height);
  // Starts as an empty range, first above last, so that it still reads as empty when no index was
  // stored.
  uint64_t first = total, last = 0;
  for (int32_t r = 0; r < changes.Runs && r < 4; ++r) {
    const uint32_t* list = changes.Pixels[r];
    for (int64_t i = 0; list && i < changes.Counts[r]; ++i) {
      uint64_t p = list[i];
      // An index past the picture would address memory outside both buffers, so it is skipped.
      if (p >= total) continue;
      StorePixel(target.Pixels + p * 4, Load24(rd.Bits + p * 3));
      first = std::min(first, p);
      last = std::max(last, p);
    }
  }
  if (first > last) return QRect{};
  // Covers whole rows from the first to the last change: at width 640, indices 1300 and 5000 lie
  // in rows 2 and 7 and give rows 2 to 8, the bottom not included.
  return QRect{0, int32_t(first / uint64_t(rd.Width)), rd.Width,
               int32_t(last / uint64_t(rd.Width)) + 1};
}

// The change list of any other unscaled draw: each index is placed by the
// row it lies in, which may be padded, bottom-up or moved on the target.
QRect RenderChangedRows(const DibReader& rd, const QDibDraw& draw, const QDrawChanges& changes,
                        QPixelTarget& target) {
  // The source pixels that land in the target: Span columns from X0 and
  // rows Y0..Y1 of the DIB, moved by (DX, DY) onto the target.
  QRect area = UnscaledArea(rd, draw, target);
  if (RectWidth(area) <= 0) return QRect{};
  const int64_t dx = int64_t(draw.Dest.Left) - draw.Source.Left;
  const int64_t dy = int64_t(draw.Dest.Top) - draw.Source.Top;
  const uint32_t x0 = uint32_t(area.Left - dx), span = uint32_t(RectWidth(area));
  const int64_t y0 = area.Top - dy, y1 = area.Bottom - dy;
  // Top and bottom start as an empty range of DIB rows. Row starts at -1, which no y equals, so
  // the first pixel always sets up its row.
  int64_t top = y1, bottom = y0, row = -1;
  const uint8_t* src = nullptr;
  uint8_t* out = nullptr;
  auto store = [&](uint32_t x, uint32_t y) {
    // The row's pointers are worked out again only when the row changes, which spares the work for
    // neighbouring pixels in a list.
    if (y != row) {
      row = y;
      bool inside = row >= y0 && row < y1;
      src = inside ? rd.Row(int32_t(row)) : nullptr;
      out = inside ? target.Pixels + (row + dy) * target.Stride : nullptr;
    }
    // One unsigned comparison tests both sides: with x0 = 10, column 9 gives 4294967295, which is
    // beyond any span. A null src means the whole row is clipped away.
    if (!src || x - x0 >= span) return;
    StorePixel(out + (int64_t(x) + dx) * 4, Load24(src + size_t(x) * 3));
    top = std::min(top, row);
    bottom = std::max(bottom, row + 1);
  };
  ForEachChangedPixel(changes, uint32_t(rd.Width), uint32_t(rd.Height), store);
  if (top >= bottom) return QRect{};
  // The rows are moved back onto the target; the columns are the whole clipped width, not just
  // those that changed.
  return QRect{area.Left, int32_t(top + dy), area.Right, int32_t(bottom + dy)};
}

} // namespace

QRect DibRenderChanges(const QDibDraw& draw, const QDrawChanges& changes, QPixelTarget& target) {
  DibReader rd;
  bool readable = SetupReader(draw.Header, draw.Bits, draw.Usage, draw.Palette, draw.RowBytes, rd);
  // The caller must have made sure of this, as ContinuesLastDraw does: both paths below read three
  // bytes for each pixel and do no scaling.
  assert(readable && rd.BitCount == 24 && Unstretched(draw));
  if (!readable || !target.Pixels) return QRect{};
  if (IndicesAddressBoth(rd, draw, target)) return RenderChangedIndices(rd, changes, target);
  return RenderChangedRows(rd, draw, changes, target);
}

// --- device contexts -------------------------------------------------------

QDC GetDC(QWindowId window) {
  QWindowService& h = WindowService();
  // Only the desktop or a living window gets a context, so callers must be ready for null.
  if (window != h.GetDesktopWindow() && !h.IsWindow(window)) return nullptr;
  if (window == 0) return nullptr;
  QDC dc = new QDeviceContext;
  dc->Kind = QDcKind::Window;
  dc->Window = window;
  return dc;
}

void ReleaseDC(QWindowId, QDC dc) {
  delete dc;
}

QDC BeginPaint(QWindowId window) {
  QDC dc = GetDC(window);
  if (!dc) return nullptr;
  dc->Painting = true;
  // Beginning to paint is what marks the window as painted.
  WindowService().ValidateWindow(window);
  return dc;
}

void EndPaint(QWindowId, QDC dc) {
  delete dc;
}

QDC CreateCompatibleDC(QDC) {
  QDC dc = new QDeviceContext;
  dc->Kind = QDcKind::Memory;
  return dc;
}

void DeleteDC(QDC dc) {
  delete dc;
}

QBitmap* CreateDIBSection(QDC dc, const QDibHeader* header, uint32_t usage, void** bits) {
  if (bits) *bits = nullptr;
  DibReader rd;
  // SetupReader wants a bits pointer but reads nothing through it, so these bytes stand in while
  // the header alone is checked.
  static const uint8_t probe[4] = {};
  if (!SetupReader(header, probe, usage, dc ? dc->Palette : nullptr, 0, rd)) return nullptr;
  TPixelFormat f;
  switch (rd.BitCount) {
  case 1:
    f = pf1bit;
    break;
  case 4:
    f = pf4bit;
    break;
  case 8:
    f = pf8bit;
    break;
  case 16:
    // Only masks that match a pixel format of QBitmap are taken; others give null rather than a
    // bitmap with the wrong colours.
    if (!rd.Fields)
      f = pf15bit;
    else if (rd.R.Mask == 0xF800 && rd.G.Mask == 0x07E0 && rd.B.Mask == 0x001F)
      f = pf16bit;
    else if (rd.R.Mask == 0x7C00 && rd.G.Mask == 0x03E0 && rd.B.Mask == 0x001F)
      f = pf15bit;
    else
      return nullptr;
    break;
  case 24:
    f = pf24bit;
    break;
  default:
    if (rd.Fields && !(rd.R.Mask == 0xFF0000 && rd.G.Mask == 0xFF00 && rd.B.Mask == 0xFF))
      return nullptr;
    f = pf32bit;
  }
  QBitmap* b = new QBitmap;
  try {
    b->MakeSection(rd.Width, rd.Height, f, !rd.TopDown);
  } catch (const EPlatform&) {
    delete b;
    return nullptr;
  }
  if (rd.BitCount <= 8) {
    QLogPalette p;
    // The bitmap gets the colours already resolved in Table, so a DIB_PAL_COLORS header no longer
    // depends on the context's palette. A depth of 4 bits gives 16 entries.
    p.palNumEntries = uint16_t(1 << rd.BitCount);
    for (int i = 0; i < p.palNumEntries; ++i)
      p.palPalEntry[i] = QPaletteEntry{uint8_t(rd.Table[i] >> 16), uint8_t(rd.Table[i] >> 8),
                                       uint8_t(rd.Table[i]), 0};
    b->SetPalette(p);
  }
  if (bits) *bits = b->Bits();
  return b;
}

QBitmap* SelectObject(QDC dc, QBitmap* bitmap) {
  if (!dc || dc->Kind != QDcKind::Memory) return nullptr;
  QBitmap* old = dc->Target;
  // The context does not own the bitmap: the caller keeps it alive while it is selected and frees
  // it itself. Null is also the result when nothing was selected before.
  dc->Target = bitmap;
  return old;
}

void DeleteObject(QBitmap* bitmap) {
  delete bitmap;
}

int32_t GetDeviceCaps(QDC dc, int32_t index) {
  if (!dc) return 0;
  bool window = dc->Kind == QDcKind::Window;
  bool palette = window && SurfaceService().IsPaletteDisplay();
  switch (index) {
  case RASTERCAPS:
    return palette ? RC_PALETTE : 0;
  case BITSPIXEL:
    // A window counts as 32-bit unless the display uses a palette. A memory context takes the
    // depth of its bitmap, or 1 while it has none.
    if (window) return palette ? 8 : 32;
    return dc->Target ? PixelFormatBits(dc->Target->PixelFormat()) : 1;
  default:
    return 0;
  }
}

QPalette SelectPalette(QDC dc, QPalette palette, bool) {
  if (!dc) return nullptr;
  QPalette old = dc->Palette;
  // Only the pointer is kept, so a palette has to outlive its selection. Later draws use it for
  // DIB_PAL_COLORS, and RealizePalette passes it to the display.
  dc->Palette = palette;
  return old;
}

uint32_t RealizePalette(QDC dc) {
  // Realizing has a meaning only for a window on a palette display; in other cases 0 entries are
  // reported as changed.
  if (!dc || dc->Kind != QDcKind::Window || !dc->Palette) return 0;
  if (!SurfaceService().IsPaletteDisplay()) return 0;
  return SurfaceService().RealizeWindowPalette(dc->Window, dc->Palette->Entries);
}

uint32_t SetSystemPaletteUse(QDC dc, uint32_t use) {
  if (!dc) return 0;
  uint32_t old = dc->SystemPaletteUse;
  dc->SystemPaletteUse = use;
  return old;
}

uint32_t GetSystemPaletteEntries(QDC dc, uint32_t start, uint32_t count, QPaletteEntry* entries) {
  if (!dc || !entries) return 0;
  QPaletteEntry all[256];
  uint32_t n = SurfaceService().SystemPalette(all);
  // Tested first because n - start is unsigned and would wrap. With 256 entries, start 250 and
  // count 20 yield 6.
  if (start >= n) return 0;
  uint32_t k = std::min(count, n - start);
  for (uint32_t i = 0; i < k; ++i) entries[i] = all[start + i];
  return k;
}

// --- drawing ---------------------------------------------------------------

int32_t StretchDIBits(QDC dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const QDibHeader* header, uint32_t usage, uint32_t) {
  if (!header || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  int32_t h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // The source corner is measured from the bottom edge; rows are counted
  // from the top below.
  int64_t top = int64_t(h) - ySrc - srcHeight;
  // For a height of 100, ySrc 10 and srcHeight 30, top is 60. A top outside the DIB is allowed, as
  // the renderers skip rows it does not have; only one that does not fit the rectangle is refused.
  if (top < INT32_MIN || top > INT32_MAX) return 0;
  QDibDraw d;
  d.Header = header;
  d.Bits = bits;
  d.Usage = usage;
  d.Source = Bounds(xSrc, int32_t(top), srcWidth, srcHeight);
  d.Dest = Bounds(xDest, yDest, destWidth, destHeight);
  return DrawDib(dc, d, nullptr) ? srcHeight : 0;
}

int32_t SetDIBitsToDevice(QDC dc, int32_t xDest, int32_t yDest, uint32_t width, uint32_t height,
                          int32_t xSrc, int32_t ySrc, uint32_t startScan, uint32_t scanLines,
                          const void* bits, const QDibHeader* header, uint32_t usage,
                          const QDrawChanges* changes, uint32_t rowBytes) {
  if (!header || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
      scanLines == 0)
    return 0;
  int32_t h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // Only a band of rows may be present: StartScan .. StartScan + ScanLines
  // counted from the bottom. The band is described as a DIB of its own.
  if (startScan >= uint32_t(h)) return 0;
  // Cut to the rows the picture has above startScan, whatever the caller claims to pass.
  uint32_t lines = std::min<uint32_t>(scanLines, uint32_t(h) - startScan);
  // A copy, because the caller's header still describes the whole picture; its sign, and so its
  // row order, is kept.
  QDibHeader band = *header;
  band.biHeight = header->biHeight < 0 ? -int32_t(lines) : int32_t(lines);
  // Source rows from the bottom: ySrc .. ySrc + height; within the band they
  // start at ySrc - startScan from its bottom.
  int64_t bandBottom = int64_t(ySrc) - startScan;
  int64_t top = int64_t(lines) - bandBottom - int64_t(height);
  // For a height of 100 drawn whole, with startScan 30 and 20 lines, bandBottom is -30 and top is
  // 20 + 30 - 100 = -50. The band's rows 0 to 19 then land on destination rows 50 to 69, and the
  // rows outside the band are skipped.
  if (top < INT32_MIN || top > INT32_MAX) return 0;
  QDibDraw d;
  d.Header = &band;
  d.Bits = bits;
  d.Usage = usage;
  d.RowBytes = rowBytes;
  d.Source = Bounds(xSrc, int32_t(top), int32_t(width), int32_t(height));
  d.Dest = Bounds(xDest, yDest, int32_t(width), int32_t(height));
  // Reports the rows of the band, not the height asked for.
  return DrawDib(dc, d, changes) ? int32_t(lines) : 0;
}

bool StretchBlt(QDC dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                QDC source, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                uint32_t) {
  if (!dest || !source || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
    return false;
  QDibDraw d;
  QDibHeader h;
  std::vector<uint8_t> pixels;
  if (source->Kind == QDcKind::Window) {
    // What the screen shows, read into a top-down 32-bit DIB of the rectangle.
    uint64_t bytes = 0;
    if (!CheckedBitmapSize(srcWidth, srcHeight, 32, bytes)) return false;
    pixels.assign(size_t(bytes), 0);
    QPixelTarget t{pixels.data(), srcWidth, srcHeight, srcWidth * 4};
    if (!SurfaceService().ReadWindowPixels(source->Window, Bounds(xSrc, ySrc, srcWidth, srcHeight),
                                           t))
      return false;
    h.biSize = 40;
    h.biWidth = srcWidth;
    h.biHeight = -srcHeight;
    h.biPlanes = 1;
    h.biBitCount = 32;
    d.Bits = pixels.data();
    // The buffer holds just the rectangle that was read, so the source starts at its corner and
    // not at xSrc, ySrc.
    d.Source = Bounds(0, 0, srcWidth, srcHeight);
  } else {
    if (!source->Target || !BitmapAsDib(*source->Target, h)) return false;
    d.Bits = source->Target->Bits();
    d.Source = Bounds(xSrc, ySrc, srcWidth, srcHeight);
  }
  d.Header = &h;
  d.Usage = DIB_RGB_COLORS;
  d.Dest = Bounds(xDest, yDest, destWidth, destHeight);
  // The source's colours are already resolved; the destination's palette
  // must not reinterpret them.
  QPalette keep = dest->Palette;
  dest->Palette = nullptr;
  int32_t n = DrawDib(dest, d, nullptr);
  // Put back whether or not the draw succeeded, so the selection made by the caller stays in
  // force.
  dest->Palette = keep;
  return n > 0;
}

bool BitBlt(QDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height, QDC source,
            int32_t xSrc, int32_t ySrc, uint32_t rop) {
  return StretchBlt(dest, xDest, yDest, width, height, source, xSrc, ySrc, width, height, rop);
}

void StretchDraw(QDC dc, const QRect& rect, QBitmap& bitmap) {
  // An empty bitmap or rectangle is left out before the bitmap's canvas is asked for.
  if (bitmap.Empty() || RectWidth(rect) <= 0 || RectHeight(rect) <= 0) return;
  StretchBlt(dc, rect.Left, rect.Top, RectWidth(rect), RectHeight(rect), bitmap.Canvas(), 0, 0,
             bitmap.Width(), bitmap.Height(), SRCCOPY);
}

} // namespace lumivale
