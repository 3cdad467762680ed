// Frames to the screen and pixels back from it.
#include "platform/desktop/x11/x11_internal.h"
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/bitmap.h"

namespace lumivale {

void X11MaskShift(unsigned long mask, int32_t& shift, int32_t& bits) {
  shift = 0;
  bits = 0;
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++bits;
  }
}

bool X11IsBgrx(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
         image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

namespace {

bool IsPalette(const QX11State& s) {
  return s.DefaultVisual->c_class == PseudoColor || s.DefaultVisual->c_class == StaticColor ||
         s.DefaultVisual->c_class == GrayScale || s.DefaultVisual->c_class == StaticGray;
}

unsigned long Scale(uint8_t v, unsigned long mask) {
  int32_t shift, bits;
  X11MaskShift(mask, shift, bits);
  if (bits <= 0) return 0;
  unsigned long c = bits >= 8 ? (unsigned long)v << (bits - 8) : (unsigned long)v >> (8 - bits);
  return (c << shift) & mask;
}

uint8_t Unscale(unsigned long pixel, unsigned long mask) {
  int32_t shift, bits;
  X11MaskShift(mask, shift, bits);
  if (bits <= 0) return 0;
  unsigned long c = (pixel & mask) >> shift;
  if (bits >= 8) return uint8_t(c >> (bits - 8));
  // Replicates the high bits into the low ones, so full intensity stays 255.
  unsigned long max = (1ul << bits) - 1;
  return uint8_t((c * 255 + max / 2) / max);
}

// The colours of the default colormap, for a palette display.
void LoadColormap(QX11State& s) {
  int n = std::min(s.DefaultVisual->map_entries, 256);
  s.PaletteColors.assign(size_t(std::max(n, 0)), XColor{});
  for (int i = 0; i < n; ++i) s.PaletteColors[size_t(i)].pixel = (unsigned long)i;
  if (n > 0) XQueryColors(s.Dpy, s.DefaultColormap, s.PaletteColors.data(), n);
  // Nearest colour of every 5-5-5 colour, so a frame converts by lookup.
  s.PaletteLookup.assign(32768, 0);
  for (uint32_t c = 0; c < 32768 && n > 0; ++c) {
    int r = int((c >> 10) & 31) * 255 / 31, g = int((c >> 5) & 31) * 255 / 31,
        b = int(c & 31) * 255 / 31;
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < n; ++i) {
      const XColor& x = s.PaletteColors[size_t(i)];
      long dr = r - (x.red >> 8), dg = g - (x.green >> 8), db = b - (x.blue >> 8);
      long d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    s.PaletteLookup[c] = s.PaletteColors[size_t(best)].pixel;
  }
}

// Creates the surface of a window of the given size: a shared image when the
// server can attach it, else a plain one.
bool MakeSurface(QX11State& s, QX11Window& w, int32_t width, int32_t height) {
  QX11Surface& f = w.Surface;
  X11FreeSurface(s, f);
  // The size is checked before anything is allocated: at 32 bits a pixel
  // (the widest image a visual has), within what the host allocates.
  uint64_t bytes = 0;
  if (width <= 0 || height <= 0 || !CheckedBitmapSize(width, height, 32, bytes)) return false;
  if (s.ShmAvailable && s.ShmEnabled) {
    XImage* img = XShmCreateImage(s.Dpy, w.WindowVisual, unsigned(w.Depth), ZPixmap, nullptr,
                                  &f.Shm, unsigned(width), unsigned(height));
    if (img) {
      size_t size = size_t(img->bytes_per_line) * size_t(height);
      f.Shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
      if (f.Shm.shmid >= 0) {
        void* addr = shmat(f.Shm.shmid, nullptr, 0);
        if (addr != reinterpret_cast<void*>(-1)) {
          f.Shm.shmaddr = img->data = static_cast<char*>(addr);
          f.Shm.readOnly = False;
          QX11ErrorTrap trap(s.Dpy);
          bool attached = XShmAttach(s.Dpy, &f.Shm) != 0;
          bool failed = trap.Failed();
          // Marked for removal at once: the segment goes away with the last
          // detach, also when the program dies.
          shmctl(f.Shm.shmid, IPC_RMID, nullptr);
          if (attached && !failed) {
            f.Image = img;
            f.Shared = true;
            f.Width = width;
            f.Height = height;
            return true;
          }
          shmdt(addr);
        } else {
          shmctl(f.Shm.shmid, IPC_RMID, nullptr);
        }
      }
      img->data = nullptr;
      XDestroyImage(img);
      // The server cannot reach our memory (another host, a closed
      // extension): plain images from now on.
      s.ShmAvailable = false;
    }
  }
  XImage* img = XCreateImage(s.Dpy, w.WindowVisual, unsigned(w.Depth), ZPixmap, 0, nullptr,
                             unsigned(width), unsigned(height), 32, 0);
  if (!img) return false;
  img->data = static_cast<char*>(std::calloc(size_t(img->bytes_per_line) * size_t(height), 1));
  if (!img->data) {
    XDestroyImage(img);
    return false;
  }
  f.Image = img;
  f.Shared = false;
  f.Width = width;
  f.Height = height;
  return true;
}

void PutSurface(QX11State& s, QX11Window& w, const QRect& r) {
  QX11Surface& f = w.Surface;
  if (RectWidth(r) <= 0 || RectHeight(r) <= 0) return;
  GC gc = DefaultGC(s.Dpy, s.Screen);
  if (w.Depth != s.DefaultDepth) {
    // A foreign parent of another depth: its children share its depth, and
    // the screen's default context does not fit them.
    if (!w.Gc) w.Gc = XCreateGC(s.Dpy, w.Xid, 0, nullptr);
    gc = w.Gc;
  }
  if (f.Shared) {
    XShmPutImage(s.Dpy, w.Xid, gc, f.Image, r.Left, r.Top, r.Left, r.Top, unsigned(RectWidth(r)),
                 unsigned(RectHeight(r)), True);
    f.Pending = true;
  } else {
    XPutImage(s.Dpy, w.Xid, gc, f.Image, r.Left, r.Top, r.Left, r.Top, unsigned(RectWidth(r)),
              unsigned(RectHeight(r)));
  }
  XFlush(s.Dpy);
}

} // namespace

unsigned long X11PixelOf(const QX11State& s, const XImage* image, uint8_t blue, uint8_t green,
                         uint8_t red) {
  if (!s.PaletteLookup.empty() && image->depth <= 8)
    return s.PaletteLookup[size_t((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3))];
  return Scale(red, image->red_mask) | Scale(green, image->green_mask) |
         Scale(blue, image->blue_mask);
}

void X11FreeWindowGc(QX11State& s, QX11Window& w) {
  if (w.Gc && s.Dpy) XFreeGC(s.Dpy, w.Gc);
  w.Gc = nullptr;
}

void X11FreeSurface(QX11State& s, QX11Surface& f) {
  if (!f.Image) return;
  if (f.Shared) {
    // The server may still be reading the segment.
    if (f.Pending && s.Dpy) XSync(s.Dpy, False);
    if (s.Dpy) XShmDetach(s.Dpy, &f.Shm);
    if (s.Dpy) XSync(s.Dpy, False);
    shmdt(f.Shm.shmaddr);
    f.Image->data = nullptr;
  }
  XDestroyImage(f.Image); // frees plain image memory too
  f = QX11Surface{};
}

void X11RestoreFromSurface(QX11State& s, QX11Window& w, const QRect& rect) {
  QX11Surface& f = w.Surface;
  if (!f.Image || !f.Valid) return;
  if (f.Width != RectWidth(w.Rect) || f.Height != RectHeight(w.Rect)) return;
  PutSurface(s, w, ClipRect(rect, f.Width, f.Height));
}

void QX11Host::WaitShm(QX11Window& w) {
  if (!w.Surface.Pending) return;
  // After a round trip the completion event is in the queue.
  XSync(S->Dpy, False);
  if (S->Modal) {
    w.Surface.Pending = false; // the dialog's toolkit owns the queue; the sync suffices
    return;
  }
  Drain();
  w.Surface.Pending = false;
}

namespace {

// The surface's image as a target for the platform's renderers; only for an
// image of 32-bit blue, green, red, unused pixels.
QPixelTarget SurfaceTarget(QX11Surface& f) {
  return QPixelTarget{reinterpret_cast<uint8_t*>(f.Image->data), f.Width, f.Height,
                      f.Image->bytes_per_line};
}

// The surface holds the last frame: only the pixels that changed since are
// converted, and only the rows between the first and the last of them go to
// the server.
void ContinueFromChanges(QX11State& s, QX11Window& w, const QDibDraw& draw,
                         const QDrawChanges& changes) {
  QPixelTarget t = SurfaceTarget(w.Surface);
  PutSurface(s, w, DibRenderChanges(draw, changes, t));
}

// An image of the server's other pixel formats (fewer bits, a palette):
// the draw is rendered to blue, green, red, unused first, then the drawn
// part is converted pixel by pixel. What lies outside it keeps the
// surface's pixels.
bool RenderConverted(QX11State& s, QX11Surface& f, const QDibDraw& draw, const QRect& dest) {
  std::vector<uint8_t> buf(size_t(f.Width) * size_t(f.Height) * 4u);
  QPixelTarget t{buf.data(), f.Width, f.Height, f.Width * 4};
  if (!DibRender(draw, t)) return false;
  if (IsPalette(s) && s.PaletteLookup.empty()) LoadColormap(s);
  XImage* img = f.Image;
  for (int32_t y = dest.Top; y < dest.Bottom; ++y) {
    const uint8_t* p = buf.data() + size_t(y) * size_t(f.Width) * 4u + size_t(dest.Left) * 4u;
    for (int32_t x = dest.Left; x < dest.Right; ++x, p += 4)
      XPutPixel(img, x, y, X11PixelOf(s, img, p[0], p[1], p[2]));
  }
  return true;
}

// The whole draw straight into an image of the usual pixel format; an
// unscaled draw goes through the platform's row converter.
bool RenderRows(QX11Surface& f, const QDibDraw& draw) {
  QPixelTarget t = SurfaceTarget(f);
  return DibRender(draw, t);
}

} // namespace

int32_t QX11Host::DrawToWindow(QWindowId window, const QDibDraw& draw,
                               const QDrawChanges* changes) {
  auto it = S->Windows.find(window);
  if (!S->Dpy || it == S->Windows.end() || it->second.Dead || !draw.Header || !draw.Bits) return 0;
  QX11Window& w = it->second;
  int32_t width = RectWidth(w.Rect), height = RectHeight(w.Rect);
  int32_t lines = RectHeight(draw.Source);
  QRect dest = ClipRect(draw.Dest, width, height);
  // A window of no size, or a destination outside it, draws nothing: that is
  // clipping, not a failure.
  if (RectWidth(dest) <= 0 || RectHeight(dest) <= 0) return lines;
  QX11Surface& f = w.Surface;
  if ((!f.Image || f.Width != width || f.Height != height) && !MakeSurface(*S, w, width, height))
    return 0;
  WaitShm(w);
  bool bgrx = X11IsBgrx(f.Image);
  if (bgrx && ContinuesLastDraw(draw, changes, f.Last)) {
    ContinueFromChanges(*S, w, draw, *changes);
    return lines;
  }
  if (!(bgrx ? RenderRows(f, draw) : RenderConverted(*S, f, draw, dest))) {
    f.Last = QLastDraw{};
    return 0;
  }
  f.Valid = true;
  f.Last = LastDrawOf(draw);
  PutSurface(*S, w, dest);
  return lines;
}

bool QX11Host::ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) {
  if (!S->Dpy || !target.Pixels || window == 0 || window > 0x1FFFFFFFu) return false;
  auto it = S->Windows.find(window);
  if (it != S->Windows.end() && it->second.Dead) return false;
  QX11ErrorTrap trap(S->Dpy);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(S->Dpy, Window(window), &a) || trap.Failed()) return false;
  for (int32_t y = 0; y < target.Height; ++y)
    std::memset(target.Pixels + size_t(y) * size_t(target.Stride), 0, size_t(target.Width) * 4u);
  // Only what lies inside the window can be read; the rest stays black.
  QRect r = ClipRect(rect, a.width, a.height);
  r.Right = std::min(r.Right, r.Left + target.Width);
  r.Bottom = std::min(r.Bottom, r.Top + target.Height);
  if (RectWidth(r) <= 0 || RectHeight(r) <= 0) return true;
  XImage* img = XGetImage(S->Dpy, Window(window), r.Left, r.Top, unsigned(RectWidth(r)),
                          unsigned(RectHeight(r)), AllPlanes, ZPixmap);
  if (trap.Failed() || !img) {
    if (img) XDestroyImage(img);
    return false;
  }
  bool palette = a.visual->c_class == PseudoColor || a.visual->c_class == StaticColor ||
                 a.visual->c_class == GrayScale || a.visual->c_class == StaticGray;
  if (palette && S->PaletteColors.empty()) LoadColormap(*S);
  for (int32_t y = 0; y < RectHeight(r); ++y) {
    uint8_t* dst = target.Pixels + size_t(y + r.Top - rect.Top) * size_t(target.Stride) +
                   size_t(r.Left - rect.Left) * 4u;
    if (X11IsBgrx(img)) {
      std::memcpy(dst, img->data + size_t(y) * img->bytes_per_line, size_t(RectWidth(r)) * 4u);
      for (int32_t x = 0; x < RectWidth(r); ++x) dst[x * 4 + 3] = 0;
      continue;
    }
    for (int32_t x = 0; x < RectWidth(r); ++x, dst += 4) {
      unsigned long p = XGetPixel(img, x, y);
      if (palette) {
        // Cells of a display of 8 bits or less are numbered 0..255.
        const XColor* c = p < S->PaletteColors.size() && S->PaletteColors[p].pixel == p
                              ? &S->PaletteColors[p]
                              : nullptr;
        dst[0] = c ? uint8_t(c->blue >> 8) : 0;
        dst[1] = c ? uint8_t(c->green >> 8) : 0;
        dst[2] = c ? uint8_t(c->red >> 8) : 0;
      } else {
        dst[0] = Unscale(p, img->blue_mask);
        dst[1] = Unscale(p, img->green_mask);
        dst[2] = Unscale(p, img->red_mask);
      }
      dst[3] = 0;
    }
  }
  XDestroyImage(img);
  return true;
}

bool QX11Host::IsPaletteDisplay() {
  return S->Dpy && S->DefaultVisual->c_class == PseudoColor && S->DefaultDepth == 8;
}

uint32_t QX11Host::SystemPalette(QPaletteEntry (&entries)[256]) {
  if (!IsPaletteDisplay()) return 0;
  LoadColormap(*S);
  uint32_t n = uint32_t(std::min<size_t>(S->PaletteColors.size(), 256));
  for (uint32_t i = 0; i < n; ++i) {
    const XColor& c = S->PaletteColors[i];
    entries[i] = QPaletteEntry{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8), 0};
  }
  return n;
}

uint32_t QX11Host::RealizeWindowPalette(QWindowId, const QLogPalette& palette) {
  if (!IsPaletteDisplay()) return 0;
  // Shared colour cells: each entry gets the nearest cell the colormap can
  // give; frames are then converted through the refreshed lookup.
  uint32_t mapped = 0;
  for (uint32_t i = 0; i < palette.palNumEntries && i < 256; ++i) {
    const QPaletteEntry& e = palette.palPalEntry[i];
    XColor c{};
    c.red = uint16_t(e.peRed * 257);
    c.green = uint16_t(e.peGreen * 257);
    c.blue = uint16_t(e.peBlue * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(S->Dpy, S->DefaultColormap, &c)) ++mapped;
  }
  LoadColormap(*S);
  return mapped;
}

} // namespace lumivale
