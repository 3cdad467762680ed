/*
 * Builds picture files in memory and moves files between memory and a scratch folder. EncodePng
 * and EncodeJpeg turn a description into file bytes, after padding the samples with zeros or
 * cutting them to the size the picture needs, so a description may leave them out. The Exif
 * builders lay out their blocks by hand, in either byte order, ready for the Exif field of a
 * description. The small PNG makers go through EncodePng, and PngWithForgedChunk then replaces all
 * that follows the header chunk. Paths are UTF-8 strings that pass through FsPath on their way to
 * the standard library.
 */
#include "support/fixtures.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <jpeglib.h>
#include <stdexcept>

#include "platform/files.h"

namespace lumivale::testing {

QScratchDir::QScratchDir() : FRoot(CreateTempFolder("lumivale-input-")) {
  if (FRoot.empty()) throw std::runtime_error("no temporary folder can be made");
}

QScratchDir::~QScratchDir() {
  std::error_code ec;
  // The overload with an error code keeps a failed removal from throwing out of the destructor;
  // the folder then simply stays.
  std::filesystem::remove_all(FsPath(FRoot), ec);
}

std::string QScratchDir::Path(const std::string& name) const {
  return JoinPath(FRoot, name);
}

std::filesystem::path FsPath(const std::string& path) {
  // A path built from char8_t is read as UTF-8 on every host; one built from plain char would
  // follow the code page on Windows.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string HostPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', PathDelim);
  return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder + PathDelim + HostPath(name);
}

size_t PngRowBytes(const QPngPicture& picture) {
  int channels = 1;
  switch (picture.ColorType) {
  case 2:
    channels = 3;
    break;
  case 4:
    channels = 2;
    break;
  case 6:
    channels = 4;
    break;
  default:
    channels = 1;
  }
  // Counts bits and rounds up to whole bytes: 4 pixels of 1-bit grey take (4 + 7) / 8 = 1 byte, 3
  // pixels of 16-bit colour (144 + 7) / 8 = 18.
  return (static_cast<size_t>(picture.Width) * channels * picture.BitDepth + 7) / 8;
}

namespace {

void PngWriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Passed because libpng puts its own flush in place of a null one, and that would treat the vector
// as a stdio stream.
void PngFlushNothing(png_structp) {}

} // namespace

std::vector<uint8_t> EncodePng(const QPngPicture& picture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where both structs are freed before the
  // exception leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
  png_set_IHDR(png, info, picture.Width, picture.Height, picture.BitDepth, picture.ColorType,
               picture.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, picture.RepeatFirstRow ? 9 : 1);
  std::vector<png_color> palette;
  if (picture.ColorType == 3) {
    // An incomplete last triple is dropped: 7 bytes give two entries.
    for (size_t i = 0; i + 2 < picture.Palette.size(); i += 3)
      palette.push_back(
          png_color{picture.Palette[i], picture.Palette[i + 1], picture.Palette[i + 2]});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (picture.WritePhys) png_set_pHYs(png, info, picture.PhysX, picture.PhysY, picture.PhysUnit);
  if (!picture.Transparency.empty()) {
    const auto& t = picture.Transparency;
    png_color_16 colour{};
    // Joins the i-th big-endian byte pair, or gives 0 where the bytes run out: from {1, 2},
    // sample(0) is 258 and sample(1) is 0.
    auto sample = [&](size_t i) {
      return png_uint_16(t.size() > 2 * i + 1 ? t[2 * i] << 8 | t[2 * i + 1] : 0);
    };
    if (picture.ColorType == 0) colour.gray = sample(0);
    if (picture.ColorType == 2) {
      colour.red = sample(0);
      colour.green = sample(1);
      colour.blue = sample(2);
    }
    png_set_tRNS(png, info, picture.ColorType == 3 ? t.data() : nullptr,
                 picture.ColorType == 3 ? int(t.size()) : 0, &colour);
  }
  if (!picture.Exif.empty())
    png_set_eXIf_1(png, info, png_uint_32(picture.Exif.size()),
                   const_cast<png_bytep>(picture.Exif.data()));
  // Writes the chunks set above, so the palette, transparency and Exif must all be in place by
  // now.
  png_write_info(png, info);
  const size_t rowBytes = PngRowBytes(picture);
  if (picture.RepeatFirstRow) {
    std::vector<uint8_t> row = picture.Rows;
    row.resize(rowBytes);
    for (uint32_t y = 0; y < picture.Height; ++y) png_write_row(png, row.data());
  } else {
    std::vector<png_bytep> rows(picture.Height);
    std::vector<uint8_t> pixels = picture.Rows;
    pixels.resize(rowBytes * picture.Height);
    for (uint32_t y = 0; y < picture.Height; ++y) rows[y] = pixels.data() + y * rowBytes;
    // Takes all the rows at once because an interlaced picture is written in several passes over
    // them; the row-by-row branch above makes a single pass.
    png_write_image(png, rows.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> EncodeJpeg(const QJpegPicture& picture) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer, and buffer and size are final only after
  // jpeg_finish_compress. The bytes are therefore copied out after that call, and the buffer is
  // freed here by hand.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = picture.Width;
  cinfo.image_height = picture.Height;
  cinfo.input_components = picture.Components;
  cinfo.in_color_space =
      picture.Components == 1 ? JCS_GRAYSCALE : (picture.Components == 4 ? JCS_CMYK : JCS_RGB);
  // Picks its defaults from in_color_space, which must be set before, and resets the other
  // parameters, so quality, progression and arithmetic coding come after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, picture.Quality, TRUE);
  if (picture.Components == 4) {
    // CMYK stored as given; the Adobe marker tells readers the inks are inverted.
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    // jpeg_set_colorspace switches this marker on for CMYK, so the choice has to follow that call.
    cinfo.write_Adobe_marker = picture.AdobeInverted ? TRUE : FALSE;
  }
  if (picture.Progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = picture.Arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  if (!picture.Exif.empty()) {
    // A marker can be written only between jpeg_start_compress and the first row. The six bytes in
    // front identify the segment as Exif.
    std::vector<uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), picture.Exif.begin(), picture.Exif.end());
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, segment.data(), unsigned(segment.size()));
  }
  const size_t rowBytes = static_cast<size_t>(picture.Width) * picture.Components;
  std::vector<uint8_t> pixels = picture.Pixels;
  pixels.resize(rowBytes * picture.Height);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + cinfo.next_scanline * rowBytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

std::vector<uint8_t> ExifWithDateTaken(const std::string& taken, bool bigEndian, int orientation,
                                       int pointerType) {
  std::vector<uint8_t> out;
  auto u16 = [&](unsigned v) {
    const uint8_t hi = uint8_t(v >> 8), lo = uint8_t(v);
    out.insert(out.end(), bigEndian ? std::initializer_list<uint8_t>{hi, lo}
                                    : std::initializer_list<uint8_t>{lo, hi});
  };
  auto u32 = [&](uint32_t v) {
    u16(bigEndian ? v >> 16 : v & 0xFFFF);
    u16(bigEndian ? v & 0xFFFF : v >> 16);
  };
  const uint32_t entries = orientation > 0 ? 2 : 1;
  // Offsets count from the byte-order mark: 8 header bytes, a 2-byte entry count, 12 bytes an
  // entry and a 4-byte link. Without an orientation the second directory is at 26 and the text at
  // 44; with one, at 38 and 56. An entry added below must be counted here too.
  const uint32_t exifDirectory = 8 + 2 + 12 * entries + 4;
  const uint32_t text = exifDirectory + 2 + 12 + 4;
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(entries);
  if (orientation > 0) {
    u16(0x0112);
    u16(3);
    u32(1);
    u16(unsigned(orientation));
    // A short sits in the first two bytes of the 4-byte value field in either byte order; this
    // fills the rest.
    u16(0);
  }
  u16(0x8769);
  u16(unsigned(pointerType));
  u32(1);
  u32(exifDirectory);
  u32(0); // no next directory
  u16(1);
  u16(0x9003);
  u16(2); // ASCII
  // The count includes the terminating zero: 20 for a text of 19 characters.
  u32(uint32_t(taken.size() + 1));
  u32(text);
  u32(0);
  out.insert(out.end(), taken.begin(), taken.end());
  out.push_back(0);
  return out;
}

// The block is 38 bytes long whatever the type. The orientation comes second, so a reader has to
// step over another entry to find it.
std::vector<uint8_t> ExifWithOrientation(int orientation, bool bigEndian, int type) {
  std::vector<uint8_t> out;
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      out.push_back(uint8_t(v >> 8));
      out.push_back(uint8_t(v));
    } else {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8); // the first directory follows the header
  u16(2); // two entries: a resolution unit first, then the orientation
  u16(0x0128);
  u16(3);
  u32(1);
  u16(2);
  u16(0);
  u16(0x0112);
  u16(unsigned(type));
  u32(1);
  if (type == 3) { // a short fills the first half of the value field
    u16(unsigned(orientation));
    u16(0);
  } else {
    u32(uint32_t(orientation));
  }
  u32(0); // no next directory
  return out;
}

const char* const ForgedChunkTypes[6] = {"iTXt", "zTXt", "tEXt", "sPLT", "pCAL", "sCAL"};

const uint8_t TrnsSamples[8] = {0, 1, 1, 0, 1, 0, 0, 0};

std::vector<uint8_t> IndexedPngWithOpaqueTrns() {
  QPngPicture p;
  p.Width = 4;
  p.Height = 2;
  p.ColorType = 3;
  p.Palette = {255, 0, 0, 0, 0, 255};
  p.Transparency = {255, 255};
  // At the default depth of 8 each index is a byte of its own, so the samples serve as packed rows
  // unchanged.
  p.Rows.assign(TrnsSamples, TrnsSamples + 8);
  return EncodePng(p);
}

std::vector<uint8_t> GreyBitPngWithTrns() {
  QPngPicture p;
  p.Width = 4;
  p.Height = 2;
  p.ColorType = 0;
  p.BitDepth = 1;
  p.Transparency = {0, 0};
  p.Exif = ExifWithOrientation(3);
  for (int row = 0; row < 2; ++row) {
    uint8_t packed = 0;
    // The leftmost pixel goes into the highest bit: 0, 1, 1, 0 packs to 0x60 and 1, 0, 0, 0 to
    // 0x80.
    for (int x = 0; x < 4; ++x) packed |= uint8_t(TrnsSamples[row * 4 + x] << (7 - x));
    p.Rows.push_back(packed);
  }
  return EncodePng(p);
}

std::vector<uint8_t> PngWithForgedChunk(const char* type, uint32_t length) {
  QPngPicture dot;
  std::vector<uint8_t> out = EncodePng(dot);
  // The header chunk is 4 bytes of length, 4 of type, 13 of data and 4 of checksum. Cutting after
  // it leaves 33 bytes, and the 4 + 4 + 16 added below make 57.
  out.resize(8 + 25); // the signature and the header chunk
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (24 - 8 * i)));
  out.insert(out.end(), type, type + 4);
  for (int i = 0; i < 16; ++i) out.push_back(uint8_t('a' + i));
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(FsPath(path), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well, since the stream stays in its failed state through the write.
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(FsPath(path), std::ios::binary);
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> TestCardRgb(uint32_t width, uint32_t height) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 3];
      // Red reaches 255 in the last column: at width 5, column 2 gives 510 / 4 = 127. A width of 1
      // divides by 1 instead of 0. Blue stays below 255, as x + y is at most width + height - 2.
      q[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      q[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      q[2] = static_cast<uint8_t>((x + y) * 255 / (width + height));
    }
  return p;
}

} // namespace lumivale::testing
