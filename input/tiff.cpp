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

// The tags that tell how much data the pixels take.
constexpr uint32_t TiffTagBitsPerSample = 258;
constexpr uint32_t TiffTagCompression = 259;

// How many bytes of samples one byte of the file can decode to at most,
// for the codings that have such a bound: stored as they are; PackBits (a
// run of 128 bytes in two); LZW (a code of at least 9 bits stands for at
// most 4096 bytes); deflate (a 258-byte match in two bits); JPEG (a block
// of 64 samples in one bit at best). 0 for the others (fax coding, LZMA,
// Zstandard...), which code a flat picture in next to nothing: for them
// the bound on any file's cost holds (PictureCheckData).
int64_t MostSampleBytesPerByte(uint16_t compression) {
  switch (compression) {
  case 1:
    return 1;
  case 32773:
    return 64;
  case 5:
    return 4096 * 8 / 9 + 1;
  case 8:
  case 32946:
    return 1032;
  case 6:
  case 7:
    return 512;
  default:
    return 0;
  }
}

// Refuses a header claiming more pixels than the file's data can hold: at
// least one sample of every pixel is stored (even where colour is sampled
// down), coded no denser than its coding allows.
void TiffCheckData(codec::Tiff* file, uint32_t width, uint32_t height, int64_t fileBytes) {
  uint16_t bits = 1, compression = 1; // the defaults of absent tags
  TiffFn<TiffGetFieldFn>(teGetField)(file, TiffTagBitsPerSample, &bits);
  TiffFn<TiffGetFieldFn>(teGetField)(file, TiffTagCompression, &compression);
  const int64_t perByte = MostSampleBytesPerByte(compression);
  if (perByte > 0 && int64_t(width) * height * bits > perByte * 8 * fileBytes)
    MonSetError(ieDataCorrupted);
  PictureCheckData(width, height, fileBytes);
}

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
        TiffCheckData(job.File, width, height, file.Size);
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
