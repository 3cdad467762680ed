#include "input/picture.h"

#include <climits>
#include <cstring>
#include <utility>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "input/codec_pictures.h"
#include "input/codecs.h"
#include "input/exif.h"
#include "input/jpeg.h"
#include "input/png_reader.h"
#include "platform/bitmap.h"
#include "platform/draw.h"
#include "platform/file_service.h"
#include "platform/windowing.h"
#include "raster/orient.h"

namespace lumivale {

namespace {

// The names that JPEG and PNG files go by; the optional formats take theirs
// from the readable format list, which loses them when their library is
// missing.
const char* const JpegExtensions[] = {".jpg", ".jpeg", ".jpe", ".jfif"};

TPictureKind KindOfFormat(int32_t number) {
  switch (number) {
  case ffTiff:
    return pkTiff;
  case ffGif:
    return pkGif;
  case ffWebp:
    return pkWebp;
  case ffHeif:
  case ffAvif:
    return pkHeif;
  default:
    return pkNone;
  }
}

// Calls Visit(kind, extension) for every extension ("." and lower case) the
// program reads now.
template <class F> void ForEachPictureExtension(F&& visit) {
  CodecBindingsInit();
  for (const char* extension : JpegExtensions) visit(pkJpeg, std::string(extension));
  visit(pkPng, std::string(".png"));
  for (const QFileFormat& format : ReadableFormats) {
    const TPictureKind kind = KindOfFormat(format.Number);
    if (kind == pkNone) continue;
    // The record runs its extensions together, each with its dot.
    const std::string all = format.Extensions;
    for (size_t at = all.find('.'); at != std::string::npos;) {
      const size_t next = all.find('.', at + 1);
      visit(kind, all.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
  }
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool HasBytes(const uint8_t* head, size_t size, size_t at, const char* bytes, size_t count) {
  return at + count <= size && std::memcmp(head + at, bytes, count) == 0;
}

// The brands of the ISO media files that hold HEIF or AVIF pictures.
bool IsHeifBrand(const uint8_t* brand) {
  static const char* const Brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  for (const char* b : Brands)
    if (std::memcmp(brand, b, 4) == 0) return true;
  return false;
}

// The first bytes of the file; none for a file that is not a regular one
// or cannot be read.
size_t ReadHead(const std::string& fileName, uint8_t* head, size_t size) {
  QFileService& files = FileService();
  QFileStatus st;
  if (!files.FileStatus(fileName, st) || !st.Regular) return 0;
  const QFileHandle file = files.FileOpen(fileName, QFileAccess::Read);
  if (file == NoFile) return 0;
  const int64_t got = files.FileRead(file, head, int64_t(size));
  files.FileClose(file);
  return got > 0 ? size_t(got) : 0;
}

std::function<bool()> loadPoll;

} // namespace

void SetLoadPoll(std::function<bool()> poll) {
  loadPoll = std::move(poll);
}

bool LoadPollAsksToStop() {
  return loadPoll && loadPoll();
}

void LoadPollCheck() {
  if (!LoadPollAsksToStop()) return;
  MonSetError(ieLoadAbandoned);
  // Under the error lock the frame only records the code; the load must end
  // all the same.
  throw EMon(MonErrorText(ieLoadAbandoned));
}

TPictureKind PictureKindOfContent(const uint8_t* head, size_t size) {
  if (HasBytes(head, size, 0, "\xFF\xD8\xFF", 3)) return pkJpeg;
  if (HasBytes(head, size, 0, "\x89PNG\r\n\x1A\n", 8)) return pkPng;
  if (HasBytes(head, size, 0, "GIF87a", 6) || HasBytes(head, size, 0, "GIF89a", 6)) return pkGif;
  if (HasBytes(head, size, 0, "RIFF", 4) && HasBytes(head, size, 8, "WEBP", 4)) return pkWebp;
  // Classic and big TIFF, in either byte order.
  if (HasBytes(head, size, 0, "II*\0", 4) || HasBytes(head, size, 0, "MM\0*", 4) ||
      HasBytes(head, size, 0, "II+\0", 4) || HasBytes(head, size, 0, "MM\0+", 4))
    return pkTiff;
  // An ISO media file: its first box is "ftyp" with a major brand, a minor
  // version and the compatible brands, as far as the head reaches.
  if (HasBytes(head, size, 4, "ftyp", 4) && size >= 12) {
    const size_t box =
        size_t(head[0]) << 24 | size_t(head[1]) << 16 | size_t(head[2]) << 8 | head[3];
    if (IsHeifBrand(head + 8)) return pkHeif;
    for (size_t at = 16; at + 4 <= size && at + 4 <= box; at += 4)
      if (IsHeifBrand(head + at)) return pkHeif;
  }
  return pkNone;
}

TPictureKind PictureKindOfName(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return pkNone;
  const std::string extension = LowerAscii(fileName.substr(dot));
  TPictureKind found = pkNone;
  ForEachPictureExtension([&](TPictureKind kind, const std::string& known) {
    if (found == pkNone && extension == known) found = kind;
  });
  return found;
}

std::vector<std::string> PicturePatterns() {
  std::vector<std::string> patterns;
  ForEachPictureExtension(
      [&](TPictureKind, const std::string& extension) { patterns.push_back("*" + extension); });
  return patterns;
}

bool LoadPicture(const std::string& fileName, QRaster& raster) {
  uint8_t head[32] = {};
  TPictureKind kind = PictureKindOfContent(head, ReadHead(fileName, head, sizeof head));
  if (kind == pkNone) kind = PictureKindOfName(fileName);
  int32_t orientation = OrientationAsStored;
  bool loaded = false;
  switch (kind) {
  case pkJpeg:
    loaded = LoadJpegPicture(fileName, raster, &orientation);
    break;
  case pkPng:
    loaded = LoadPngPicture(fileName, raster, &orientation);
    break;
  case pkTiff:
    loaded = LoadTiffPicture(fileName, raster, &orientation);
    break;
  case pkGif:
    loaded = LoadGifPicture(fileName, raster);
    break;
  case pkWebp:
    loaded = LoadWebpPicture(fileName, raster, &orientation);
    break;
  case pkHeif:
    loaded = LoadHeifPicture(fileName, raster);
    break;
  case pkNone:
    break;
  }
  if (!loaded) return false;
  // Turned and mirrored right after decoding, so that everything after
  // (mirroring, hue rotation, the fit) sees the picture as it is meant.
  // Turning a large photo takes a while: a stop asked for by then ends the
  // load first.
  try {
    if (orientation != OrientationAsStored) LoadPollCheck();
    RasterOrient(raster, orientation);
  } catch (...) {
    return false;
  }
  return true;
}

void ReadFileImage(const std::string& fileName, uint8_t*& data, int32_t& size) {
  MonRun([&] {
    QFileStatus st;
    if (!FileService().FileStatus(fileName, st) || !st.Regular) {
      CurrentFileName = fileName;
      MonSetError(feCannotOpen);
    }
    // An empty file holds no picture; a file past 1 GB is no photo either.
    if (st.Size <= 0) MonSetError(ieInvalidFormat);
    if (st.Size > INT32_MAX / 2) MonSetError(ieFormatNotSupported);
    int32_t file = 0;
    MonFileOpen(file, fileName, 1);
    size = static_cast<int32_t>(st.Size);
    MemAlloc(data, size);
    MonFileRead(file, data, size);
    MonFileClose(file);
  });
}

void PictureCheckSize(int64_t width, int64_t height, int32_t bytesPerPixel) {
  if (width <= 0 || height <= 0 || width > PictureMaxDimension || height > PictureMaxDimension)
    MonSetError(ieFormatNotSupported);
  RasterCheckedSize(int32_t(width), int32_t(height), bytesPerPixel);
}

bool LoadPngPicture(const std::string& fileName, QRaster& raster, int32_t* orientation) {
  try {
    return PngReadFile(fileName, raster, orientation);
  } catch (...) {
    return false;
  }
}

void RasterFromBitmap(QBitmap* bitmap, QRaster& raster) {
  if (!bitmap || bitmap->Empty()) return;
  if (bitmap->PixelFormat() == pfDevice) bitmap->SetPixelFormat(pf24bit);
  int32_t bits = 0;
  switch (bitmap->PixelFormat()) {
  case pf8bit:
    bits = 8;
    break;
  case pf15bit:
    bits = 15;
    break;
  case pf16bit:
    bits = 16;
    break;
  case pf24bit:
    bits = 24;
    break;
  case pf32bit:
    bits = 32;
    break;
  default:
    return; // 1-bit, 4-bit and custom layouts have no raster form
  }
  RasterAlloc(raster, bitmap->Width(), bitmap->Height(), bits);
  // The bitmap's scan lines are padded to 4 bytes; the raster's rows are not.
  const int32_t lineBytes = RasterLineBytes(raster);
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    std::memcpy(raster.Pixels + static_cast<size_t>(y) * lineBytes, bitmap->ScanLine(y),
                static_cast<size_t>(lineBytes));
}

void CaptureScreen(QBitmap& bitmap, bool wholeDesktop) {
  CaptureScreenRect(bitmap, wholeDesktop ? WindowService().DesktopRect()
                                         : WindowService().PrimaryMonitorRect());
}

void CaptureScreenRect(QBitmap& bitmap, const QRect& rect) {
  try {
    QWindowDC guard(WindowService().GetDesktopWindow());
    const QDC dc = guard.Get();
    if (!dc) return;

    if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) {
      // A palette display: the capture keeps the colours the screen used.
      QLogPalette block{}; // zeroed entries
      block.palVersion = 0x300;
      block.palNumEntries = 0;
      block.palNumEntries =
          static_cast<uint16_t>(GetSystemPaletteEntries(dc, 0, 256, block.palPalEntry));
      if (block.palNumEntries != 0) {
        QPalette palette = CreatePalette(&block);
        if (palette) {
          bitmap.SetPalette(PaletteEntries(palette));
          DeletePalette(palette);
        }
      }
    }

    const int32_t width = RectWidth(rect);
    const int32_t height = RectHeight(rect);
    bitmap.SetSize(width, height);
    BitBlt(bitmap.Canvas(), 0, 0, width, height, dc, rect.Left, rect.Top, SRCCOPY);
  } catch (...) {
    // Capture failures leave the bitmap as far as it got.
  }
}

} // namespace lumivale
