// The picture service on Windows: every decoder of the Windows Imaging
// Component but the JPEG and PNG ones (the program's own decoders read
// those). The decoders are enumerated once, at the first question: their
// file-name extensions and the signatures they register. A file is decoded
// by the decoder its data matches, its first frame converted to 24-bit
// blue, green, red where it is a colour or grey photo without alpha, to 32
// bits with alpha otherwise, and its orientation read from the metadata where
// the format keeps one (TIFF's tag, HEIF's property, the photo-metadata
// property of other formats).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture_service.h"

namespace lumivale {

class QWicPictures : public QPictureService {
public:
  // The extensions the decoders list (".tif", ...); none when the component
  // cannot be created.
  std::vector<std::string> PictureExtensions() override;
  // True when a signature of a decoder, at its position, lies inside
  // Head and matches it; signatures counted from the end of the file are
  // left to the name.
  bool PictureMatches(const uint8_t* head, size_t size) override;
  // Through the decoder the data matches; the rows come in bands of 16,
  // with Target's Abandon asked before each.
  bool DecodePicture(const uint8_t* data, size_t size, const QPictureTarget& target,
                     int32_t& orientation) override;

  // One signature a decoder registers: at Position from the start, the
  // bytes Pattern where Mask has bits.
  struct QSignature {
    uint64_t Position = 0;
    std::vector<uint8_t> Pattern;
    std::vector<uint8_t> Mask;
  };

private:
  // Enumerates the decoders, once.
  void List();
  bool FListed = false;
  std::vector<std::string> FExtensions;
  std::vector<QSignature> FSignatures;
};

} // namespace lumivale
