/*
 * Writes PNG files into a scratch folder, some damaged on purpose, reads them back through the PNG
 * reader and compares the raster with bytes worked out by hand. In the tests of pixel layout the
 * palette is filled with a marker before the read, so that entries the reader should leave alone
 * can be told from those it wrote. Corrupt files start from a valid encoding whose chunks are
 * edited in place, and the checksum is recomputed when the failure is meant to come from a later
 * check. Failures arrive as EMon exceptions with details in the shared MonLastError, and the
 * block, file and frame counters show whether anything leaked.
 */
#include "input/png_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "foundation/trace.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::EncodePng;
using testing::QPngPicture;
using testing::QScratchDir;
using testing::WriteFile;

// Fills the palette with a marker, so that entries the reader leaves alone
// show.
void Mark(QRaster& r) {
  std::memset(r.Palette, 0xAB, sizeof r.Palette);
}

// Reads Bytes as a PNG file into R, marked first.
void ReadBytes(QRaster& r, const QScratchDir& dir, const std::vector<uint8_t>& bytes) {
  // The same file name is overwritten on each call, so one scratch folder serves a whole table of
  // cases.
  const std::string path = dir.Path("picture.png");
  WriteFile(path, bytes);
  Mark(r);
  EXPECT_TRUE(PngReadFile(path, r));
}

// Packs samples of Depth bits (1..8) into a row, most significant first.
std::vector<uint8_t> PackRow(const std::vector<int>& samples, int depth) {
  // The bit count is rounded up to whole bytes: 7 samples of 2 bits are 14 bits and take 2 bytes.
  // The vector starts at zero, which the OR below and the unused tail bits rely on.
  std::vector<uint8_t> row((samples.size() * depth + 7) / 8);
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t bit = i * depth;
    // Depth must divide 8 so that no sample straddles two bytes, and a sample must fit its depth
    // or it would spill into its neighbour. With depth 2, the sample 1 at index 1 starts at bit 2
    // and is shifted by 8 - 2 - 2 = 4, giving 0x10.
    row[bit / 8] |= static_cast<uint8_t>(samples[i] << (8 - depth - bit % 8));
  }
  return row;
}

TEST(PngReader, LowDepthGreyAndIndexedFilesGiveOneBytePerSample) {
  QScratchDir dir;
  for (int colorType : {0, 3}) {
    for (int depth : {1, 2, 4, 8}) {
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE("type " + std::to_string(colorType) + " depth " + std::to_string(depth) +
                     (interlaced ? " interlaced" : ""));
        // An indexed file gets 2, 1, 13 or 253 palette entries for depths 1, 2, 4 and 8, so beyond
        // depth 1 the palette is shorter than the depth allows.
        const int levels = 1 << depth;
        // Odd width and a palette with fewer entries than the depth allows.
        const int entries = colorType == 3 ? (levels > 2 ? levels - 3 : levels) : 0;
        const uint32_t width = 7, height = 3;
        QPngPicture picture;
        picture.Width = width;
        picture.Height = height;
        picture.ColorType = colorType;
        picture.BitDepth = depth;
        picture.Interlaced = interlaced;
        const int range = colorType == 3 ? entries : levels;
        std::vector<int> expected;
        for (uint32_t y = 0; y < height; ++y) {
          std::vector<int> samples;
          // Taking the remainder by the range keeps each index inside the palette, and adding y
          // makes rows differ where the range is above 1. With 13 entries, row 1 is 1, 4, 7, 10,
          // 0, 3, 6.
          for (uint32_t x = 0; x < width; ++x) samples.push_back((x * 3 + y) % range);
          expected.insert(expected.end(), samples.begin(), samples.end());
          auto row = PackRow(samples, depth);
          picture.Rows.insert(picture.Rows.end(), row.begin(), row.end());
        }
        for (int i = 0; i < entries; ++i) {
          picture.Palette.push_back(static_cast<uint8_t>(10 + i));  // red
          picture.Palette.push_back(static_cast<uint8_t>(100 + i)); // green
          picture.Palette.push_back(static_cast<uint8_t>(200 - i)); // blue
        }
        QScratchRaster scratch;
        QRaster& r = scratch.raster;
        ReadBytes(r, dir, EncodePng(picture));
        ASSERT_EQ(r.BitsPerPixel, 8);
        ASSERT_EQ(r.Width, 7);
        ASSERT_EQ(r.Height, 3);
        // 7 x 3 samples at one byte each, with no padding after the odd width.
        ASSERT_EQ(r.Size, 21);
        // Samples are stored as they are, not scaled: a 2-bit grey of 3 stays 3, and the palette
        // turns it into 255.
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(r.Pixels[i], expected[i]) << i;
        if (colorType == 0) {
          // Spreads the grey levels evenly up to 255: the step is 255, 85, 17 or 1 for depths 1,
          // 2, 4 and 8, and each division is exact.
          const int step = 255 / (levels - 1);
          for (int i = 0; i < levels; ++i)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(r.Palette[3 * i + c], i * step);
          // The first entry after the ramp must still hold the marker. At depth 8 the ramp takes
          // all 256 entries, so there is none after it to look at.
          if (levels < 256) {
            EXPECT_EQ(r.Palette[3 * levels], 0xAB);
          }
        } else {
          for (int i = 0; i < entries; ++i) {
            EXPECT_EQ(r.Palette[3 * i + 0], static_cast<uint8_t>(200 - i)); // blue first
            EXPECT_EQ(r.Palette[3 * i + 1], static_cast<uint8_t>(100 + i));
            EXPECT_EQ(r.Palette[3 * i + 2], static_cast<uint8_t>(10 + i));
          }
          // The reader must fill only the entries the file has, even when the depth could address
          // more.
          EXPECT_EQ(r.Palette[3 * entries], 0xAB);
        }
      }
    }
  }
}

// One pixel of colour type T at depth D with the given 16-bit samples, and
// the bytes the raster must hold for it.
struct QColourCase {
  int ColorType;
  int Depth;
  std::vector<uint16_t> Samples;
  int Bits;
  std::vector<uint8_t> Expected;
  // When set, all 256 palette entries must hold their own index; otherwise the palette must still
  // carry the marker.
  bool GreyRamp;
};

// The 16-bit samples show that the low byte is dropped, not rounded: 0x11FF must give 0x11, where
// scaling to the nearest value would give 0x12. Colour comes out blue first, with alpha last.
TEST(PngReader, EveryColourTypeAndDepthGivesItsLayout) {
  const QColourCase cases[] = {
      {2, 8, {0x11, 0x22, 0x33}, 24, {0x33, 0x22, 0x11}, false},
      {2, 16, {0x1180, 0x2280, 0x3380}, 24, {0x33, 0x22, 0x11}, false},
      {6, 8, {0x11, 0x22, 0x33, 0x44}, 32, {0x33, 0x22, 0x11, 0x44}, false},
      {6, 16, {0x11FF, 0x22FF, 0x33FF, 0x44FF}, 32, {0x33, 0x22, 0x11, 0x44}, false},
      // 16-bit grey keeps the high byte and gets the full grey ramp.
      {0, 16, {0x9A01}, 8, {0x9A}, true},
      // Grey with alpha becomes colour with alpha, for the compositing.
      {4, 8, {0x5C, 0x10}, 32, {0x5C, 0x5C, 0x5C, 0x10}, false},
      {4, 16, {0x5CEE, 0x10EE}, 32, {0x5C, 0x5C, 0x5C, 0x10}, false},
  };
  QScratchDir dir;
  for (const QColourCase& c : cases) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE("type " + std::to_string(c.ColorType) + " depth " + std::to_string(c.Depth));
      QPngPicture picture;
      picture.Width = 3; // odd width: rows carry no padding
      picture.Height = 2;
      picture.ColorType = c.ColorType;
      picture.BitDepth = c.Depth;
      picture.Interlaced = interlaced;
      for (uint32_t p = 0; p < picture.Width * picture.Height; ++p)
        for (uint16_t s : c.Samples) {
          // PNG stores 16-bit samples high byte first. At depth 8 only the low byte is pushed,
          // which is the whole sample.
          if (c.Depth == 16) picture.Rows.push_back(static_cast<uint8_t>(s >> 8));
          picture.Rows.push_back(static_cast<uint8_t>(s));
        }
      QScratchRaster scratch;
      QRaster& r = scratch.raster;
      ReadBytes(r, dir, EncodePng(picture));
      ASSERT_EQ(r.BitsPerPixel, c.Bits);
      const size_t bpp = c.Expected.size();
      ASSERT_EQ(r.Size, static_cast<int32_t>(3 * 2 * bpp));
      for (size_t p = 0; p < 6; ++p)
        for (size_t b = 0; b < bpp; ++b) ASSERT_EQ(r.Pixels[p * bpp + b], c.Expected[b]);
      if (c.GreyRamp) {
        for (int i = 0; i < 256; ++i) ASSERT_EQ(r.Palette[3 * i + 1], i);
      } else {
        EXPECT_EQ(r.Palette[0], 0xAB);
      }
    }
  }
}

// A palette file's chunk lists one alpha per entry and may stop early: with the single byte 0x00,
// entry 0 becomes clear and entry 1 stays at 0xFF. For grey and colour files the chunk names one
// transparent colour in 16-bit samples, so {0, 7} is grey 7. In the 1-bit case the row 0x40 holds
// the samples 0 and 1, and the 1 widens to 255.
TEST(PngReader, ATransparencyChunkGivesColourWithAlpha) {
  // Two pixels: the first of the transparent colour (or palette entry 0),
  // the second not; files without the chunk keep their own layout.
  struct {
    int ColorType;
    int Depth;
    std::vector<uint8_t> Rows;
    std::vector<uint8_t> Transparency;
    std::vector<uint8_t> Expected; // both pixels, blue, green, red, alpha
  } cases[] = {
      {3, 8, {0, 1}, {0x00, 0x80}, {30, 20, 10, 0x00, 60, 50, 40, 0x80}},
      {3, 2, {0x10}, {0x00}, {30, 20, 10, 0x00, 60, 50, 40, 0xFF}},
      {0, 8, {7, 9}, {0, 7}, {7, 7, 7, 0, 9, 9, 9, 255}},
      {0, 1, {0x40}, {0, 0}, {0, 0, 0, 0, 255, 255, 255, 255}},
      {2, 8, {1, 2, 3, 4, 5, 6}, {0, 1, 0, 2, 0, 3}, {3, 2, 1, 0, 6, 5, 4, 255}},
  };
  QScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.ColorType) + " depth " + std::to_string(c.Depth));
    QPngPicture picture;
    picture.Width = 2;
    picture.Height = 1;
    picture.ColorType = c.ColorType;
    picture.BitDepth = c.Depth;
    picture.Rows = c.Rows;
    picture.Palette = {10, 20, 30, 40, 50, 60};
    picture.Transparency = c.Transparency;
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    ReadBytes(r, dir, EncodePng(picture));
    ASSERT_EQ(r.BitsPerPixel, 32);
    EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + 8), c.Expected);
  }
}

TEST(PngReader, ResolutionComesFromThePhysChunkInDotsPerInch) {
  struct {
    bool Present;
    uint32_t PerUnit;
    int Unit;
    int32_t Dpi;
  } cases[] = {
      {true, 3780, 1, 96},  {true, 2835, 1, 72}, {true, 2500, 1, 64}, // 63.5 -> 64
      {true, 7500, 1, 190},                                           // 190.5 -> 190
      {true, 3780, 0, 0},   {false, 0, 0, 0},
  };
  QScratchDir dir;
  for (const auto& c : cases) {
    QPngPicture picture;
    picture.WritePhys = c.Present;
    picture.PhysX = c.PerUnit;
    // The vertical value is twice the horizontal one, so a reader that swapped the axes or copied
    // one to the other would fail.
    picture.PhysY = c.PerUnit * 2;
    picture.PhysUnit = c.Unit;
    picture.Rows = {1, 2, 3};
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    ReadBytes(r, dir, EncodePng(picture));
    EXPECT_EQ(r.ResolutionX, c.Dpi) << c.PerUnit;
    if (c.Present && c.Unit == 1)
      EXPECT_EQ(r.ResolutionY, RoundInt(c.PerUnit * 2 * 2.54L / 100));
    else
      EXPECT_EQ(r.ResolutionY, 0);
  }
}

// PNG chunk surgery for the corrupt fixtures.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  // The casts come before the shifts because a bare byte is promoted to signed int, where moving a
  // value of 0x80 or more up by 24 bits would reach the sign bit.
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}
// Writes the value high byte first over four existing bytes; the vector must already reach at + 4,
// as nothing is inserted.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// Offset of the length field of the first chunk of Type.
size_t FindChunk(const std::vector<uint8_t>& b, const char* type) {
  // The first chunk follows the 8-byte PNG signature.
  size_t at = 8;
  while (at + 8 <= b.size()) {
    if (std::memcmp(&b[at + 4], type, 4) == 0) return at;
    // A chunk is its data plus 12 bytes for length, type and checksum. The header chunk at 8 has
    // 13 data bytes, so the next chunk starts at 8 + 12 + 13 = 33.
    at += 12 + Be32(b, at);
  }
  // Callers use the result as an index without testing it, so they must ask for a chunk type the
  // file is known to contain.
  return std::string::npos;
}
// The bitwise form of the CRC-32 that PNG uses. The subtraction gives a mask of all ones when the
// low bit is set and zero otherwise, so the polynomial is applied without a branch.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}
void FixCrc(std::vector<uint8_t>& b, size_t chunk) {
  const uint32_t length = Be32(b, chunk);
  // The checksum covers the type and the data but not the length field, hence the start at chunk +
  // 4 and the count length + 4. Call this after the last edit to the chunk, with its length field
  // still correct, since that field locates the checksum.
  PutBe32(b, chunk + 8 + length, Crc32(&b[chunk + 4], length + 4));
}
// A header that claims Width x Height (with a correct CRC) over tiny data.
std::vector<uint8_t> ForgedSize(uint32_t width, uint32_t height, int colorType) {
  QPngPicture picture;
  picture.Width = 2;
  picture.Height = 2;
  picture.ColorType = colorType;
  auto b = EncodePng(picture);
  const size_t ihdr = FindChunk(b, "IHDR");
  // Width and height are the first two fields of the header data, which starts 8 bytes into the
  // chunk. The checksum is redone afterwards, or libpng would refuse the file for that before its
  // size was looked at.
  PutBe32(b, ihdr + 8, width);
  PutBe32(b, ihdr + 12, height);
  FixCrc(b, ihdr);
  return b;
}

// One damaged file and the failure it must cause: Category and Code are compared with
// MonLastError, Text with the message of the exception.
struct QFailCase {
  std::string Name;
  std::vector<uint8_t> Bytes;
  int32_t Category;
  int32_t Code;
  std::string Text;  // expected EMon message; empty: any
  bool Early = true; // refused before the pixels are allocated
};

TEST(PngReader, BadFilesRaiseTheirErrorAndReleaseEverything) {
  QPngPicture good;
  good.Width = 5;
  good.Height = 4;
  good.Rows = testing::TestCardRgb(5, 4);
  const std::vector<uint8_t> valid = EncodePng(good);

  auto badIhdrCrc = valid;
  // The header's data is 13 bytes long, so this is the first byte of its checksum. The XOR is
  // certain to change it whatever its value.
  badIhdrCrc[FindChunk(valid, "IHDR") + 8 + 13] ^= 0xFF;
  auto badIdatCrc = valid;
  const size_t idat = FindChunk(valid, "IDAT");
  badIdatCrc[idat + 8 + Be32(valid, idat)] ^= 0xFF;
  auto badSignatureTail = valid;
  // With the first four bytes intact the error comes as library text, while a file that differs
  // from the start, such as the JPEG case, is an invalid format.
  badSignatureTail[6] = 0; // the first four bytes still match
  auto badData = valid;
  // The checksum is made right again below, so that the failure comes from decompression. The low
  // four bits of 0x5A are 10, and a zlib stream must have 8 there for deflate.
  for (size_t i = 0; i < Be32(valid, idat); ++i) badData[idat + 8 + i] = 0x5A;
  FixCrc(badData, idat);
  // The "huge" case needs 30000 x 30000 x 4 = 3,600,000,000 bytes, too many for a signed 32-bit
  // count. The last case needs 400,000,000, which fits, but deflate expands by roughly 1000 to 1
  // at best and the file is tiny. The cases with Early false fail only once the pixel data is
  // being read.
  QFailCase cases[] = {
      {"zero-byte", {}, ecFile, feCannotRead, "Cannot read from file."},
      {"three bytes", {0x89, 'P', 'N'}, ecFile, feCannotRead, "Cannot read from file."},
      {"JPEG data",
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'},
       ecImage,
       ieInvalidFormat,
       "Invalid image format."},
      {"text",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
       ecImage,
       ieInvalidFormat,
       "Invalid image format."},
      {"signature tail", badSignatureTail, ecLibraryText, MonTextCode, ""},
      {"cut in header", std::vector<uint8_t>(valid.begin(), valid.begin() + 20), ecFile,
       feCannotRead, "Cannot read from file."},
      {"cut in data", std::vector<uint8_t>(valid.begin(), valid.begin() + idat + 12), ecFile,
       feCannotRead, "Cannot read from file.", false},
      {"header CRC", badIhdrCrc, ecLibraryText, MonTextCode, "IHDR: CRC error"},
      {"data CRC", badIdatCrc, ecLibraryText, MonTextCode, "IDAT: CRC error", false},
      {"corrupt data", badData, ecLibraryText, MonTextCode, "", false},
      // Sizes beyond the supported range or the 32-bit byte count fail
      // before any pixel memory is taken.
      {"wide", ForgedSize(30001, 1, 2), ecImage, ieFormatNotSupported,
       "Image format not supported."},
      {"huge", ForgedSize(30000, 30000, 6), ecMemory, meInvalidRequest, "Invalid memory request."},
      {"absurd", ForgedSize(INT32_MAX, INT32_MAX, 2), ecLibraryText, MonTextCode, ""},
      // Within the range, but more pixels than the file could inflate to.
      {"more than the data holds", ForgedSize(20000, 20000, 0), ecImage, ieDataCorrupted,
       "Image data corrupted."},
  };
  QScratchDir dir;
  for (const QFailCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.Path("bad.png");
    WriteFile(path, c.Bytes);
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    Mark(r);
    // Taken after the scratch raster exists, so the comparison below covers just what the read
    // itself acquired.
    const int32_t blocks = MemBlockCount();
    const int32_t files = MonFileCount();
    try {
      PngReadFile(path, r);
      ADD_FAILURE() << "no EMon";
    } catch (const EMon& e) {
      EXPECT_EQ(MonLastError.Category, c.Category);
      EXPECT_EQ(MonLastError.Code, c.Code);
      if (!c.Text.empty()) {
        EXPECT_EQ(std::string(e.what()), c.Text);
      }
      // For library errors the exception's message and the recorded text must agree, which also
      // checks the cases that leave Text empty.
      if (c.Code == MonTextCode) {
        EXPECT_EQ(std::string(e.what()), MonLastError.Text);
      }
    }
    EXPECT_EQ(MemBlockCount(), blocks);
    EXPECT_EQ(MonFileCount(), files);
    EXPECT_EQ(MonDepth(), 0);
    // Nothing was allocated for the pixels of a picture refused early.
    if (c.Early) {
      EXPECT_EQ(r.Pixels, nullptr);
    }
  }
}

TEST(PngReader, FilesThatCannotBeOpenedOrReadFailWithFileErrors) {
  QScratchDir dir;
  const std::string missing = dir.Path("missing.png");
  const std::string folder = dir.Path("folder.png");
  // A folder exists under its path, yet it must give the same error as a missing file.
  std::filesystem::create_directory(folder);
  struct QCase {
    std::string Path;
    int32_t Code;
    std::string Text;
  };
  std::vector<QCase> cases{
      {missing, feCannotOpen, "Cannot open file: " + missing},
      {folder, feCannotOpen, "Cannot open file: " + folder},
  };
#ifndef _WIN32
  // Pipes and /proc are POSIX hosts' own.
  // A pipe would block an open for good; it must be refused, not waited on.
  const std::string pipe = dir.Path("pipe.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Reading /proc/self/mem at offset 0 fails with an I/O error even for root,
  // who may read any file whatever its permission bits.
  const std::string unreadable = dir.Path("unreadable.png");
  // The link leads to something that can be opened but not read, so this case expects the read
  // error while the others expect the open error.
  std::filesystem::create_symlink("/proc/self/mem", unreadable);
  cases.push_back({pipe, feCannotOpen, "Cannot open file: " + pipe});
  cases.push_back({unreadable, feCannotRead, "Cannot read from file."});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    Mark(r);
    try {
      PngReadFile(c.Path, r);
      ADD_FAILURE() << "no EMon";
    } catch (const EMon& e) {
      EXPECT_EQ(MonLastError.Category, ecFile);
      EXPECT_EQ(MonLastError.Code, c.Code);
      EXPECT_EQ(std::string(e.what()), c.Text);
    }
    EXPECT_EQ(MonFileCount(), 0);
  }
}

TEST(PngReader, WarningsAreRecordedAndTheReadGoesOn) {
  QPngPicture picture;
  picture.Width = 2;
  picture.Height = 1;
  picture.Rows = {1, 2, 3, 4, 5, 6};
  picture.WritePhys = true;
  picture.PhysX = picture.PhysY = 3780;
  auto bytes = EncodePng(picture);
  // A second pHYs chunk after the first is a duplicate libpng warns about.
  const size_t phys = FindChunk(bytes, "pHYs");
  const size_t length = 12 + Be32(bytes, phys);
  // The chunk is copied out first because a vector must not be given a range of its own elements
  // to insert. For pHYs, with 9 data bytes, the length is 21.
  std::vector<uint8_t> chunk(bytes.begin() + phys, bytes.begin() + phys + length);
  bytes.insert(bytes.begin() + phys + length, chunk.begin(), chunk.end());
  QScratchDir dir;
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  ReadBytes(r, dir, bytes);
  EXPECT_EQ(r.Pixels[0], 3);
  // 3780 per metre is still reported as 96, so the repeated chunk did not disturb the resolution.
  EXPECT_EQ(r.ResolutionX, 96);

  // The callback itself records the warning and returns, also inside a frame.
  MonClearWarning();
  // The callback gets a null libpng pointer here, so it must record the warning without using that
  // pointer.
  MonRun([] { PngWarningCallback(nullptr, "iCCP: known incorrect sRGB profile"); });
  EXPECT_EQ(MonLastWarning.Category, ecLibraryText);
  EXPECT_EQ(MonLastWarning.Code, MonTextCode);
}

TEST(PngReader, ARasterThatHadABufferKeepsItAfterAFailedRead) {
  QScratchDir dir;
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  Mark(r);
  // Gives the raster a small buffer of its own, so that the read starts from one already in use
  // and not from an empty raster.
  RasterAlloc(r, 2, 2, 8);
  const std::string path = dir.Path("cut.png");
  QPngPicture picture;
  picture.Width = 40;
  picture.Height = 40;
  picture.Rows = testing::TestCardRgb(40, 40);
  auto bytes = EncodePng(picture);
  // The closing IEND chunk is only 12 bytes, so cutting 40 also removes 28 bytes of what comes
  // before it.
  bytes.resize(bytes.size() - 40);
  WriteFile(path, bytes);
  EXPECT_THROW(PngReadFile(path, r), EMon);
  // The raster must be consistent after the exception; its old size and contents are not compared.
  EXPECT_TRUE(RasterIsValid(r));
}

TEST(PngReader, OpenFileReadsTheHeaderAndCloseFileClearsTheRecord) {
  QScratchDir dir;
  QPngPicture picture;
  picture.Width = 9;
  picture.Height = 4;
  picture.ColorType = 6;
  picture.BitDepth = 16;
  picture.WritePhys = true;
  picture.PhysX = 2835;
  picture.PhysY = 3780;
  const std::string path = dir.Path("head.png");
  WriteFile(path, EncodePng(picture));
  QPngReader reader;
  PngOpenFile(reader, path);
  EXPECT_EQ(reader.Width, 9u);
  EXPECT_EQ(reader.Height, 4u);
  // The reader reports the depth stored in the file, 16, although a full read delivers 8 bits per
  // channel.
  EXPECT_EQ(reader.BitDepth, 16);
  EXPECT_EQ(reader.ColorType, 6);
  EXPECT_EQ(reader.ResolutionX, 72);
  EXPECT_EQ(reader.ResolutionY, 96);
  EXPECT_NE(reader.Png, nullptr);
  // The file stays open between PngOpenFile and PngCloseFile, so each successful open needs its
  // close.
  EXPECT_EQ(MonFileCount(), 1);
  PngCloseFile(reader);
  EXPECT_EQ(reader.Png, nullptr);
  EXPECT_EQ(reader.Info, nullptr);
  EXPECT_EQ(MonFileCount(), 0);

  // A header libpng rejects: the structures it had are destroyed again.
  auto bytes = EncodePng(picture);
  bytes[FindChunk(bytes, "IHDR") + 8 + 13] ^= 0x55;
  WriteFile(path, bytes);
  // A failed open cleans up after itself: the pointers are null and the file is closed without a
  // call to PngCloseFile. The record closed above is reused here, which shows that it can be
  // opened again.
  EXPECT_THROW(PngOpenFile(reader, path), EMon);
  EXPECT_EQ(reader.Png, nullptr);
  EXPECT_EQ(reader.Info, nullptr);
  EXPECT_EQ(MonFileCount(), 0);
}

TEST(PngReader, TheLinkedLibraryIsUsable) {
  // PngBind must report success with the libpng this test program is linked to.
  EXPECT_TRUE(PngBind());
}

} // namespace
} // namespace lumivale
