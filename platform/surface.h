// The surface service: drawing checked DIB requests into windows, reading
// back what windows and the screen show, and the display's palette.
#pragma once

#include <cstdint>

#include "platform/draw.h"
#include "platform/host.h"
#include "platform/types.h"

namespace lumivale {

class QSurfaceService {
public:
  virtual ~QSurfaceService() = default;

  // Draws a checked DIB request into the window's client area (see
  // platform/draw.h); returns the number of scan lines drawn, 0 on failure.
  // Changes, when not nullptr, lists the pixels that changed since the same
  // buffer was last drawn at the same place (see QDrawChanges).
  virtual int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                               const QDrawChanges* changes) = 0;
  // Reads Rect of what the window shows (the desktop window: the screen,
  // in screen coordinates) into Target, which has Rect's size.
  virtual bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) = 0;
  // True when the display works through a 256-colour palette.
  virtual bool IsPaletteDisplay() = 0;
  // Copies the display's system palette; the number of entries (0 on a
  // true-colour display).
  virtual uint32_t SystemPalette(QPaletteEntry (&entries)[256]) = 0;
  // Maps Palette into the system palette for the window; entries mapped.
  virtual uint32_t RealizeWindowPalette(QWindowId window, const QLogPalette& palette) = 0;
};

// The installed surface service.
inline QSurfaceService& SurfaceService() {
  return *Host().Surface;
}

} // namespace lumivale
