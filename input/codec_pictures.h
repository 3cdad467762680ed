// The picture decoders that run on optional codec libraries: TIFF (first
// page) through libtiff, GIF (first frame) through giflib, WebP through
// libwebp, HEIF and AVIF through libheif. Each reaches its library only
// through the addresses that its binding looked up (input/codecs.h) and
// fails when the binding is not available. They deliver the raster that the
// JPEG and PNG paths deliver: 24 bits blue, green, red, or 32 bits with an
// alpha byte for pictures with transparency; the same size limits apply
// before anything is allocated for the pixels.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "input/codecs.h"
#include "input/picture.h"
#include "raster/raster.h"

namespace lumivale {

// Each loader has the decoder table's signature (TPictureLoader) and gives
// false for a missing library and for every failure; the raster is
// untouched when the failure comes before the pixels. Where the format
// records an orientation beside the pixels (TIFF's tag, WebP's EXIF chunk),
// the pixels are given as stored and the orientation goes to Load (1 to 8,
// 1 when none); GIF records none, and libheif applies HEIF's own.
bool LoadTiffPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);
bool LoadGifPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);
bool LoadWebpPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);
bool LoadHeifPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load = nullptr);

// --- the frame every optional decoder runs in ---

// What a decoder's header step tells of the picture to come.
struct QPictureShape {
  int64_t Width = 0;
  int64_t Height = 0;
  bool Alpha = false; // 32 bits with alpha, else 24
};

// The whole file in a tracked block, freed on every exit.
struct QFileImage {
  uint8_t* Data = nullptr;
  int32_t Size = 0;
  QFileImage() = default;
  QFileImage(const QFileImage&) = delete;
  QFileImage& operator=(const QFileImage&) = delete;
  ~QFileImage() { MemFree(Data); }
};

// Runs one decode with Library: the file read whole, Header(file, shape)
// checks the picture and describes it, the size is checked, the raster
// allocated, Rows(file, raster) fills it; the load poll runs before Rows
// (which may poll again as it goes). Two frames of its own, so a
// failure before the pixels leaves the raster untouched. False when the
// binding is not available or any step raises.
template <class H, class R>
bool DecodeWithLibrary(TCodecLibrary library, const std::string& fileName, QRaster& raster,
                       H&& header, R&& rows);

// The most pixels one byte of a file may stand for where the picture's
// coding has no bound of its own: lossless WebP codes a flat picture in no
// bits at all, and the block codings of WebP, HEIF and AVIF (and some of
// TIFF's) skip a flat block for a fraction of a bit. A bound on what one
// file may cost, far beyond photos, which take a byte for every few pixels
// and for no more than a few hundred where they are flattest.
constexpr int64_t MostPixelsPerFileByte = 4096;

// Refuses a picture of Width x Height whose file of FileBytes bytes has
// fewer than one byte for every MostPixelsPerFileByte of its pixels: a
// forged header, checked before anything is decoded or allocated for the
// pixels. Raises EMon ieDataCorrupted.
void PictureCheckData(int64_t width, int64_t height, int64_t fileBytes);

// Blue and red exchanged in every pixel of Count pixels of Bytes bytes.
void SwapRedBlue(uint8_t* pixels, int64_t count, int32_t bytes);

// A 32-bit raster none of whose pixels is transparent becomes 24 bits in
// place, as opaque pictures are everywhere; others stay. Raises EMon.
void RasterDropOpaqueAlpha(QRaster& raster);

template <class H, class R>
bool DecodeWithLibrary(TCodecLibrary library, const std::string& fileName, QRaster& raster,
                       H&& header, R&& rows) {
  CodecBindingsInit();
  if (!BindingAvailable(CodecBinding(library))) return false;
  try {
    QFileImage file;
    QPictureShape shape;
    MonRun([&] {
      ReadFileImage(fileName, file.Data, file.Size);
      header(file, shape);
      PictureCheckSize(shape.Width, shape.Height, shape.Alpha ? 4 : 3);
    });
    RasterAlloc(raster, int32_t(shape.Width), int32_t(shape.Height), shape.Alpha ? 32 : 24);
    MonRun([&] {
      // A library that decodes in one call can only be stopped before it.
      LoadPollCheck();
      rows(file, raster);
    });
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace lumivale
