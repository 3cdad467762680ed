// HEIF pictures (as phones write them, HEVC-coded) and AVIF pictures
// (AV1-coded) through libheif: the primary picture, with the turns and
// mirrors that the file records already applied by the library.
#include <algorithm>
#include <cstring>

#include "input/codec_pictures.h"
#include "input/codec_types.h"
#include "input/picture.h"

namespace lumivale {

namespace {

// The longest side a tile of a picture made of tiles may have whatever the
// picture's own size (phones write tiles of 512 x 512).
constexpr int MostHeifTileSide = 4096;

template <class F> F Heif(THeifEntry entry) {
  return CodecFunction<F>(clHeif, entry);
}

// The library's objects of one decode, released on every exit in the
// reverse order of their making.
struct QHeifJob {
  codec::HeifContext* Context = nullptr;
  codec::HeifImageHandle* Handle = nullptr;
  codec::HeifImage* Image = nullptr;
  ~QHeifJob() {
    using namespace codec;
    if (Image) Heif<HeifImageReleaseFn>(heImageRelease)(Image);
    if (Handle) Heif<HeifImageHandleReleaseFn>(heImageHandleRelease)(Handle);
    if (Context) Heif<HeifContextFreeFn>(heContextFree)(Context);
  }
};

} // namespace

bool LoadHeifPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  // The library turns the pixels as the file records.
  if (load) load->Orientation = OrientationAsStored;
  using namespace codec;
  QHeifJob job;
  const uint8_t* plane = nullptr;
  int stride = 0;
  return DecodeWithLibrary(
      clHeif, fileName, raster,
      [&](const QFileImage& file, QPictureShape& shape) {
        // The context reads the file image in place; it is not used once
        // the picture is decoded.
        job.Context = Heif<HeifContextAllocFn>(heContextAlloc)();
        if (!job.Context) MonSetError(ieCannotInitCompression);
        Heif<HeifContextSetMaximumImageSizeLimitFn>(heContextSetMaximumImageSizeLimit)(
            job.Context, int(PictureMaxDimension));
        if (Heif<HeifContextReadFromMemoryWithoutCopyFn>(heContextReadFromMemoryWithoutCopy)(
                job.Context, file.Data, size_t(file.Size), nullptr)
                .Code != 0)
          MonSetError(ieInvalidFormat);
        if (Heif<HeifContextGetPrimaryImageHandleFn>(heContextGetPrimaryImageHandle)(job.Context,
                                                                                     &job.Handle)
                .Code != 0)
          MonSetError(ieInvalidFormat);
        // The claimed size is checked before the library decodes a pixel;
        // the turns it applies keep the area, and both sides have the same
        // limit.
        const int w = Heif<HeifImageHandleIntFn>(heImageHandleGetWidth)(job.Handle);
        const int h = Heif<HeifImageHandleIntFn>(heImageHandleGetHeight)(job.Handle);
        const bool alpha = Heif<HeifImageHandleIntFn>(heImageHandleHasAlphaChannel)(job.Handle);
        PictureCheckSize(w, h, alpha ? 4 : 3);
        PictureCheckData(w, h, file.Size);
        // A picture made of a grid of tiles names its size twice, and the
        // library decodes it at the size of its grid record: a file of a
        // thousand bytes holding one small tile as a grid of 29745 x 1792
        // pixels cost 314 MB and half a second. No side that the decode
        // makes may be longer than the checked size, or than a tile of
        // its own may be (phones write tiles of 512).
        Heif<HeifContextSetMaximumImageSizeLimitFn>(heContextSetMaximumImageSizeLimit)(
            job.Context, std::max({w, h, MostHeifTileSide}) + 1);
        // The decode is one call of the library: the last chance to stop.
        LoadPollCheck();
        if (Heif<HeifDecodeImageFn>(heDecodeImage)(
                job.Handle, &job.Image, HeifColorspaceRgb,
                alpha ? HeifChromaInterleavedRgba : HeifChromaInterleavedRgb, nullptr)
                .Code != 0)
          MonSetError(ieCannotDecompress);
        plane = Heif<HeifImageGetPlaneReadonlyFn>(heImageGetPlaneReadonly)(
            job.Image, HeifChannelInterleaved, &stride);
        const int seenW =
            Heif<HeifImageGetIntFn>(heImageGetWidth)(job.Image, HeifChannelInterleaved);
        const int seenH =
            Heif<HeifImageGetIntFn>(heImageGetHeight)(job.Image, HeifChannelInterleaved);
        PictureCheckData(seenW, seenH, file.Size);
        if (!plane || seenW <= 0 || seenH <= 0 ||
            int64_t(stride) < int64_t(seenW) * (alpha ? 4 : 3))
          MonSetError(ieCannotDecompress);
        shape = {seenW, seenH, alpha};
      },
      [&](const QFileImage&, QRaster& r) {
        const int32_t line = RasterLineBytes(r);
        for (int32_t y = 0; y < r.Height; ++y)
          std::memcpy(r.Pixels + int64_t(y) * line, plane + int64_t(y) * stride, size_t(line));
        SwapRedBlue(r.Pixels, int64_t(r.Width) * r.Height, r.BytesPerPixel);
      });
}

} // namespace lumivale
