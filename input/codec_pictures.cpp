#include "input/codec_pictures.h"

#include <utility>

#include "foundation/errors.h"

namespace lumivale {

void PictureCheckData(int64_t width, int64_t height, int64_t fileBytes) {
  if (width > 0 && height > 0 && width * height > MostPixelsPerFileByte * fileBytes)
    MonSetError(ieDataCorrupted);
}

void SwapRedBlue(uint8_t* pixels, int64_t count, int32_t bytes) {
  for (int64_t i = 0; i < count; ++i, pixels += bytes) std::swap(pixels[0], pixels[2]);
}

void RasterDropOpaqueAlpha(QRaster& raster) {
  if (raster.BitsPerPixel != 32) return;
  const int64_t count = int64_t(raster.Width) * raster.Height;
  for (int64_t i = 0; i < count; ++i)
    if (raster.Pixels[i * 4 + 3] != 255) return;
  // Packed forwards in place: each 3-byte pixel lands at or before its
  // 4-byte source, which has been read by then.
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* s = raster.Pixels + i * 4;
    uint8_t* d = raster.Pixels + i * 3;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
  // A smaller size keeps the leading bytes of the block.
  RasterAlloc(raster, raster.Width, raster.Height, 24);
}

} // namespace lumivale
