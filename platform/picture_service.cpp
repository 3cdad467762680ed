#include "platform/picture_service.h"

namespace lumivale {

// A host without decoders of its own reads no format this way.
std::vector<std::string> QPictureService::PictureExtensions() {
  return {};
}

bool QPictureService::PictureMatches(const uint8_t*, size_t) {
  return false;
}

bool QPictureService::DecodePicture(const uint8_t*, size_t, const QPictureTarget&, int32_t&) {
  return false;
}

} // namespace lumivale
