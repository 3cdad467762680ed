// Small picture files made on the fly for the tests and benchmarks, written
// with the encoding halves of libpng and libjpeg, and a scratch folder to
// hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale::testing {

// A fresh folder under the system's temporary folder, removed with its files
// when the object goes.
class QScratchDir {
public:
  QScratchDir();
  ~QScratchDir();
  // JoinPath(Root(), Name).
  std::string Path(const std::string& name) const;
  const std::string& Root() const { return FRoot; }

private:
  std::string FRoot;
};

// Path with every '/' replaced by the host's folder separator.
std::string HostPath(std::string path);

// Folder + the host's folder separator + Name, where Name may hold '/'
// between its own parts: they become the host's separator too, so that a
// test writes "photos/a.png" on every host.
std::string JoinPath(const std::string& folder, const std::string& name);

struct QPngPicture {
  uint32_t Width = 1;
  uint32_t Height = 1;
  int ColorType = 2; // PNG colour type 0, 2, 3, 4 or 6
  int BitDepth = 8;
  bool Interlaced = false;
  // Packed rows as libpng takes them (big-endian 16-bit samples, packed
  // low depths), Height rows of RowBytes each.
  std::vector<uint8_t> Rows;
  std::vector<uint8_t> Palette; // red, green, blue triples for colour type 3
  bool WritePhys = false;
  uint32_t PhysX = 0;
  uint32_t PhysY = 0;
  int PhysUnit = 1; // 1 = metre
};

// Bytes of one packed row of the described picture.
size_t PngRowBytes(const QPngPicture& picture);

// The PNG file bytes of the described picture.
std::vector<uint8_t> EncodePng(const QPngPicture& picture);

struct QJpegPicture {
  uint32_t Width = 1;
  uint32_t Height = 1;
  int Components = 3;        // 1 grey, 3 colour (given as red, green, blue), 4 CMYK
  bool AdobeInverted = true; // CMYK only: store the inks inverted with the Adobe marker
  bool Progressive = false;
  int Quality = 95;
  std::vector<uint8_t> Pixels; // Width * Height * Components bytes
};

// The JPEG file bytes of the described picture.
std::vector<uint8_t> EncodeJpeg(const QJpegPicture& picture);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// A smooth colour test card of Width x Height as red, green, blue bytes.
std::vector<uint8_t> TestCardRgb(uint32_t width, uint32_t height);

} // namespace lumivale::testing
