// Harnesses of the picture input: the PNG reader, the JPEG loader, the
// decoders of the optional formats, the EXIF reader and the decoder choice
// of LoadPicture. Whatever the bytes, a load either gives a
// whole, consistent raster or a failure, and nothing it registered is left
// behind.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "fuzz/harness.h"
#include "input/codec_pictures.h"
#include "input/exif.h"
#include "input/jpeg.h"
#include "input/photo_date.h"
#include "input/picture.h"
#include "input/png_reader.h"
#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/fit.h"
#include "raster/raster.h"
#include "raster/resample.h"

namespace lumivale {

namespace {

// What must be the same before and after one load once its raster is freed.
struct QTrackedState {
  int32_t Blocks = MemBlockCount();
  int32_t Files = MonFileCount();
  int32_t Depth = MonDepth();

  void CheckUnchanged() const {
    FuzzCheck(MemBlockCount() == Blocks, "no tracked block is left behind by a load");
    FuzzCheck(MonFileCount() == Files, "no tracked file is left open by a load");
    FuzzCheck(MonDepth() == Depth, "every monitor frame of a load is closed");
  }
};

// A loaded raster is whole: a known depth, a size that is the product of its
// sides, and a tracked buffer of at least that size (every byte is read, so
// the address checker sees a short buffer).
void CheckLoadedRaster(const QRaster& r, bool jpeg) {
  FuzzCheck(r.Width > 0 && r.Height > 0, "a loaded picture has both sides");
  FuzzCheck(uint32_t(r.Width) <= PictureMaxDimension && uint32_t(r.Height) <= PictureMaxDimension,
            "a loaded picture is within the supported size");
  if (jpeg)
    FuzzCheck(r.BitsPerPixel == 24, "a JPEG gives 24 bits");
  else
    FuzzCheck(r.BitsPerPixel == 8 || r.BitsPerPixel == 24 || r.BitsPerPixel == 32,
              "a PNG gives 8, 24 or 32 bits");
  FuzzCheck(r.BytesPerPixel == (r.BitsPerPixel + 7) / 8, "bytes per pixel follow the depth");
  FuzzCheck(int64_t(r.Size) == int64_t(r.Width) * r.Height * r.BytesPerPixel,
            "the size is width x height x bytes per pixel");
  FuzzCheck(MemIsTracked(r.Pixels), "the pixels are a tracked block");
  FuzzCheck(r.ForeignBuffer == 0, "a loaded picture owns its buffer");
  uint32_t sum = 0;
  for (int32_t i = 0; i < r.Size; ++i) sum += r.Pixels[i];
  volatile uint32_t sink = sum;
  (void)sink;
}

// Runs one load, turning EMon into false; any other exception is a finding,
// since the loaders promise EMon or a result.
template <class F> bool Guarded(F&& load) {
  try {
    return load();
  } catch (const EMon&) {
    return false;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unexpected exception: %s\n", e.what());
    FuzzCheck(false, "a load raises nothing but EMon");
  } catch (...) {
    FuzzCheck(false, "a load raises nothing but EMon");
  }
  return false;
}

// Half of the inputs load into a raster that already owns a buffer, the
// other half into an empty one: a failed read treats the two differently.
void PrepareRaster(QRaster& r, size_t size) {
  RasterInit(r);
  if (size % 2 == 1) {
    RasterAlloc(r, 3, 2, 8);
    std::memset(r.Pixels, 0x5A, size_t(r.Size));
  }
}

} // namespace

int FuzzPngReader(const uint8_t* data, size_t size) {
  const std::string path = FuzzScratchPath("input.png");
  FuzzWriteFile(path, data, size);
  QTrackedState before;
  QRaster r;
  PrepareRaster(r, size);
  const bool hadBuffer = r.Pixels != nullptr;
  const bool ok = Guarded([&] { return PngReadFile(path, r); });
  if (ok) CheckLoadedRaster(r, false);
  // A raster that had a buffer still owns one after a failure.
  if (!ok && hadBuffer)
    FuzzCheck(MemIsTracked(r.Pixels), "a failed read leaves the owner's buffer");
  RasterFree(r);
  before.CheckUnchanged();
  return 0;
}

int FuzzJpegLoader(const uint8_t* data, size_t size) {
  const std::string path = FuzzScratchPath("input.jpg");
  FuzzWriteFile(path, data, size);
  QTrackedState before;
  QRaster r;
  PrepareRaster(r, size);
  const bool hadBuffer = r.Pixels != nullptr;
  const bool ok = Guarded([&] { return LoadJpegPicture(path, r); });
  if (ok) CheckLoadedRaster(r, true);
  if (!ok && hadBuffer)
    FuzzCheck(MemIsTracked(r.Pixels), "a failed load leaves the owner's buffer");
  RasterFree(r);
  before.CheckUnchanged();
  return 0;
}

int FuzzLoadPicture(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The names the decoder choice meets: the content decides, the name only
  // when the content names no kind.
  struct QName {
    const char* Name;
    bool Folder;
  };
  static const QName names[] = {
      {"photo.jpg", false},     {"PHOTO.JPG", false},  {"photo.png", false}, {"Photo.Png", false},
      {"photo.jpg.png", false}, {"photo.jpeg", false}, {"photo.bmp", false}, {"photo", false},
      {"photo.webp", false},    {"photo.gif", false},  {"photo.tif", false}, {"photo.heic", false},
      {"folder.jpg", true},     {"folder.png", true},
  };
  const QName& n = names[(data[0] & 0x7F) % (sizeof(names) / sizeof(names[0]))];
  // The high bit loads the file as a transition picture: as stored.
  const TLoadMode mode = data[0] & 0x80 ? lmAsStored : lmShow;
  const std::string path = FuzzScratchPath(n.Name);
  if (n.Folder) {
    ::mkdir(path.c_str(), 0700);
  } else {
    FuzzWriteFile(path, data + 1, size - 1);
  }
  TPictureKind kind =
      n.Folder ? pkNone
               : PictureKindOfContent(data + 1, std::min<size_t>(size - 1, DecoderHeadSize));
  if (kind == pkNone && !n.Folder) kind = PictureKindOfName(path);

  QTrackedState before;
  QRaster r;
  PrepareRaster(r, size);
  QRaster copy = r;
  const bool ok = Guarded([&] { return LoadPicture(path, r, mode); });
  // The caption's date from whatever the file is: a real day or none.
  QDate taken;
  if (!n.Folder && PictureExifDate(path, taken))
    FuzzCheck(DateValid(taken), "a picture's EXIF date is a real day");
  if (kind == pkNone) {
    FuzzCheck(!ok, "a file of no known kind gives false");
    FuzzCheck(std::memcmp(&copy, &r, sizeof r) == 0, "a file of no known kind is not touched");
  }
  if (ok && mode == lmAsStored) {
    CheckLoadedRaster(r, kind == pkJpeg);
    // What the show makes of a transition picture: its values, stretched to
    // the screen, as an 8-bit mask.
    const bool masked = Guarded([&] {
      if (r.BitsPerPixel == 8) GreyPalette(r.Palette);
      RasterResize(r, r, 40, 30);
      if (r.BitsPerPixel != 8) RasterConvert(r, r, 8, cmGrey);
      return true;
    });
    if (masked)
      FuzzCheck(r.Width == 40 && r.Height == 30 && r.BitsPerPixel == 8 && r.Size == 40 * 30,
                "a transition picture makes a mask of the screen's size");
  } else if (ok) {
    CheckLoadedRaster(r, kind == pkJpeg);
    // What the show does with every photo next: 24 bits unless it has
    // transparency, fitted to a screen of another shape on the noise
    // background, on a blurred fill, or cropped to the screen when the
    // shapes are close (the input's length picks). Extreme sides (a picture
    // of 1 x 30000) meet the resampler and the blur here, and transparent
    // pictures the compositing.
    QFitOptions options;
    options.Background = size % 2 ? bgBlur : bgNoise;
    options.FillScreen = size % 4 >= 2;
    const bool fitted = Guarded([&] {
      if (r.BitsPerPixel != 24 && !RasterHasTransparency(r)) RasterConvert(r, r, 24);
      FitToScreen(r, 40, 30, options);
      return true;
    });
    if (fitted)
      FuzzCheck(r.Width == 40 && r.Height == 30 && r.BitsPerPixel == 24 && r.Size == 40 * 30 * 3,
                "a loaded picture fits the screen");
  }
  RasterFree(r);

  // The whole agrees with the decoder the content (or the name) chose.
  if (kind != pkNone) {
    QRaster again;
    RasterInit(again);
    QPictureLoad load;
    load.Mode = mode;
    const bool direct = Guarded([&] { return DecoderOfKind(kind)->Load(path, again, &load); });
    FuzzCheck(direct == ok, "LoadPicture gives the result of the decoder it chose");
    RasterFree(again);
  }
  before.CheckUnchanged();
  return 0;
}

namespace {

// One optional decoder on the input as a file: a whole raster of 24 or 32
// bits, or a failure that leaves nothing behind.
template <class F> int FuzzDecoder(const uint8_t* data, size_t size, const char* name, F&& load) {
  const std::string path = FuzzScratchPath(name);
  FuzzWriteFile(path, data, size);
  QTrackedState before;
  QRaster r;
  PrepareRaster(r, size);
  const bool hadBuffer = r.Pixels != nullptr;
  const bool ok = Guarded([&] { return load(path, r); });
  if (ok) {
    CheckLoadedRaster(r, false);
    FuzzCheck(r.BitsPerPixel != 8, "an optional decoder gives 24 or 32 bits");
  }
  if (!ok && hadBuffer)
    FuzzCheck(MemIsTracked(r.Pixels), "a failed load leaves the owner's buffer");
  RasterFree(r);
  before.CheckUnchanged();
  return 0;
}

} // namespace

int FuzzWebpLoader(const uint8_t* data, size_t size) {
  return FuzzDecoder(data, size, "input.webp",
                     [](const std::string& p, QRaster& r) { return LoadWebpPicture(p, r); });
}

int FuzzHeifLoader(const uint8_t* data, size_t size) {
  return FuzzDecoder(data, size, "input.heic",
                     [](const std::string& p, QRaster& r) { return LoadHeifPicture(p, r); });
}

int FuzzTiffLoader(const uint8_t* data, size_t size) {
  return FuzzDecoder(data, size, "input.tif",
                     [](const std::string& p, QRaster& r) { return LoadTiffPicture(p, r); });
}

int FuzzGifLoader(const uint8_t* data, size_t size) {
  return FuzzDecoder(data, size, "input.gif",
                     [](const std::string& p, QRaster& r) { return LoadGifPicture(p, r); });
}

int FuzzExifReader(const uint8_t* data, size_t size) {
  const int32_t orientation = ExifOrientation(data, size);
  FuzzCheck(orientation >= 1 && orientation <= 8, "an EXIF orientation is 1 to 8");
  QDate taken;
  const bool dated = ExifDateTaken(data, size, taken);
  FuzzCheck(!dated || DateValid(taken), "an EXIF date is a real day");
  // A block that records an orientation or a date keeps it whatever
  // follows it.
  if ((orientation != 1 || dated) && size < (1u << 16)) {
    std::vector<uint8_t> longer(data, data + size);
    longer.resize(size + 64, 0xEE);
    FuzzCheck(ExifOrientation(longer.data(), longer.size()) == orientation,
              "bytes after the block change nothing");
    QDate again;
    FuzzCheck(ExifDateTaken(longer.data(), longer.size(), again) == dated && again == taken,
              "bytes after the block change no date");
  }
  // A block that starts as a TIFF file is one: read from a file at its
  // offsets, it gives the same date as in memory.
  if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) {
    const std::string path = FuzzScratchPath("exif.tif");
    FuzzWriteFile(path, data, size);
    QDate fromFile;
    FuzzCheck(PictureExifDate(path, fromFile) == dated && fromFile == taken,
              "a TIFF file's date is its block's");
  }
  return 0;
}

} // namespace lumivale
