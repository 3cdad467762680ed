// The surface service of the Windows backend: DIBs straight onto the
// window's device context, the screen read back with BitBlt, palettes
// through the system's palette calls.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/draw.h"
#include "platform/win32/win32_internal.h"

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
struct QWindowDC {
  HWND Window;
  HDC Dc;
  explicit QWindowDC(HWND window)
      : Window(window == ::GetDesktopWindow() ? nullptr : window), Dc(::GetDC(Window)) {}
  ~QWindowDC() {
    if (Dc) ::ReleaseDC(Window, Dc);
  }
  QWindowDC(const QWindowDC&) = delete;
  QWindowDC& operator=(const QWindowDC&) = delete;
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

int32_t QWin32Host::DrawToWindow(QWindowId window, const QDibDraw& draw, const QDrawChanges*) {
  HWND w = Hwnd(window);
  if (!window || !::IsWindow(w) || !draw.Header || !draw.Bits) return 0;
  const QDibHeader& h = *draw.Header;
  const uint32_t stride = DibStride(h.biWidth, h.biBitCount);
  const int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const int32_t sw = RectWidth(draw.Source), sh = RectHeight(draw.Source);
  const int32_t dw = RectWidth(draw.Dest), dh = RectHeight(draw.Dest);
  if (stride == 0 || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
  // Only the source's rows are handed over, as a DIB of their own whose
  // first row in memory is the first one needed: the source corner is then
  // (Left, 0) however GDI counts rows.
  QDibHeader band = h;
  band.biHeight = h.biHeight < 0 ? -sh : sh;
  band.biSizeImage = 0;
  const size_t firstRow = size_t(h.biHeight < 0 ? draw.Source.Top : rows - draw.Source.Bottom);
  const auto* bits = static_cast<const uint8_t*>(draw.Bits) + firstRow * stride;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(&band);

  QWindowDC dc(w);
  if (!dc.Dc) return 0;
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
  QWindowDC source(w);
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
  QWindowDC screen(nullptr);
  return screen.Dc && (::GetDeviceCaps(screen.Dc, RASTERCAPS) & RC_PALETTE) != 0;
}

uint32_t QWin32Host::SystemPalette(QPaletteEntry (&entries)[256]) {
  QWindowDC screen(nullptr);
  if (!screen.Dc || !(::GetDeviceCaps(screen.Dc, RASTERCAPS) & RC_PALETTE)) return 0;
  return ::GetSystemPaletteEntries(screen.Dc, 0, 256, reinterpret_cast<PALETTEENTRY*>(entries));
}

uint32_t QWin32Host::RealizeWindowPalette(QWindowId window, const QLogPalette& palette) {
  HWND w = Hwnd(window);
  if (!window || !::IsWindow(w)) return 0;
  QWindowDC dc(w);
  if (!dc.Dc) return 0;
  // The system palette keeps the realized colours after the palette is
  // deselected again; every draw selects its own.
  QRealizedPalette realized(dc.Dc, palette);
  return realized.Mapped;
}

} // namespace lumivale
