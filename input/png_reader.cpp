#include "input/png_reader.h"

#include <png.h>

#include <climits>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "foundation/trace.h"
#include "input/codecs.h"
#include "input/exif.h"
#include "input/picture.h"
#include "platform/file_service.h"

namespace lumivale {

namespace {

// The reader whose file the read callback serves. Reads are not reentrant:
// the latest PngOpenFile owns it until its PngCloseFile.
QPngReader* CurrentReader = nullptr;

// The binding of the linked libpng: the handle marks a decided binding.
QCodecBinding PngBinding;

void DestroyStructures(QPngReader& reader) {
  if (reader.Png) {
    png_structp png = reader.Png;
    png_infop info = reader.Info;
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  reader.Png = nullptr;
  reader.Info = nullptr;
}

// Ancillary chunks the show never uses. libpng skips them as it reads
// (without taking memory for their contents or inflating them), so a
// forged length or a compressed bomb in one of them costs nothing.
const png_byte UnusedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0iCCP\0hIST\0"
                                "tIME\0oFFs\0sBIT\0gAMA\0cHRM\0sRGB\0bKGD\0";
constexpr int UnusedChunkCount = 15;

// The most bytes that one byte of deflate data can inflate to: a match of
// 258 bytes takes a length and a distance code of at least one bit each.
constexpr int64_t DeflateMostBytesPerByte = 1032;

// Whether a file of FileSize bytes can hold the pixels that its header
// claims. Its image data inflates to at least the pixels' bytes (filter
// bytes and interlacing only add to them) and is part of the file.
bool FileCanHoldPixels(const QPngReader& reader) {
  int64_t bitsPerPixel = reader.BitDepth;
  switch (reader.ColorType) {
  case PNG_COLOR_TYPE_RGB:
    bitsPerPixel *= 3;
    break;
  case PNG_COLOR_TYPE_GRAY_ALPHA:
    bitsPerPixel *= 2;
    break;
  case PNG_COLOR_TYPE_RGB_ALPHA:
    bitsPerPixel *= 4;
    break;
  default:
    break;
  }
  const int64_t pixelBytes = int64_t(reader.Width) * reader.Height * bitsPerPixel / 8;
  return pixelBytes <= DeflateMostBytesPerByte * reader.FileSize;
}

// Pixels per metre to dots per inch, halves to the even neighbour.
int32_t DotsPerInch(png_uint_32 perMetre) {
  return RoundInt(static_cast<long double>(perMetre) * 2.54L / 100.0L);
}

} // namespace

void PngReadCallback(png_struct_def* png, uint8_t* buffer, size_t length) {
  (void)png;
  if (!CurrentReader) throw EMon(MonErrorText(feCannotRead));
  LoadPollCheck(); // libpng reads the pixel data a few kilobytes at a time
  if (length > static_cast<size_t>(INT32_MAX)) {
    MonSetError(feCannotRead);
    throw EMon(MonErrorText(feCannotRead));
  }
  // A short read raises EMon inside MonFileRead. Should it only report its
  // code (an error lock, a frame already marked), libpng must still not get
  // the half-filled buffer back.
  if (MonFileRead(CurrentReader->File, buffer, static_cast<int32_t>(length)) != 0)
    throw EMon(MonErrorText(feCannotRead));
}

void PngErrorCallback(png_struct_def* png, const char* message) {
  (void)png;
  const std::string text = message ? message : "";
  MonSetErrorText(ecLibraryText, text);
  // Returning would make libpng jump to a buffer this reader never set up.
  throw EMon(text);
}

void PngWarningCallback(png_struct_def* png, const char* message) {
  (void)png;
  try {
    MonSetWarningText(ecLibraryText, message ? message : "");
  } catch (...) {
    // A warning never stops the read.
  }
}

bool PngBind() {
  try {
    if (PngBinding.Handle) return PngBinding.Ok;
    if (!PngBinding.Ok) return false;
    // libpng is linked in. What can still go wrong is a shared library of
    // another release series than the headers the reader was built with.
    PngBinding.Handle = reinterpret_cast<void*>(&png_access_version_number);
    if (png_access_version_number() / 100 != PNG_LIBPNG_VER / 100) PngBinding.Ok = false;
    if (!BindingAvailable(PngBinding)) FormatListRemove(ffPng, 3);
    return BindingAvailable(PngBinding);
  } catch (...) {
    return false;
  }
}

void PngUnbind() {
  PngBinding.Handle = nullptr;
}

void PngOpenFile(QPngReader& reader, const std::string& fileName) {
  MonRun([&] {
    reader = QPngReader{};
    // Only regular files are opened: a pipe would block the open for good,
    // and a folder fails only at the first read.
    QFileStatus st;
    if (!FileService().FileStatus(fileName, st) || !st.Regular) {
      CurrentFileName = fileName;
      MonSetError(feCannotOpen);
    }
    MonFileOpen(reader.File, fileName, 1);
    reader.FileSize = st.Size;
    CurrentReader = &reader;

    // The libpng structures are not tracked: they go on every exit, and a
    // failure in here must leave neither them nor the current reader behind.
    struct QOpenGuard {
      QPngReader& Reader;
      bool Done = false;
      ~QOpenGuard() {
        if (Done) return;
        DestroyStructures(Reader);
        if (CurrentReader == &Reader) CurrentReader = nullptr;
      }
    } guard{reader};

    uint8_t signature[4] = {};
    MonFileRead(reader.File, signature, 4);
    if (png_sig_cmp(signature, 0, 4) != 0) MonSetError(ieInvalidFormat);
    MonFileSeek(reader.File, 0);

    reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorCallback,
                                        PngWarningCallback);
    if (!reader.Png) MonSetError(ieCannotInitCompression);
    reader.Info = png_create_info_struct(reader.Png);
    if (!reader.Info) MonSetError(ieCannotInitCompression);
    png_set_read_fn(reader.Png, nullptr, PngReadCallback);
    png_set_keep_unknown_chunks(reader.Png, PNG_HANDLE_CHUNK_NEVER, UnusedChunks, UnusedChunkCount);
    // A chunk the reader keeps (eXIf, PLTE, tRNS, pHYs) cannot be longer
    // than the file that holds it: a length beyond that fails at its header
    // instead of reserving memory for data that is not there.
    png_set_chunk_malloc_max(reader.Png, png_alloc_size_t(st.Size > 0 ? st.Size : 1));
    png_read_info(reader.Png, reader.Info);

    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(reader.Png, reader.Info, &exifSize, &exif) != 0)
      reader.Orientation = ExifOrientation(exif, exifSize);

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(reader.Png, reader.Info, &resX, &resY, &unit) != 0) {
      if (unit == PNG_RESOLUTION_METER) {
        reader.ResolutionX = DotsPerInch(resX);
        reader.ResolutionY = DotsPerInch(resY);
      } else {
        reader.ResolutionX = 0;
        reader.ResolutionY = 0;
      }
    }

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(reader.Png, reader.Info, &width, &height, &depth, &colorType, nullptr, nullptr,
                 nullptr);
    reader.Width = width;
    reader.Height = height;
    reader.BitDepth = depth;
    reader.ColorType = colorType;
    guard.Done = true;
  });
}

void PngCloseFile(QPngReader& reader) {
  DestroyStructures(reader);
  MonFileClose(reader.File);
  if (CurrentReader == &reader) CurrentReader = nullptr;
  reader = QPngReader{};
}

bool PngReadFile(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  if (load) load->Orientation = OrientationAsStored;
  if (!PngBind()) return false;
  MonRun([&] {
    QPngReader reader;
    // Destroys the libpng structures when the read fails; the frame closes
    // the file and frees the row table.
    struct QReaderGuard {
      QPngReader& Reader;
      ~QReaderGuard() {
        DestroyStructures(Reader);
        if (CurrentReader == &Reader) CurrentReader = nullptr;
      }
    } guard{reader};

    PngOpenFile(reader, fileName);
    const int32_t fileDepth = reader.BitDepth;
    png_structp png = reader.Png;
    png_infop info = reader.Info;

    png_set_strip_16(png);
    png_set_packing(png);
    png_set_bgr(png);
    // Transparency comes out as 32-bit colour with alpha, composited when
    // the picture is prepared: grey with alpha (which the raster library has
    // no layout for) and, for a photo, any file whose tRNS chunk names a
    // transparent colour or palette entries (LoadPicture drops the alpha
    // again when it makes no pixel transparent). Opaque files, and the
    // pixels as stored, keep their own layout.
    const bool applyChunk = !load || load->Mode == lmShow;
    if (reader.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ||
        (applyChunk && png_get_valid(png, info, PNG_INFO_tRNS) != 0)) {
      png_set_tRNS_to_alpha(png);
      png_set_gray_to_rgb(png);
    }
    png_read_update_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    const int32_t channels = png_get_channels(png, info);

    // A header may claim any size up to 2^31 - 1 per side; the pixels are
    // only allocated when the picture is within the supported range and its
    // byte count fits the raster's signed 32-bit size.
    if (width == 0 || height == 0 || width > PictureMaxDimension || height > PictureMaxDimension ||
        channels < 1 || channels > 4)
      MonSetError(ieFormatNotSupported);
    RasterCheckedSize(static_cast<int32_t>(width), static_cast<int32_t>(height), channels);
    // A header claiming more pixels than the file's data can inflate to is
    // a forged or cut file: refused before its rows are allocated.
    if (!FileCanHoldPixels(reader)) MonSetError(ieDataCorrupted);

    RasterAlloc(raster, static_cast<int32_t>(width), static_cast<int32_t>(height), 8 * channels);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<size_t>(width) * static_cast<size_t>(channels))
      MonSetError(ieFormatNotSupported);

    png_bytep* rows = nullptr;
    MemAlloc(rows, static_cast<int32_t>(height * sizeof(png_bytep)));
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = raster.Pixels + y * rowBytes;
    png_read_image(png, rows);
    MemFree(rows);

    if (colorType == PNG_COLOR_TYPE_GRAY) {
      if (fileDepth <= 8) {
        // An even ramp over the 2^d sample values: steps of 255, 85, 17 or 1.
        const int32_t count = 1 << fileDepth;
        for (int32_t i = 0; i < count; ++i) {
          const uint8_t level = static_cast<uint8_t>(i * 255 / (count - 1));
          raster.Palette[3 * i] = raster.Palette[3 * i + 1] = raster.Palette[3 * i + 2] = level;
        }
      } else {
        // Stripped 16-bit samples are the high bytes: the full grey ramp.
        GreyPalette(&raster.Palette[0]);
      }
    } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp palette = nullptr;
      int count = 0;
      if (png_get_PLTE(png, info, &palette, &count) != 0 && palette && count > 0)
        PaletteCopyEntries(true, 3, count > 256 ? 256 : count, &raster.Palette[0],
                           reinterpret_cast<const uint8_t*>(palette));
    }
    raster.ResolutionX = reader.ResolutionX;
    raster.ResolutionY = reader.ResolutionY;

    png_read_end(png, nullptr);
    if (load) load->Orientation = reader.Orientation;
    PngCloseFile(reader);
  });
  return true;
}

} // namespace lumivale
