// TIFF pictures through libtiff's RGBA reader: the first page, whatever its
// sample layout, compression or colour model, read from the file image in
// memory. The orientation tag is taken out before the reader runs (it
// would apply only the mirroring part of it) and handed back, so that TIFF
// pictures turn exactly as EXIF-tagged JPEG files do.
#include <algorithm>
#include <cstring>

#include "input/codec_pictures.h"
#include "input/codec_types.h"
#include "input/exif.h"

namespace lumivale {

namespace {

using namespace codec;

template <class F> F TiffFn(TTiffEntry entry) {
  return CodecFunction<F>(clTiff, entry);
}

// The file image as libtiff's client stream.
// The library reads it a strip or a tile at a time, and there the load
// poll runs; a stop gives the library a failed read (an exception would
// leave its reader's buffers behind) and the load is abandoned after it.
struct QTiffStream {
  const uint8_t* Data;
  TiffOffset Size;
  TiffOffset Position;
  bool Abandoned;
};

TiffSize TiffRead(void* handle, void* buffer, TiffSize size) {
  auto* s = static_cast<QTiffStream*>(handle);
  if (s->Abandoned || (s->Abandoned = LoadPollAsksToStop())) return 0;
  if (size <= 0 || s->Position >= s->Size) return 0;
  const TiffOffset count = std::min<TiffOffset>(TiffOffset(size), s->Size - s->Position);
  std::memcpy(buffer, s->Data + s->Position, size_t(count));
  s->Position += count;
  return TiffSize(count);
}

TiffSize TiffWrite(void*, void*, TiffSize) {
  return 0;
}

TiffOffset TiffSeek(void* handle, TiffOffset offset, int whence) {
  auto* s = static_cast<QTiffStream*>(handle);
  TiffOffset base = 0;
  if (whence == TiffSeekCur)
    base = s->Position;
  else if (whence == TiffSeekEnd)
    base = s->Size;
  // Past the end is allowed (reads there give nothing); wrapping is not.
  if (offset > ~TiffOffset(0) - base) return ~TiffOffset(0);
  s->Position = base + offset;
  return s->Position;
}

int TiffClose(void*) {
  return 0;
}

TiffOffset TiffFileSize(void* handle) {
  return static_cast<QTiffStream*>(handle)->Size;
}

int TiffMap(void*, void**, TiffOffset*) {
  return 0;
}

void TiffUnmap(void*, void*, TiffOffset) {}

// The open file, closed on every exit.
struct QTiffJob {
  QTiffStream Stream{};
  codec::Tiff* File = nullptr;
  ~QTiffJob() {
    if (File) TiffFn<TiffCloseFn>(teClose)(File);
  }
};

} // namespace

bool LoadTiffPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  if (load) load->Orientation = OrientationAsStored;
  QTiffJob job;
  return DecodeWithLibrary(
      clTiff, fileName, raster,
      [&](const QFileImage& file, QPictureShape& shape) {
        // The library would write its messages to the standard error.
        TiffFn<TiffSetHandlerFn>(teSetErrorHandler)(nullptr);
        TiffFn<TiffSetHandlerFn>(teSetWarningHandler)(nullptr);
        job.Stream = {file.Data, TiffOffset(file.Size), 0, false};
        job.File = TiffFn<TiffClientOpenFn>(teClientOpen)("picture", "r", &job.Stream, TiffRead,
                                                          TiffWrite, TiffSeek, TiffClose,
                                                          TiffFileSize, TiffMap, TiffUnmap);
        if (!job.File) MonSetError(ieInvalidFormat);
        uint32_t width = 0, height = 0;
        if (!TiffFn<TiffGetFieldFn>(teGetField)(job.File, TiffTagImageWidth, &width) ||
            !TiffFn<TiffGetFieldFn>(teGetField)(job.File, TiffTagImageLength, &height))
          MonSetError(ieHeaderInvalid);
        uint16_t stored = OrientationAsStored;
        if (TiffFn<TiffGetFieldFn>(teGetField)(job.File, TiffTagOrientation, &stored) &&
            stored >= 1 && stored <= OrientationCount && load)
          load->Orientation = stored;
        TiffFn<TiffSetFieldFn>(teSetField)(job.File, TiffTagOrientation, TiffOrientationTopLeft);
        // Read as 32 bits; opaque pictures lose the alpha byte afterwards.
        shape = {width, height, true};
      },
      [&](const QFileImage&, QRaster& r) {
        // Whole pixels of red, green, blue, alpha in memory order, rows from
        // the top; colour premultiplied where the file has alpha.
        if (!TiffFn<TiffReadRgbaImageOrientedFn>(teReadRgbaImageOriented)(
                job.File, uint32_t(r.Width), uint32_t(r.Height),
                reinterpret_cast<uint32_t*>(r.Pixels), TiffOrientationTopLeft, 1))
          MonSetError(job.Stream.Abandoned ? ieLoadAbandoned : ieCannotDecompress);
        uint8_t* p = r.Pixels;
        for (int64_t i = int64_t(r.Width) * r.Height; i > 0; --i, p += 4) {
          std::swap(p[0], p[2]);
          // Back to straight alpha, as every other decoder gives it.
          const uint32_t a = p[3];
          if (a != 255 && a != 0)
            for (int c = 0; c < 3; ++c)
              p[c] = uint8_t(std::min<uint32_t>(255, (p[c] * 255 + a / 2) / a));
        }
        RasterDropOpaqueAlpha(r);
      });
}

} // namespace lumivale
