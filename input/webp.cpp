// WebP pictures through libwebp's simple decoding calls, straight into the
// raster's rows. Still pictures only: an animation is refused.
#include <cstring>

#include "input/codec_pictures.h"
#include "input/codec_types.h"
#include "input/exif.h"

namespace lumivale {

namespace {

// The orientation of the EXIF chunk of an extended (VP8X) file, 1 when it
// has none. The RIFF chunks are walked with every length checked against
// the file.
int32_t WebpOrientation(const uint8_t* data, size_t size) {
  auto u32 = [&](size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  };
  for (size_t at = 12; at + 8 <= size;) {
    const size_t length = u32(at + 4);
    if (length > size - at - 8) break;
    if (std::memcmp(data + at, "EXIF", 4) == 0) return ExifOrientation(data + at + 8, length);
    at += 8 + length + (length & 1); // chunks are padded to even lengths
  }
  return OrientationAsStored;
}

} // namespace

bool LoadWebpPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  if (load) load->Orientation = OrientationAsStored;
  using namespace codec;
  return DecodeWithLibrary(
      clWebp, fileName, raster,
      [&](const QFileImage& file, QPictureShape& shape) {
        WebpBitstreamFeatures features{};
        auto getFeatures = CodecFunction<WebpGetFeaturesInternalFn>(clWebp, weGetFeaturesInternal);
        if (getFeatures(file.Data, size_t(file.Size), &features, WebpDecoderAbiVersion) != 0)
          MonSetError(ieInvalidFormat);
        if (features.HasAnimation) MonSetError(ieFormatNotSupported);
        PictureCheckData(features.Width, features.Height, file.Size);
        shape = {features.Width, features.Height, features.HasAlpha != 0};
      },
      [&](const QFileImage& file, QRaster& r) {
        auto decode = CodecFunction<WebpDecodeIntoFn>(
            clWebp, r.BitsPerPixel == 32 ? weDecodeBgraInto : weDecodeBgrInto);
        if (!decode(file.Data, size_t(file.Size), r.Pixels, size_t(r.Size), RasterLineBytes(r)))
          MonSetError(ieCannotDecompress);
        if (load) load->Orientation = WebpOrientation(file.Data, size_t(file.Size));
      });
}

} // namespace lumivale
