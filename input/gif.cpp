// GIF pictures through giflib's record-by-record reading: the first frame
// on its logical screen. Transparent pixels (the graphic control extension
// before the frame) and the screen around a smaller frame come out
// transparent; the frames after the first are never read.
#include <algorithm>
#include <cstring>

#include "input/codec_pictures.h"
#include "input/codec_types.h"

namespace lumivale {

namespace {

using namespace codec;

template <class F> F GifFn(TGifEntry entry) {
  return CodecFunction<F>(clGif, entry);
}

struct QGifStream {
  const uint8_t* Data;
  int32_t Size;
  int32_t Position;
};

int GifRead(GifFile* gif, GifByte* buffer, int count) {
  auto* s = static_cast<QGifStream*>(gif->UserData);
  const int n = std::max(0, std::min(count, s->Size - s->Position));
  std::memcpy(buffer, s->Data + s->Position, size_t(n));
  s->Position += n;
  return n;
}

// The open file and the line buffer, released on every exit.
struct QGifJob {
  QGifStream Stream{};
  GifFile* File = nullptr;
  uint8_t* Line = nullptr;
  int32_t Left = 0; // where the frame lands in the picture
  int32_t Top = 0;
  bool Covers = false; // the frame is the whole picture
  ~QGifJob() {
    MemFree(Line);
    int error = 0;
    if (File) GifFn<DGifCloseFileFn>(geCloseFile)(File, &error);
  }
};

// How many times the frame's area the logical screen may have and still be
// the picture.
constexpr int64_t MaxScreenPerFrame = 16;

// The most pixels one byte of LZW data can stand for: 8 / 3 codes of at
// most 4096 pixels each.
constexpr int64_t MaxPixelsPerDataByte = 4096 * 8 / 3 + 1;

void GifCheck(int result) {
  if (result != GifOk) MonSetError(ieCannotDecompress);
}

// The rows of a frame in the order the file stores them: top to bottom, or
// for an interlaced frame every eighth row from 0, every eighth from 4,
// every fourth from 2, every second from 1.
template <class F> void ForEachStoredRow(int32_t height, bool interlaced, F&& row) {
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) row(y);
    return;
  }
  const int32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = start[pass]; y < height; y += step[pass]) row(y);
}

} // namespace

bool LoadGifPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  if (load) load->Orientation = OrientationAsStored;
  QGifJob job;
  int transparent = -1; // the transparent colour index of the first frame
  return DecodeWithLibrary(
      clGif, fileName, raster,
      [&](const QFileImage& file, QPictureShape& shape) {
        job.Stream = {file.Data, file.Size, 0};
        int error = 0;
        job.File = GifFn<DGifOpenFn>(geOpen)(&job.Stream, GifRead, &error);
        if (!job.File) MonSetError(ieInvalidFormat);
        GifFile* gif = job.File;
        // Records up to the first frame's descriptor; a graphic control
        // extension on the way may name its transparent colour.
        for (;;) {
          int type = 0;
          GifCheck(GifFn<DGifGetRecordTypeFn>(geGetRecordType)(gif, &type));
          if (type == GifRecordImageDesc) break;
          if (type == GifRecordTerminate) MonSetError(ieInvalidFormat);
          if (type != GifRecordExtension) continue;
          int code = 0;
          GifByte* block = nullptr;
          GifCheck(GifFn<DGifGetExtensionFn>(geGetExtension)(gif, &code, &block));
          if (code == GifGraphicsExtension && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
          while (block) GifCheck(GifFn<DGifGetExtensionNextFn>(geGetExtensionNext)(gif, &block));
        }
        GifCheck(GifFn<DGifGetImageDescFn>(geGetImageDesc)(gif));
        const GifImageDesc& frame = gif->Image;
        if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
          MonSetError(ieHeaderInvalid);
        if (!(frame.ColorMap ? frame.ColorMap : gif->SColorMap)) MonSetError(ieHeaderInvalid);
        // A frame reaching past the logical screen widens the picture, as
        // viewers show it. A screen many times larger than the frame holds
        // nothing but transparency around it: then the frame alone is the
        // picture, so that a few bytes claiming a huge screen cost no more
        // work than the frame their data describes.
        int64_t width = std::max<int64_t>(gif->SWidth, int64_t(frame.Left) + frame.Width);
        int64_t height = std::max<int64_t>(gif->SHeight, int64_t(frame.Top) + frame.Height);
        const int64_t frameArea = int64_t(frame.Width) * frame.Height;
        if (width * height > MaxScreenPerFrame * frameArea) {
          width = frame.Width;
          height = frame.Height;
          job.Left = 0;
          job.Top = 0;
        } else {
          job.Left = frame.Left;
          job.Top = frame.Top;
        }
        // Each code of the frame's data gives at most 4096 pixels, and a
        // code takes at least 3 bits: a frame claiming more pixels than the
        // rest of the file can hold is refused before anything is made for it.
        if (frameArea > MaxPixelsPerDataByte * int64_t(job.Stream.Size - job.Stream.Position))
          MonSetError(ieDataCorrupted);
        job.Covers =
            job.Left == 0 && job.Top == 0 && frame.Width == width && frame.Height == height;
        shape = {width, height, transparent >= 0 || !job.Covers};
        PictureCheckSize(width, height, shape.Alpha ? 4 : 3);
        MemAlloc(job.Line, frame.Width);
      },
      [&](const QFileImage&, QRaster& r) {
        GifFile* gif = job.File;
        const GifImageDesc frame = gif->Image;
        const GifColorMap& map = *(frame.ColorMap ? frame.ColorMap : gif->SColorMap);
        const int32_t bytes = r.BytesPerPixel;
        // Around the frame the picture is transparent.
        if (!job.Covers) std::memset(r.Pixels, 0, size_t(r.Size));
        ForEachStoredRow(frame.Height, frame.Interlace, [&](int32_t y) {
          LoadPollCheck();
          GifCheck(GifFn<DGifGetLineFn>(geGetLine)(gif, job.Line, frame.Width));
          uint8_t* d = r.Pixels + (int64_t(job.Top + y) * r.Width + job.Left) * bytes;
          for (int32_t x = 0; x < frame.Width; ++x, d += bytes) {
            const int index = job.Line[x];
            if (index == transparent) {
              std::memset(d, 0, size_t(bytes));
              continue;
            }
            // An index past the colour table shows black.
            if (index < map.ColorCount && map.Colors) {
              d[0] = map.Colors[index].Blue;
              d[1] = map.Colors[index].Green;
              d[2] = map.Colors[index].Red;
            } else {
              d[0] = d[1] = d[2] = 0;
            }
            if (bytes == 4) d[3] = 255;
          }
        });
      });
}

} // namespace lumivale
