#include "input/picture.h"

#include <cstring>
#include <utility>

#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "input/jpeg.h"
#include "input/png_reader.h"
#include "platform/bitmap.h"
#include "platform/draw.h"
#include "platform/windowing.h"

namespace lumivale {

namespace {

// Only the ASCII letters change, whatever the bytes of the rest of the name.
std::string UpperAscii(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::function<bool()> loadPoll;

} // namespace

void SetLoadPoll(std::function<bool()> poll) {
  loadPoll = std::move(poll);
}

void LoadPollCheck() {
  if (!loadPoll || !loadPoll()) return;
  MonSetError(ieLoadAbandoned);
  // Under the error lock the frame only records the code; the load must end
  // all the same.
  throw EMon(MonErrorText(ieLoadAbandoned));
}

bool LoadPicture(const std::string& fileName, QRaster& raster) {
  // A substring test on the whole name, folders included: ".JPG" wins over
  // ".PNG", and ".JPEG" is not recognised.
  const std::string upper = UpperAscii(fileName);
  if (upper.find(".JPG") != std::string::npos) return LoadJpegPicture(fileName, raster);
  if (upper.find(".PNG") != std::string::npos) return LoadPngPicture(fileName, raster);
  return false;
}

bool LoadPngPicture(const std::string& fileName, QRaster& raster) {
  try {
    return PngReadFile(fileName, raster);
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

    const QRect rect =
        wholeDesktop ? WindowService().DesktopRect() : WindowService().PrimaryMonitorRect();
    const int32_t width = RectWidth(rect);
    const int32_t height = RectHeight(rect);
    bitmap.SetSize(width, height);
    BitBlt(bitmap.Canvas(), 0, 0, width, height, dc, rect.Left, rect.Top, SRCCOPY);
  } catch (...) {
    // Capture failures leave the bitmap as far as it got.
  }
}

} // namespace lumivale
