#include "input/decoders.h"

#include <cstring>

#include "input/codec_pictures.h"
#include "input/jpeg.h"
#include "input/picture.h"
#include "input/system_picture.h"

namespace lumivale {

namespace {

bool HasBytes(const uint8_t* head, size_t size, size_t at, const char* bytes, size_t count) {
  return at + count <= size && std::memcmp(head + at, bytes, count) == 0;
}

bool IsJpeg(const uint8_t* head, size_t size) {
  return HasBytes(head, size, 0, "\xFF\xD8\xFF", 3);
}

bool IsPng(const uint8_t* head, size_t size) {
  return HasBytes(head, size, 0, "\x89PNG\r\n\x1A\n", 8);
}

// Classic and big TIFF, in either byte order.
bool IsTiff(const uint8_t* head, size_t size) {
  return HasBytes(head, size, 0, "II*\0", 4) || HasBytes(head, size, 0, "MM\0*", 4) ||
         HasBytes(head, size, 0, "II+\0", 4) || HasBytes(head, size, 0, "MM\0+", 4);
}

bool IsGif(const uint8_t* head, size_t size) {
  return HasBytes(head, size, 0, "GIF87a", 6) || HasBytes(head, size, 0, "GIF89a", 6);
}

bool IsWebp(const uint8_t* head, size_t size) {
  return HasBytes(head, size, 0, "RIFF", 4) && HasBytes(head, size, 8, "WEBP", 4);
}

// The brands of the ISO media files that hold HEIF or AVIF pictures.
bool IsHeifBrand(const uint8_t* brand) {
  static const char* const Brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  for (const char* b : Brands)
    if (std::memcmp(brand, b, 4) == 0) return true;
  return false;
}

// An ISO media file: its first box is "ftyp" with a major brand, a minor
// version and the compatible brands, as far as the head reaches.
bool IsHeif(const uint8_t* head, size_t size) {
  if (!HasBytes(head, size, 4, "ftyp", 4) || size < 12) return false;
  const size_t box = size_t(head[0]) << 24 | size_t(head[1]) << 16 | size_t(head[2]) << 8 | head[3];
  if (IsHeifBrand(head + 8)) return true;
  for (size_t at = 16; at + 4 <= size && at + 4 <= box; at += 4)
    if (IsHeifBrand(head + at)) return true;
  return false;
}

// JPEG and PNG come first and need no optional library; the formats of the
// optional libraries follow, then those the system's own decoders read
// (whatever they are, a file of a format above stays with its row).
const QDecoder Table[] = {
    {pkJpeg, IsJpeg, ".jpg.jpeg.jpe.jfif", nullptr, clNoLibrary, LoadJpegPicture},
    {pkPng, IsPng, ".png", nullptr, clNoLibrary, LoadPngPicture},
    {pkTiff, IsTiff, ".tif.tiff", nullptr, clTiff, LoadTiffPicture},
    {pkGif, IsGif, ".gif", nullptr, clGif, LoadGifPicture},
    {pkWebp, IsWebp, ".webp", nullptr, clWebp, LoadWebpPicture},
    {pkHeif, IsHeif, ".heic.heif.hif.avif", nullptr, clHeif, LoadHeifPicture},
    {pkSystem, IsSystemPicture, "", SystemPictureExtensions, clNoLibrary, LoadSystemPicture},
};

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Calls Visit(extension) for each extension of Row ("." and lower case):
// the fixed ones, then those the system tells.
template <class F> void ForEachExtension(const QDecoder& row, F&& visit) {
  const std::string all = row.Extensions ? row.Extensions : "";
  for (size_t at = all.find('.'); at != std::string::npos;) {
    const size_t next = all.find('.', at + 1);
    visit(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  if (!row.SystemExtensions) return;
  std::vector<std::string> told;
  row.SystemExtensions(told);
  for (const std::string& extension : told)
    if (extension.size() > 1 && extension[0] == '.') visit(LowerAscii(extension));
}

} // namespace

std::span<const QDecoder> Decoders() {
  return Table;
}

const QDecoder* DecoderOfKind(TPictureKind kind) {
  for (const QDecoder& row : Table)
    if (row.Kind == kind) return &row;
  return nullptr;
}

bool DecoderAvailable(const QDecoder& row) {
  if (row.Library == clNoLibrary) return true;
  CodecBindingsInit();
  return BindingAvailable(CodecBinding(row.Library));
}

const QDecoder* DecoderOfContent(std::span<const QDecoder> table, const uint8_t* head,
                                 size_t size) {
  for (const QDecoder& row : table)
    if (row.Signature(head, size) && DecoderAvailable(row)) return &row;
  return nullptr;
}

const QDecoder* DecoderOfName(std::span<const QDecoder> table, const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string extension = LowerAscii(fileName.substr(dot));
  for (const QDecoder& row : table) {
    if (!DecoderAvailable(row)) continue;
    bool found = false;
    ForEachExtension(row, [&](const std::string& known) { found = found || known == extension; });
    if (found) return &row;
  }
  return nullptr;
}

std::vector<std::string> DecoderExtensions(std::span<const QDecoder> table) {
  std::vector<std::string> extensions;
  for (const QDecoder& row : table) {
    if (!DecoderAvailable(row)) continue;
    ForEachExtension(row, [&](const std::string& extension) {
      for (const std::string& earlier : extensions)
        if (earlier == extension) return;
      extensions.push_back(extension);
    });
  }
  return extensions;
}

} // namespace lumivale
