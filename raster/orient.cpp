/*
 * Rebuilds a picture in the orientation in which it is to be seen. RasterOrient allocates a second
 * raster of the seen size, OrientPixels fills it row by row while asking QSourceOf where each
 * pixel is stored, and a swap puts the result into the caller's record.
 */
#include "raster/orient.h"

#include <cstring>
#include <utility>

#include "foundation/monitor.h"

namespace lumivale {

namespace {

// Where the stored pixel for the seen position (x, y) lies, for a stored
// picture of W x H: the seen picture is W' x H', with W' = H for the four
// ways that turn a quarter or mirror along a diagonal.
struct QSourceOf {
  int32_t Orientation;
  int32_t W, H;
  // Maps backwards, from seen to stored position, so each seen pixel is written exactly once. For
  // a stored 3 x 2 picture and orientation 6, the seen corner (0, 0) reads (0, 1), the stored
  // bottom left, as a clockwise quarter turn requires.
  void operator()(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
    switch (Orientation) {
    case 2:
      sx = W - 1 - x;
      sy = y;
      break;
    case 3:
      sx = W - 1 - x;
      sy = H - 1 - y;
      break;
    case 4:
      sx = x;
      sy = H - 1 - y;
      break;
    case 5:
      sx = y;
      sy = x;
      break;
    case 6:
      sx = y;
      sy = H - 1 - x;
      break;
    case 7:
      sx = W - 1 - y;
      sy = H - 1 - x;
      break;
    default:
      sx = W - 1 - y;
      sy = x;
      break; // 8
    }
  }
};

template <int32_t Bytes>
void OrientPixels(const uint8_t* src, uint8_t* dst, int32_t w, const QSourceOf& at, int32_t seenW,
                  int32_t seenH) {
  for (int32_t y = 0; y < seenH; ++y) {
    // Destination rows are seenW pixels long but source rows w, and the two differ after a quarter
    // turn.
    uint8_t* d = dst + size_t(y) * size_t(seenW) * Bytes;
    for (int32_t x = 0; x < seenW; ++x, d += Bytes) {
      int32_t sx = 0, sy = 0;
      at(x, y, sx, sy);
      std::memcpy(d, src + (size_t(sy) * size_t(w) + size_t(sx)) * Bytes, Bytes);
    }
  }
}

} // namespace

void RasterOrient(QRaster& raster, int32_t orientation) {
  if (orientation < 2 || orientation > 8) return;
  if (!raster.Pixels || raster.Width <= 0 || raster.Height <= 0) return;
  MonRun([&] {
    const bool swapsSides = orientation >= 5;
    const int32_t w = raster.Width, h = raster.Height;
    const int32_t seenW = swapsSides ? h : w;
    const int32_t seenH = swapsSides ? w : h;
    QScratchRaster turned;
    RasterAlloc(turned.raster, seenW, seenH, raster.BitsPerPixel);
    const QSourceOf at{orientation, w, h};
    const uint8_t* src = raster.Pixels;
    uint8_t* dst = turned.raster.Pixels;
    switch (raster.BytesPerPixel) {
    case 1:
      OrientPixels<1>(src, dst, w, at, seenW, seenH);
      break;
    case 2:
      OrientPixels<2>(src, dst, w, at, seenW, seenH);
      break;
    case 3:
      OrientPixels<3>(src, dst, w, at, seenW, seenH);
      break;
    default:
      OrientPixels<4>(src, dst, w, at, seenW, seenH);
      break;
    }
    // The swap replaces the whole record, so the palette and resolutions have to be in the new one
    // first.
    std::memcpy(turned.raster.Palette, raster.Palette, sizeof raster.Palette);
    turned.raster.ResolutionX = swapsSides ? raster.ResolutionY : raster.ResolutionX;
    turned.raster.ResolutionY = swapsSides ? raster.ResolutionX : raster.ResolutionY;
    RasterSwap(raster, turned.raster);
  });
}

} // namespace lumivale
