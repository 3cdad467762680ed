// The picture service: the system's own picture decoders, for the formats
// the program has no decoder of its own for on that system. It tells the
// file-name extensions of the formats they read, whether a file's first
// bytes are one of them, and decodes the first frame of a picture file into
// memory the caller hands over. JPEG and PNG are left out: the program
// reads them with its own decoders on every system, so that a photo gives
// the same pixels everywhere.
//
// The service itself has no decoders: a host without such decoders (POSIX,
// where the program binds its optional codec libraries instead) answers
// with it. Windows decodes through the Windows Imaging Component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace lumivale {

// Where a decode puts its pixels, and how it is stopped.
struct QPictureTarget {
  // Called once, when the picture's size is known and before any pixel is
  // decoded: the memory for Width x Height pixels of Bytes bytes (3 for a
  // format without alpha, else 4), or nullptr to refuse the picture (too
  // large, no memory), which ends the decode.
  std::function<uint8_t*(int64_t width, int64_t height, int32_t bytes)> Pixels;
  // Asked between bands of rows (empty: never): true abandons the decode.
  std::function<bool()> Abandon;
};

class QPictureService {
public:
  virtual ~QPictureService() = default;

  // The extensions of the file names the system's decoders read, each with
  // its dot, in any case; asked at every listing, so a host keeps its first
  // answer. None by default.
  virtual std::vector<std::string> PictureExtensions();

  // Whether the first bytes of a file, Head[0..Size), are those of a format
  // the system decodes (its signatures that lie inside them). False by
  // default.
  virtual bool PictureMatches(const uint8_t* head, size_t size);

  // Decodes the first frame of the picture file held in Data[0..Size), the
  // decoder chosen by the data itself: pixels of blue, green, red (and
  // straight alpha, where the format has alpha) bytes, rows from the top,
  // without padding, into the memory Target's Pixels gives. Orientation gets the orientation the
  // file's metadata records (1 to 8, the EXIF values; 1 when none), the
  // pixels being as stored. False when no system decoder reads the data,
  // when decoding fails, and when Target refuses or abandons the picture;
  // the memory may then hold part of the picture. False by default.
  virtual bool DecodePicture(const uint8_t* data, size_t size, const QPictureTarget& target,
                             int32_t& orientation);
};

// The installed picture service.
inline QPictureService& PictureService() {
  return *Host().Pictures;
}

} // namespace lumivale
