// The surface service of the Windows backend: DIBs straight onto the
// window's device context, the screen read back with BitBlt, palettes
// through the system's palette calls.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/desktop/win32/win32_internal.h"
#include "platform/draw.h"

namespace lumivale {

// The request's header block is passed to GDI as it stands: its layout is
// the system's BITMAPINFO with room for 256 colour entries.
static_assert(offsetof(QDibHeader, biWidth) == offsetof(BITMAPINFOHEADER, biWidth));
static_assert(offsetof(QDibHeader, biBitCount) == offsetof(BITMAPINFOHEADER, biBitCount));
static_assert(offsetof(QDibHeader, biClrImportant) == offsetof(BITMAPINFOHEADER, biClrImportant));
static_assert(offsetof(QDibHeader, Colors) == sizeof(BITMAPINFOHEADER));
static_assert(sizeof(QPaletteEntry) == sizeof(PALETTEENTRY));
static_assert(offsetof(QLogPalette, palPalEntry) == offsetof(LOGPALETTE, palPalEntry));

namespace {

// A device context of a window (the screen's for the desktop window),
// released on every path.
struct QHwndDC {
  HWND Window;
  HDC Dc;
  explicit QHwndDC(HWND window)
      : Window(window == ::GetDesktopWindow() ? nullptr : window), Dc(::GetDC(Window)) {}
  ~QHwndDC() {
    if (Dc) ::ReleaseDC(Window, Dc);
  }
  QHwndDC(const QHwndDC&) = delete;
  QHwndDC& operator=(const QHwndDC&) = delete;
};

// A palette selected into a context and realized, put back and deleted on
// every path.
struct QRealizedPalette {
  HDC Dc = nullptr;
  HPALETTE Palette = nullptr;
  HPALETTE Old = nullptr;
  UINT Mapped = 0;
  QRealizedPalette(HDC dc, const QLogPalette& entries) : Dc(dc) {
    if (entries.palNumEntries == 0) return;
    Palette = ::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&entries));
    if (!Palette) return;
    Old = ::SelectPalette(Dc, Palette, FALSE);
    Mapped = ::RealizePalette(Dc);
  }
  ~QRealizedPalette() {
    if (!Palette) return;
    ::SelectPalette(Dc, Old, FALSE);
    ::DeleteObject(Palette);
  }
  QRealizedPalette(const QRealizedPalette&) = delete;
  QRealizedPalette& operator=(const QRealizedPalette&) = delete;
};

} // namespace

void Win32FreeBacking(QWin32State& s, HWND window) {
  auto it = s.Backings.find(window);
  if (it == s.Backings.end()) return;
  QWin32Backing& b = it->second;
  if (b.Dc && b.Old) ::SelectObject(b.Dc, b.Old);
  if (b.Section) ::DeleteObject(b.Section);
  if (b.Dc) ::DeleteDC(b.Dc);
  if (b.WindowDc) ::ReleaseDC(b.Window, b.WindowDc);
  s.Backings.erase(it);
}

namespace {

// The window's kept pixels at its client size (made anew, holding nothing
// drawn, when the size changed); nullptr when they cannot be made.
QWin32Backing* BackingOf(QWin32State& s, HWND window) {
  RECT client{};
  if (!::GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return nullptr;
  auto it = s.Backings.find(window);
  if (it != s.Backings.end() && it->second.Width == client.right &&
      it->second.Height == client.bottom)
    return &it->second;
  Win32FreeBacking(s, window);
  QWin32Backing b;
  b.Window = window;
  b.Width = client.right;
  b.Height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = b.Width;
  info.bmiHeader.biHeight = -b.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  b.WindowDc = ::GetDC(window);
  b.Dc = b.WindowDc ? ::CreateCompatibleDC(b.WindowDc) : nullptr;
  b.Section = b.Dc ? ::CreateDIBSection(b.Dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!b.Section || !bits) {
    if (b.Section) ::DeleteObject(b.Section);
    if (b.Dc) ::DeleteDC(b.Dc);
    if (b.WindowDc) ::ReleaseDC(window, b.WindowDc);
    return nullptr;
  }
  b.Old = ::SelectObject(b.Dc, b.Section);
  b.Bits = static_cast<uint8_t*>(bits);
  return &(s.Backings[window] = b);
}

QRect Intersect(const QRect& a, const QRect& b) {
  QRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  return RectWidth(r) > 0 && RectHeight(r) > 0 ? r : QRect{};
}

// The squares of the window a change list touches, for a copy that leaves
// the others alone: the changed pixels of a dissolve frame lie along the
// contours of one grey level, and copying only the squares they fall in
// moves part of the frame instead of all of it. The squares are copied
// as rectangles, one BitBlt each: a clip region of them would cost more to
// build than the copy it saves.
constexpr int32_t TileShift = 5; // squares of 32 x 32 pixels

// Fills Rects with the changed squares within Shown, runs along a row of
// squares joined with the same run of the rows below; false when copying
// them would save little over copying the whole of Shown.
bool ChangedTiles(const QDibDraw& draw, const QDrawChanges& changes, const QRect& shown,
                  std::vector<uint8_t>& tiles, std::vector<RECT>& rects) {
  rects.clear();
  const QDibHeader& h = *draw.Header;
  const int32_t width = h.biWidth;
  if (width <= 0 || RectWidth(shown) <= 0 || RectHeight(shown) <= 0) return false;
  const int32_t dx = draw.Dest.Left - draw.Source.Left, dy = draw.Dest.Top - draw.Source.Top;
  const int32_t tilesX = ((shown.Right - 1) >> TileShift) + 1;
  const int32_t tilesY = ((shown.Bottom - 1) >> TileShift) + 1;
  tiles.assign(size_t(tilesX) * size_t(tilesY), 0);
  const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto mark = [&](uint32_t x, uint32_t y) {
    int64_t tx = int64_t(x) + dx, ty = int64_t(y) + dy;
    if (tx < shown.Left || tx >= shown.Right || ty < shown.Top || ty >= shown.Bottom) return;
    tiles[size_t(ty >> TileShift) * size_t(tilesX) + size_t(tx >> TileShift)] = 1;
  };
  ForEachChangedPixel(changes, uint32_t(width), uint32_t(height), mark);
  // Rows of squares from the top: a run that matches one of the row above
  // lengthens that rectangle, any other starts a new one. Open holds the
  // rectangles that reach the row above, in order of their left side.
  std::vector<size_t> open, next;
  int64_t area = 0;
  for (int32_t ty = 0; ty < tilesY; ++ty) {
    const uint8_t* row = &tiles[size_t(ty) * size_t(tilesX)];
    const int32_t top = std::max(ty << TileShift, shown.Top);
    const int32_t bottom = std::min((ty + 1) << TileShift, shown.Bottom);
    next.clear();
    size_t o = 0;
    for (int32_t tx = 0; tx < tilesX;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      int32_t end = tx;
      while (end < tilesX && row[end]) ++end;
      const int32_t left = std::max(tx << TileShift, shown.Left);
      const int32_t right = std::min(end << TileShift, shown.Right);
      while (o < open.size() && rects[open[o]].left < left) ++o;
      if (o < open.size() && rects[open[o]].left == left && rects[open[o]].right == right) {
        rects[open[o]].bottom = bottom;
        next.push_back(open[o++]);
      } else {
        next.push_back(rects.size());
        rects.push_back(RECT{left, top, right, bottom});
      }
      area += int64_t(right - left) * (bottom - top);
      tx = end;
    }
    open.swap(next);
  }
  return !rects.empty() && area * 4 <= int64_t(RectWidth(shown)) * RectHeight(shown) * 3;
}

// Copies Shown of the kept pixels to the window.
void ShowKept(QWin32Backing& b, const QRect& shown) {
  if (RectWidth(shown) <= 0 || RectHeight(shown) <= 0) return;
  ::BitBlt(b.WindowDc, shown.Left, shown.Top, RectWidth(shown), RectHeight(shown), b.Dc, shown.Left,
           shown.Top, SRCCOPY);
}

} // namespace

int32_t QWin32Host::DrawToWindow(QWindowId window, const QDibDraw& draw,
                                 const QDrawChanges* changes) {
  HWND w = Hwnd(window);
  if (!window || !::IsWindow(w) || !draw.Header || !draw.Bits) return 0;
  const QDibHeader& h = *draw.Header;
  const uint32_t stride = DibStride(h.biWidth, h.biBitCount);
  const int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const int32_t sw = RectWidth(draw.Source), sh = RectHeight(draw.Source);
  const int32_t dw = RectWidth(draw.Dest), dh = RectHeight(draw.Dest);
  if (stride == 0 || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;

  // Unscaled colours on a true-colour display, the frames of the show: the
  // window's pixels are kept here, a frame that continues the last one
  // changes only its changed pixels in them, and the part drawn is copied
  // to the window. A dissolve frame then costs a copy instead of a
  // conversion of the whole picture.
  if (sw == dw && sh == dh && draw.Usage == DIB_RGB_COLORS && !IsPaletteDisplay()) {
    if (QWin32Backing* b = BackingOf(*S, w)) {
      QPixelTarget target{b->Bits, b->Width, b->Height, b->Width * 4};
      if (ContinuesLastDraw(draw, changes, b->Last)) {
        QRect shown = DibRenderChanges(draw, *changes, target);
        if (ChangedTiles(draw, *changes, shown, b->Tiles, b->Rects))
          for (const RECT& r : b->Rects) ShowKept(*b, QRect{r.left, r.top, r.right, r.bottom});
        else
          ShowKept(*b, shown);
        return sh;
      }
      bool drawn = DibRender(draw, target);
      b->Last = drawn ? LastDrawOf(draw) : QLastDraw{};
      if (drawn) {
        ShowKept(*b, Intersect(draw.Dest, Bounds(0, 0, b->Width, b->Height)));
        return sh;
      }
    }
  }

  // Everything else goes to the window's DC as it stands, with the request's
  // own header. Only the source's rows are handed over, as a DIB of their
  // own whose first row in memory is the first one needed: the source corner
  // is then (Left, 0) however GDI counts rows. GDI reads padded rows only:
  // other rows are refused, and the caller pads them. The kept pixels no
  // longer match the window.
  auto kept = S->Backings.find(w);
  if (kept != S->Backings.end()) kept->second.Last = QLastDraw{};
  if (draw.RowBytes != 0 && draw.RowBytes != stride) return 0;
  QHwndDC dc(w);
  if (!dc.Dc) return 0;
  QDibHeader band = h;
  band.biHeight = h.biHeight < 0 ? -sh : sh;
  band.biSizeImage = 0;
  const size_t firstRow = size_t(h.biHeight < 0 ? draw.Source.Top : rows - draw.Source.Bottom);
  const auto* bits = static_cast<const uint8_t*>(draw.Bits) + firstRow * stride;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(&band);
  std::unique_ptr<QRealizedPalette> palette;
  if (draw.Usage == DIB_PAL_COLORS && draw.Palette)
    palette = std::make_unique<QRealizedPalette>(dc.Dc, PaletteEntries(draw.Palette));
  int n = 0;
  if (sw == dw && sh == dh) {
    n = ::SetDIBitsToDevice(dc.Dc, draw.Dest.Left, draw.Dest.Top, DWORD(sw), DWORD(sh),
                            draw.Source.Left, 0, 0, UINT(sh), bits, info, draw.Usage);
  } else {
    ::SetStretchBltMode(dc.Dc, COLORONCOLOR);
    n = ::StretchDIBits(dc.Dc, draw.Dest.Left, draw.Dest.Top, dw, dh, draw.Source.Left, 0, sw, sh,
                        bits, info, draw.Usage, SRCCOPY);
  }
  return n > 0 ? sh : 0;
}

bool QWin32Host::ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) {
  const int32_t width = RectWidth(rect), height = RectHeight(rect);
  if (width <= 0 || height <= 0 || !target.Pixels) return false;
  HWND w = Hwnd(window);
  if (!window || !::IsWindow(w)) return false;
  QHwndDC source(w);
  if (!source.Dc) return false;
  HDC memory = ::CreateCompatibleDC(source.Dc);
  if (!memory) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (section && bits) {
    HGDIOBJ old = ::SelectObject(memory, section);
    ok = ::BitBlt(memory, 0, 0, width, height, source.Dc, rect.Left, rect.Top,
                  SRCCOPY | CAPTUREBLT) != 0;
    ::GdiFlush();
    if (ok) {
      const int32_t rowsOut = std::min(height, target.Height);
      const size_t bytes = size_t(std::min(width, target.Width)) * 4;
      for (int32_t y = 0; y < rowsOut; ++y)
        std::memcpy(target.Pixels + size_t(y) * size_t(target.Stride),
                    static_cast<const uint8_t*>(bits) + size_t(y) * size_t(width) * 4, bytes);
    }
    ::SelectObject(memory, old);
  }
  if (section) ::DeleteObject(section);
  ::DeleteDC(memory);
  return ok;
}

bool QWin32Host::IsPaletteDisplay() {
  // Asked for every frame: the answer is kept until the display changes.
  if (S->PaletteDisplay < 0) {
    QHwndDC screen(nullptr);
    if (!screen.Dc) return false;
    S->PaletteDisplay = (::GetDeviceCaps(screen.Dc, RASTERCAPS) & RC_PALETTE) != 0;
  }
  return S->PaletteDisplay == 1;
}

uint32_t QWin32Host::SystemPalette(QPaletteEntry (&entries)[256]) {
  QHwndDC screen(nullptr);
  if (!screen.Dc || !(::GetDeviceCaps(screen.Dc, RASTERCAPS) & RC_PALETTE)) return 0;
  return ::GetSystemPaletteEntries(screen.Dc, 0, 256, reinterpret_cast<PALETTEENTRY*>(entries));
}

uint32_t QWin32Host::RealizeWindowPalette(QWindowId window, const QLogPalette& palette) {
  HWND w = Hwnd(window);
  if (!window || !::IsWindow(w)) return 0;
  QHwndDC dc(w);
  if (!dc.Dc) return 0;
  // The system palette keeps the realized colours after the palette is
  // deselected again; every draw selects its own.
  QRealizedPalette realized(dc.Dc, palette);
  return realized.Mapped;
}

} // namespace lumivale
