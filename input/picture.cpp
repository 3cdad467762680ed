#include "input/picture.h"

#include <climits>
#include <cstring>
#include <utility>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "input/codec_pictures.h"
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
  const QDecoder* row = DecoderOfContent(Decoders(), head, size);
  return row ? row->Kind : pkNone;
}

TPictureKind PictureKindOfName(const std::string& fileName) {
  const QDecoder* row = DecoderOfName(Decoders(), fileName);
  return row ? row->Kind : pkNone;
}

std::vector<std::string> PicturePatterns() {
  std::vector<std::string> patterns;
  for (const std::string& extension : DecoderExtensions(Decoders()))
    patterns.push_back("*" + extension);
  return patterns;
}

bool LoadPicture(const std::string& fileName, QRaster& raster, TLoadMode mode) {
  uint8_t head[DecoderHeadSize] = {};
  const size_t size = ReadHead(fileName, head, sizeof head);
  const QDecoder* row = DecoderOfContent(Decoders(), head, size);
  if (!row) row = DecoderOfName(Decoders(), fileName);
  QPictureLoad load;
  load.Mode = mode;
  if (!row || !row->Load(fileName, raster, &load)) return false;
  if (mode == lmAsStored) return true;
  // An alpha channel that makes no pixel transparent goes, so that such a
  // photo is what every opaque one is. Turned and mirrored right after
  // decoding, so that everything after (mirroring, hue rotation, the fit)
  // sees the picture as it is meant. Turning a large photo takes a while: a
  // stop asked for by then ends the load first.
  try {
    RasterDropOpaqueAlpha(raster);
    if (load.Orientation != OrientationAsStored) LoadPollCheck();
    RasterOrient(raster, load.Orientation);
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

bool LoadPngPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  try {
    return PngReadFile(fileName, raster, load);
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
