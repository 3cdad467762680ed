// Drawing rows of pixels onto surfaces. A surface is reached through a
// device context (QDC): the client area of a window (GetDC, BeginPaint), the
// canvas of a QBitmap, or a memory context holding a DIB section. The calls
// and records mirror the device-independent bitmap protocol the raster output
// was designed against, so the raster library can pass the same header block,
// source rectangle and usage flag on every backend. One addition: an
// unscaled draw may also hand over rows that are not padded to 4 bytes (a
// raster's own rows), which saves a padded copy of every frame where the
// backend renders the rows itself.
//
// Drawing into bitmaps and memory contexts is plain memory work done here for
// all backends; drawing into a window goes to the backend (QSurfaceService::DrawToWindow).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace lumivale {

class QBitmap;

// --- the bitmap header -----------------------------------------------------

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0; // colour entries are RGB quads (or masks)
constexpr uint32_t DIB_PAL_COLORS = 1; // colour entries are 16-bit palette indices
constexpr uint32_t SRCCOPY = 0x00CC0020u;

// The 40-byte bitmap info header followed by room for 256 colour entries of
// four bytes: 1064 bytes in all, so that a caller may also build it inside a
// block of its own. A negative biHeight means the rows run top-down.
struct QDibHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
  // RGB quads (blue, green, red, 0), three bit-field masks (red, green,
  // blue) or 256 two-byte palette indices, depending on the header and usage.
  uint8_t Colors[1024] = {};
};
static_assert(sizeof(QDibHeader) == 1064, "the header block is 40 + 1024 bytes");

// Colour entry I as an RGB quad.
void DibSetRgb(QDibHeader& header, int32_t i, uint8_t red, uint8_t green, uint8_t blue);
// Colour entry I as a bit-field mask (entries 0, 1, 2 = red, green, blue).
void DibSetMask(QDibHeader& header, int32_t i, uint32_t mask);
uint32_t DibMask(const QDibHeader& header, int32_t i);
// Palette index I of a DIB_PAL_COLORS table (two bytes per entry).
void DibSetPalIndex(QDibHeader& header, int32_t i, uint16_t index);
uint16_t DibPalIndex(const QDibHeader& header, int32_t i);

// Bytes of one DIB row: Width pixels of Bits bits, padded to 4 bytes.
// Returns 0 when the width or depth is out of range or the row overflows.
uint32_t DibStride(int32_t width, int32_t bits);

// --- palettes --------------------------------------------------------------

constexpr uint8_t PC_NOCOLLAPSE = 4;
constexpr uint32_t SYSPAL_STATIC = 1;
constexpr uint32_t SYSPAL_NOSTATIC = 2;

struct QPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  bool operator==(const QPaletteEntry&) const = default;
};

// A logical palette block: 4 + 256 × 4 = 1028 bytes.
struct QLogPalette {
  uint16_t palVersion = 0x300;
  uint16_t palNumEntries = 0;
  QPaletteEntry palPalEntry[256] = {};
};
static_assert(sizeof(QLogPalette) == 1028, "the palette block is 4 + 1024 bytes");

struct QPaletteObject;
using QPalette = QPaletteObject*;

// Creates a palette object from the first palNumEntries entries of the
// block; nullptr when the block is absent or holds no entry.
QPalette CreatePalette(const QLogPalette* block);
// Frees a palette made by CreatePalette; nullptr is ignored.
void DeletePalette(QPalette palette);
// The entries of a palette object (count in palNumEntries).
const QLogPalette& PaletteEntries(QPalette palette);

// --- device contexts -------------------------------------------------------

enum class QDcKind : uint8_t { Window, Bitmap, Memory };

// Which pixels of a picture changed since the previous draw of the same
// buffer into the same window at the same place: a backend that keeps its
// own copy of the window's pixels then converts only these. Pixel indices
// count row by row from the top-left pixel of the DIB drawn (row × biWidth +
// column). Each run lists its indices in increasing order, so that a backend
// can follow them row by row instead of dividing every index by the width;
// any order is drawn correctly, only more slowly.
struct QDrawChanges {
  int32_t Runs = 0;
  const uint32_t* Pixels[4] = {};
  int64_t Counts[4] = {};
};

// Calls Visit(x, y) for each listed pixel that lies in a picture Width
// pixels wide and Height rows high, x and y counted from its top-left
// corner, run by run in list order. The row of an index is followed on from
// the one before it: the indices of a run increase, so a new row is mostly
// the next one, and only a jump costs a division.
template <class Visit>
void ForEachChangedPixel(const QDrawChanges& changes, uint32_t width, uint32_t height,
                         Visit&& visit) {
  if (width == 0) return;
  for (int32_t r = 0; r < changes.Runs && r < 4; ++r) {
    const uint32_t* list = changes.Pixels[r];
    if (!list || changes.Counts[r] <= 0) continue;
    uint64_t y = list[0] / width, rowStart = y * width;
    for (int64_t i = 0; i < changes.Counts[r]; ++i) {
      uint64_t x = uint64_t(list[i]) - rowStart; // wraps round below the row
      if (x >= width) {
        if (x < 2 * uint64_t(width)) {
          ++y;
          rowStart += width;
          x -= width;
        } else {
          y = list[i] / width;
          rowStart = y * width;
          x = list[i] - rowStart;
        }
      }
      if (y < height) visit(uint32_t(x), uint32_t(y));
    }
  }
}

// A device context. Plain record: the functions below read and change it.
struct QDeviceContext {
  QDcKind Kind = QDcKind::Window;
  QWindowId Window = 0;       // Window: the window whose client area is drawn
  QBitmap* Target = nullptr;  // Bitmap: the canvas's bitmap; Memory: the selected section
  QPalette Palette = nullptr; // the palette selected into the context
  uint32_t SystemPaletteUse = SYSPAL_STATIC;
  bool Painting = false; // made by BeginPaint
};
using QDC = QDeviceContext*;

// The device context of Window's client area (or of the whole screen for
// GetDesktopWindow()); nullptr when the window does not exist. Free it with
// ReleaseDC.
QDC GetDC(QWindowId window);
void ReleaseDC(QWindowId window, QDC dc);

// GetDC for the life of the guard: the context is released on every path
// out of the scope that holds it, an exception's included.
class QWindowDC {
public:
  explicit QWindowDC(QWindowId window) : FWindow(window), FDC(GetDC(window)) {}
  ~QWindowDC() {
    if (FDC) ReleaseDC(FWindow, FDC);
  }
  QWindowDC(const QWindowDC&) = delete;
  QWindowDC& operator=(const QWindowDC&) = delete;
  // The context; nullptr when the window does not exist.
  QDC Get() const { return FDC; }

private:
  QWindowId FWindow;
  QDC FDC;
};

// The context of a WM_PAINT: marks the window as painted; EndPaint frees it.
QDC BeginPaint(QWindowId window);
void EndPaint(QWindowId window, QDC dc);

// A memory context (no surface until a section is selected); DeleteDC frees it.
QDC CreateCompatibleDC(QDC dc);
void DeleteDC(QDC dc);

// A bitmap laid out as Header describes (rows bottom-up for a positive
// biHeight, each padded to 4 bytes), whose pixel memory is returned in Bits.
// The colour table is read with Usage. nullptr when the header is not valid
// or the size is absurd. Free it with DeleteObject.
QBitmap* CreateDIBSection(QDC dc, const QDibHeader* header, uint32_t usage, void** bits);
// Selects a section into a memory context; returns the one it held.
QBitmap* SelectObject(QDC dc, QBitmap* bitmap);
void DeleteObject(QBitmap* bitmap);

constexpr int32_t RASTERCAPS = 38;
constexpr int32_t RC_PALETTE = 0x100;
constexpr int32_t BITSPIXEL = 12;

// Device capabilities: RASTERCAPS has RC_PALETTE when the surface works
// through a palette (a window on a 256-colour display); BITSPIXEL is the
// surface's depth. 0 for other indices.
int32_t GetDeviceCaps(QDC dc, int32_t index);

// Selects Palette into the context; returns the previous one. On a
// true-colour surface this only records the selection.
QPalette SelectPalette(QDC dc, QPalette palette, bool forceBackground);
// Maps the selected palette into the system palette; the number of entries
// mapped, 0 on a true-colour surface.
uint32_t RealizePalette(QDC dc);
// Sets whether the display keeps its static colours; returns the previous use.
uint32_t SetSystemPaletteUse(QDC dc, uint32_t use);
// Copies up to Count entries of the display's system palette from Start;
// returns the number copied (0 on a true-colour display).
uint32_t GetSystemPaletteEntries(QDC dc, uint32_t start, uint32_t count, QPaletteEntry* entries);

// --- drawing ---------------------------------------------------------------

// Draws the source rectangle (XSrc, YSrc, SrcWidth, SrcHeight) of a DIB,
// with YSrc measured from the bottom edge of the DIB, stretched to the
// destination rectangle. Bits holds the rows as Header describes them.
// Returns the number of scan lines drawn, 0 on failure (bad header, depth or
// sizes, missing surface).
int32_t StretchDIBits(QDC dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const QDibHeader* header, uint32_t usage, uint32_t rop);

// Draws Width × Height pixels of a DIB unscaled at (XDest, YDest); the source
// corner (XSrc, YSrc) has YSrc measured from the bottom edge; StartScan and
// ScanLines select the rows present in Bits (StartScan counts from the
// bottom). Changes, when given, lists the pixels of Bits that changed since
// the same buffer was last drawn here (see QDrawChanges). RowBytes, when not
// 0, is the distance from one row of Bits to the next, for rows that are
// not padded to 4 bytes (a raster's rows as they stand); a surface that
// cannot take such rows draws nothing and returns 0. Returns the number of
// scan lines drawn, 0 on failure.
int32_t SetDIBitsToDevice(QDC dc, int32_t xDest, int32_t yDest, uint32_t width, uint32_t height,
                          int32_t xSrc, int32_t ySrc, uint32_t startScan, uint32_t scanLines,
                          const void* bits, const QDibHeader* header, uint32_t usage,
                          const QDrawChanges* changes = nullptr, uint32_t rowBytes = 0);

// Copies a rectangle from one context to another (source y from the top).
// BitBlt copies unscaled, StretchBlt scales. False when either surface is
// missing. A window or desktop source reads what the screen shows.
bool BitBlt(QDC dest, int32_t xDest, int32_t yDest, int32_t width, int32_t height, QDC source,
            int32_t xSrc, int32_t ySrc, uint32_t rop);
bool StretchBlt(QDC dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                QDC source, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                uint32_t rop);

// Draws the whole bitmap stretched into Rect of the surface; an empty bitmap
// draws nothing.
void StretchDraw(QDC dc, const QRect& rect, QBitmap& bitmap);

// --- what a backend needs to draw into a window ----------------------------

// One draw request handed to QSurfaceService::DrawToWindow, with every argument already
// checked: the source rectangle lies inside the DIB and is counted from the
// top row. The backend renders it with DibRender into its window pixels.
struct QDibDraw {
  const QDibHeader* Header = nullptr;
  const void* Bits = nullptr;
  uint32_t Usage = DIB_RGB_COLORS;
  // Bytes from one row of Bits to the next; 0 for DIB rows, padded to 4
  // bytes. DibRender and DibRenderChanges read either; a backend that hands
  // the rows to the system as DIB rows refuses any other length (returns 0).
  uint32_t RowBytes = 0;
  QPalette Palette = nullptr; // the context's palette, for DIB_PAL_COLORS
  QRect Source;               // in DIB pixels, top row = 0
  QRect Dest;                 // in the window's client coordinates
};

// A 32-bit blue, green, red, unused pixel surface (the pixel format of a
// true-colour window), Stride bytes per row, top row first.
struct QPixelTarget {
  uint8_t* Pixels = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;
};

// Renders Draw into Target, clipped to it; returns false when the DIB cannot
// be read (bad depth, compression or masks).
bool DibRender(const QDibDraw& draw, QPixelTarget& target);

// What a backend remembers of the last picture it drew into a window, to
// tell whether a change list continues it.
struct QLastDraw {
  const void* Bits = nullptr; // nullptr: nothing drawn, or the last draw failed
  QRect Source, Dest;
  int32_t DibWidth = 0, DibHeight = 0, BitCount = 0;
  uint32_t RowBytes = 0;
  bool operator==(const QLastDraw&) const = default;
};
QLastDraw LastDrawOf(const QDibDraw& draw);

// True when Changes (which may be nullptr) can bring a window that shows
// Last up to Draw: the same buffer, size, depth, row length and place as
// the last draw, unstretched 24-bit rows. Anything else needs the whole
// picture drawn.
bool ContinuesLastDraw(const QDibDraw& draw, const QDrawChanges* changes, const QLastDraw& last);

// Renders only the listed pixels of a draw that ContinuesLastDraw into
// Target, clipped to it. Returns what of Target has to be shown again: the
// drawn columns over the rows from the first to the last pixel written;
// an empty rectangle when no listed pixel lies inside.
QRect DibRenderChanges(const QDibDraw& draw, const QDrawChanges& changes, QPixelTarget& target);

} // namespace lumivale
