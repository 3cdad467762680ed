/*
 * Lets the host's picture service recognise and decode picture files. The loader reads the file
 * whole, then the service works through two callbacks: one checks the claimed size and allocates
 * the raster, the other says whether to stop. Callbacks and loader alike turn exceptions into
 * return values, so the caller learns of a failure only as false.
 */
#include "input/system_picture.h"

#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "input/codec_pictures.h"
#include "input/exif.h"
#include "input/picture.h"
#include "platform/picture_service.h"

namespace lumivale {

bool IsSystemPicture(const uint8_t* head, size_t size) {
  return PictureService().PictureMatches(head, size);
}

void SystemPictureExtensions(std::vector<std::string>& extensions) {
  const std::vector<std::string> told = PictureService().PictureExtensions();
  extensions.insert(extensions.end(), told.begin(), told.end());
}

bool LoadSystemPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  if (load) load->Orientation = OrientationAsStored;
  try {
    QFileImage file;
    MonRun([&] { ReadFileImage(fileName, file.Data, file.Size); });
    QPictureTarget target;
    // Nothing raises through the system's decoder: a refusal is a null.
    target.Pixels = [&](int64_t width, int64_t height, int32_t bytes) -> uint8_t* {
      try {
        MonRun([&] {
          PictureCheckSize(width, height, bytes);
          PictureCheckData(width, height, file.Size);
        });
        RasterAlloc(raster, int32_t(width), int32_t(height), bytes == 3 ? 24 : 32);
        return raster.Pixels;
      } catch (...) {
        return nullptr;
      }
    };
    target.Abandon = [] {
      try {
        return LoadPollAsksToStop();
      } catch (...) {
        // A poll that raises counts as a request to stop, because the exception must not pass
        // through the system's decoder.
        return true;
      }
    };
    int32_t orientation = OrientationAsStored;
    if (!PictureService().DecodePicture(file.Data, size_t(file.Size), target, orientation))
      return false;
    RasterDropOpaqueAlpha(raster);
    // A recorded value out of range, such as 0, leaves the as-stored orientation set on entry.
    if (load && orientation >= 1 && orientation <= OrientationCount)
      load->Orientation = orientation;
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace lumivale
