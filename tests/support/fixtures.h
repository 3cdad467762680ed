// Small picture files made on the fly for the tests and benchmarks, written
// with the encoding halves of libpng and libjpeg, and a scratch folder to
// hold them.
#pragma once

#include <cstdint>
#include <filesystem>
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

// A path of the program's (UTF-8) for the standard library's file calls,
// whatever the host's code page: a test that names files in any script
// makes them with this.
std::filesystem::path FsPath(const std::string& path);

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
  // tRNS: alpha per palette entry (type 3), or one grey (type 0) or red,
  // green, blue (type 2) 16-bit sample, big-endian; empty = none.
  std::vector<uint8_t> Transparency;
  std::vector<uint8_t> Exif; // eXIf contents; empty = none
  // A picture too large to hold as rows (not interlaced): Rows is its first
  // row, which every row repeats, written at the best compression (20000 x
  // 20000 grey pixels take about 430 KB).
  bool RepeatFirstRow = false;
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
  bool Arithmetic = false; // arithmetic entropy coding instead of Huffman
  int Quality = 95;
  std::vector<uint8_t> Pixels; // Width * Height * Components bytes
  std::vector<uint8_t> Exif;   // an APP1 "Exif" segment's block; empty = none
};

// The JPEG file bytes of the described picture.
std::vector<uint8_t> EncodeJpeg(const QJpegPicture& picture);

// An EXIF block (byte-order mark first) whose first directory records
// Orientation, in little- or big-endian order, as an entry of Type: 3 SHORT,
// 4 LONG, 9 signed LONG (or any other type number, written as a LONG).
std::vector<uint8_t> ExifWithOrientation(int orientation, bool bigEndian = false, int type = 3);

// An EXIF block (byte-order mark first) whose first directory points to an
// Exif directory recording DateTimeOriginal as the ASCII Taken (stored with
// its terminating zero), with the pointer as an entry of PointerType (4
// LONG, 13 IFD, or another type number, written as a LONG); with an
// Orientation above 0 the first directory records that too.
std::vector<uint8_t> ExifWithDateTaken(const std::string& taken, bool bigEndian = false,
                                       int orientation = 0, int pointerType = 4);

// The encoders below, for the optional formats, run on their libraries in
// the Linux build. The Windows build has none of those libraries: it
// writes TIFF and GIF files by hand instead (plain_encoders.cpp, the same
// pictures in an uncompressed strip and in codes without compression), and
// the tests that need WebP or HEIF files skip there with this reason.
constexpr const char* NoOptionalEncoders = "the Windows build has no encoders for WebP and HEIF";

// A picture for the optional formats: red, green, blue (and alpha) bytes.
struct QRgbaPicture {
  uint32_t Width = 1;
  uint32_t Height = 1;
  bool Alpha = false;
  std::vector<uint8_t> Pixels; // Width * Height * (Alpha ? 4 : 3) bytes
};

// A 16 x 8 picture of gradients (red right, green down, blue across), with
// an alpha ramp from fully transparent at the left when Alpha.
QRgbaPicture GradientPicture(bool alpha);

// Lossless WebP; with Exif, in the extended layout with an EXIF chunk.
std::vector<uint8_t> EncodeWebp(const QRgbaPicture& picture, const std::vector<uint8_t>& exif = {});
// A lossy WebP of the picture (quality 90).
std::vector<uint8_t> EncodeWebpLossy(const QRgbaPicture& picture);
// An uncompressed TIFF with the orientation tag (1 to 8; 0 = no tag).
std::vector<uint8_t> EncodeTiff(const QRgbaPicture& picture, int orientation = 0);
// A BMP of the picture, rows from the bottom: 24 bits, or 32 with alpha
// (the masks of a version 5 header). Written by hand on every host.
std::vector<uint8_t> EncodeBmp(const QRgbaPicture& picture);
// A GIF of the indexed picture: Indices (one byte a pixel), a palette of
// red, green, blue triples; Transparent the transparent index or -1.
struct QGifPicture {
  uint32_t Width = 1;
  uint32_t Height = 1;
  std::vector<uint8_t> Indices;
  std::vector<uint8_t> Palette;
  int Transparent = -1;
  bool Interlaced = false;
  bool SecondFrame = false; // append a second, different frame
  // The logical screen (0: the frame's size) and the frame's place on it.
  uint32_t ScreenWidth = 0, ScreenHeight = 0, Left = 0, Top = 0;
};
std::vector<uint8_t> EncodeGif(const QGifPicture& picture);
// The order in which a GIF frame of Height rows stores them: top to bottom,
// or in the four passes of an interlaced frame.
std::vector<uint32_t> GifRowOrder(uint32_t height, bool interlaced);
// HEIF (HEVC, Av1 false) or AVIF (Av1 true) at high quality; empty when
// the library has no encoder for it.
// With Exif, the file holds it as its Exif item.
std::vector<uint8_t> EncodeHeif(const QRgbaPicture& picture, bool av1,
                                const std::vector<uint8_t>& exif = {});
// An AVIF of the picture whose AV1 sequence header is broken: libheif's AV1
// decoder prints its complaint on the error stream, and the decode fails.
// Empty when the library has no AV1 encoder.
std::vector<uint8_t> AvifWithBrokenSequenceHeader(const QRgbaPicture& picture);

// Two 4 x 2 PNG files with a tRNS chunk, as transition pictures are drawn;
// both store the samples TrnsSamples, row by row. The indexed one has the
// palette red (index 0), blue (1) and a chunk that marks both entries
// opaque; the 1-bit grey one has a chunk that makes black (0) transparent,
// and an eXIf chunk that records a half turn (orientation 3).
extern const uint8_t TrnsSamples[8];
std::vector<uint8_t> IndexedPngWithOpaqueTrns();
std::vector<uint8_t> GreyBitPngWithTrns();

// A 57-byte PNG: the signature, a valid 1 x 1 header, then an ancillary
// chunk of type Type (such as "iTXt") whose length claims Length bytes, of
// which 16 follow before the file ends.
std::vector<uint8_t> PngWithForgedChunk(const char* type, uint32_t length = 0x3FFFFFF0u);

// The six chunk types of the forged-chunk PNGs found on real files.
extern const char* const ForgedChunkTypes[6];

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// A smooth colour test card of Width x Height as red, green, blue bytes.
std::vector<uint8_t> TestCardRgb(uint32_t width, uint32_t height);

} // namespace lumivale::testing
