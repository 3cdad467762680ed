#include "input/jpeg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::EncodeJpeg;
using testing::QJpegPicture;
using testing::QScratchDir;
using testing::WriteFile;

// Largest channel difference between a decoded raster (blue, green, red) and
// source pixels (red, green, blue).
int MaxError(const QRaster& r, const std::vector<uint8_t>& rgb) {
  int worst = 0;
  // The pixel count comes from rgb, so callers check the raster's size first. Index 2 - c turns
  // the channel order round: for c = 0, red is byte 2 of the raster pixel and byte 0 of the source
  // pixel.
  for (size_t p = 0; p * 3 < rgb.size(); ++p)
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(int(r.Pixels[p * 3 + 2 - c]) - int(rgb[p * 3 + c])));
  return worst;
}

TEST(JpegLoader, ColourFilesDecodeToUnpaddedBlueGreenRedRows) {
  QScratchDir dir;
  struct {
    uint32_t Width, Height;
    bool Progressive;
  } cases[] = {{1, 1, false}, {3, 2, false}, {37, 19, false}, {37, 19, true}, {640, 17, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    QJpegPicture picture;
    picture.Width = c.Width;
    picture.Height = c.Height;
    picture.Quality = 100;
    picture.Progressive = c.Progressive;
    // Tiny pictures are one plain colour: chroma subsampling smears any
    // detail across their few pixels.
    if (c.Width < 16) {
      for (uint32_t p = 0; p < c.Width * c.Height; ++p)
        picture.Pixels.insert(picture.Pixels.end(), {200, 100, 30});
    } else {
      picture.Pixels = testing::TestCardRgb(c.Width, c.Height);
    }
    const std::string path = dir.Path("colour.jpg");
    WriteFile(path, EncodeJpeg(picture));
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    ASSERT_TRUE(LoadJpegPicture(path, r));
    EXPECT_EQ(r.BitsPerPixel, 24);
    EXPECT_EQ(r.BytesPerPixel, 3);
    EXPECT_EQ(r.Width, int32_t(c.Width));
    EXPECT_EQ(r.Height, int32_t(c.Height));
    // Rows follow each other without padding. At width 37 a row is 111 bytes, not a multiple of
    // four, so 37 x 19 must give exactly 2109 bytes; aligned rows would give more.
    EXPECT_EQ(r.Size, int32_t(c.Width * c.Height * 3));
    EXPECT_EQ(r.ResolutionX, 0);
    // JPEG is lossy even at quality 100, so a small difference per channel is allowed.
    EXPECT_LE(MaxError(r, picture.Pixels), 12);
  }
}

TEST(JpegLoader, DecodingUsesTheAccurateFullSizePath) {
  // The same file through plain libjpeg defaults (accurate DCT, fancy
  // upsampling) must give exactly the same bytes.
  QScratchDir dir;
  QJpegPicture picture;
  picture.Width = 45;
  picture.Height = 31;
  picture.Quality = 75;
  picture.Pixels = testing::TestCardRgb(45, 31);
  const auto bytes = EncodeJpeg(picture);
  const std::string path = dir.Path("ref.jpg");
  WriteFile(path, bytes);

  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Red comes first in the reference, the order MaxError expects of its second argument.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> reference(45 * 31 * 3);
  // libjpeg advances output_scanline by the rows it delivered, so the same counter ends the loop
  // and places the next row, at 135 bytes per row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &reference[info.output_scanline * 45 * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);

  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  ASSERT_TRUE(LoadJpegPicture(path, r));
  // Both decoders read the same bytes, so no loss from encoding enters here and the limit is 0. A
  // faster transform or plain upsampling in the loader would show as a difference.
  EXPECT_EQ(MaxError(r, reference), 0);
}

TEST(JpegLoader, GreyFilesGiveEqualChannels) {
  QScratchDir dir;
  QJpegPicture picture;
  picture.Width = 5;
  picture.Height = 3;
  picture.Components = 1;
  // The levels run from 0 to 14 * 17 = 238, so they stay within a byte and differ clearly from
  // pixel to pixel.
  for (int i = 0; i < 15; ++i) picture.Pixels.push_back(static_cast<uint8_t>(i * 17));
  const std::string path = dir.Path("grey.jpg");
  WriteFile(path, EncodeJpeg(picture));
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  ASSERT_TRUE(LoadJpegPicture(path, r));
  // 15 grey pixels still take three bytes each; the loop below relies on this size.
  ASSERT_EQ(r.Size, 45);
  for (int p = 0; p < 15; ++p) {
    EXPECT_EQ(r.Pixels[3 * p], r.Pixels[3 * p + 1]);
    EXPECT_EQ(r.Pixels[3 * p], r.Pixels[3 * p + 2]);
    EXPECT_NEAR(r.Pixels[3 * p], p * 17, 6);
  }
}

TEST(JpegLoader, CmykFilesBecomeTheirColours) {
  // Cyan ink over paper is cyan, magenta + yellow is red, full black is black,
  // for inks stored plainly and inverted (with the Adobe marker).
  struct {
    uint8_t C, M, Y, K;
    uint8_t Blue, Green, Red;
  } inks[] = {
      {255, 0, 0, 0, 255, 255, 0},
      {0, 255, 255, 0, 0, 0, 255},
      {0, 0, 0, 255, 0, 0, 0},
      {0, 0, 0, 0, 255, 255, 255},
  };
  QScratchDir dir;
  for (bool inverted : {true, false}) {
    for (const auto& ink : inks) {
      QJpegPicture picture;
      picture.Width = 8;
      picture.Height = 8;
      picture.Components = 4;
      picture.Quality = 100;
      picture.AdobeInverted = inverted;
      // All 64 pixels of the 8 x 8 block are alike, which keeps the coding loss small and lets the
      // first pixel stand for the picture. Inverted cyan is stored as 0, 255, 255, 255 in place of
      // 255, 0, 0, 0.
      for (int p = 0; p < 64; ++p)
        for (uint8_t v : {ink.C, ink.M, ink.Y, ink.K})
          picture.Pixels.push_back(inverted ? static_cast<uint8_t>(255 - v) : v);
      const std::string path = dir.Path("cmyk.jpg");
      WriteFile(path, EncodeJpeg(picture));
      QScratchRaster scratch;
      QRaster& r = scratch.raster;
      ASSERT_TRUE(LoadJpegPicture(path, r));
      ASSERT_EQ(r.BitsPerPixel, 24);
      EXPECT_NEAR(r.Pixels[0], ink.Blue, 4) << inverted;
      EXPECT_NEAR(r.Pixels[1], ink.Green, 4) << inverted;
      EXPECT_NEAR(r.Pixels[2], ink.Red, 4) << inverted;
    }
  }
}

// Offset of the frame header (baseline, progressive, or either of them
// arithmetic-coded) of a JPEG file.
size_t FindFrameHeader(const std::vector<uint8_t>& b) {
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF &&
        (b[i + 1] == 0xC0 || b[i + 1] == 0xC2 || b[i + 1] == 0xC9 || b[i + 1] == 0xCA))
      return i;
  return std::string::npos;
}

// A 16 x 16 picture whose frame header claims Width x Height.
std::vector<uint8_t> ForgedJpeg(uint16_t width, uint16_t height, bool arithmetic = false,
                                bool progressive = false) {
  QJpegPicture picture;
  picture.Width = 16;
  picture.Height = 16;
  picture.Arithmetic = arithmetic;
  picture.Progressive = progressive;
  picture.Pixels = testing::TestCardRgb(16, 16);
  auto b = EncodeJpeg(picture);
  const size_t sof = FindFrameHeader(b);
  b[sof + 5] = static_cast<uint8_t>(height >> 8);
  b[sof + 6] = static_cast<uint8_t>(height);
  b[sof + 7] = static_cast<uint8_t>(width >> 8);
  b[sof + 8] = static_cast<uint8_t>(width);
  return b;
}

TEST(JpegLoader, BadFilesGiveFalseAndLeaveTheRasterAsItWas) {
  QJpegPicture picture;
  picture.Width = 64;
  picture.Height = 48;
  picture.Pixels = testing::TestCardRgb(64, 48);
  const auto valid = EncodeJpeg(picture);
  auto corruptHeader = valid;
  corruptHeader[FindFrameHeader(valid) + 9] = 0; // no components
  testing::QPngPicture png;
  struct {
    std::string Name;
    std::vector<uint8_t> Bytes;
    bool BeforePixels; // the raster is untouched
  } cases[] = {
      {"zero-byte", {}, true},
      {"two bytes", {0xFF, 0xD8}, true},
      {"PNG data", testing::EncodePng(png), true},
      {"cut in header", std::vector<uint8_t>(valid.begin(), valid.begin() + 100), true},
      {"cut in data", std::vector<uint8_t>(valid.begin(), valid.begin() + valid.size() / 2), false},
      {"corrupt header", corruptHeader, true},
      {"wider than supported", ForgedJpeg(30001, 8), true},
      {"pixels beyond 32-bit size", ForgedJpeg(30000, 30000), true},
      {"largest header", ForgedJpeg(65500, 65500), true},
      {"zero height", ForgedJpeg(16, 0), true},
      // A header claiming far more than its scan holds, the scan ended by a
      // real end marker: cut short, not a mostly grey picture, and refused
      // before anything is allocated for it. The arithmetic decoder would
      // decode such a file whole without a word, and a multi-scan one
      // would first take its coefficients.
      {"scan shorter than the header", ForgedJpeg(20000, 20000), true},
      {"arithmetic scan shorter than the header", ForgedJpeg(4000, 4000, true), true},
      {"arithmetic multi-scan shorter than the header", ForgedJpeg(4000, 4000, true, true), true},
  };
  QScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.Path("bad.jpg");
    WriteFile(path, c.Bytes);
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    RasterAlloc(r, 2, 2, 8);
    std::memset(r.Pixels, 0x77, 4);
    const QRaster before = r;
    const int32_t blocks = MemBlockCount();
    EXPECT_FALSE(LoadJpegPicture(path, r));
    EXPECT_EQ(MemBlockCount(), blocks);
    EXPECT_EQ(MonFileCount(), 0);
    EXPECT_EQ(MonDepth(), 0);
    EXPECT_TRUE(RasterIsValid(r));
    if (c.BeforePixels) {
      EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
      EXPECT_EQ(r.Pixels[3], 0x77);
    }
  }
}

TEST(JpegLoader, AMissingEndMarkerAloneStillGivesTheWholePicture) {
  QScratchDir dir;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    QJpegPicture picture;
    picture.Width = 40;
    picture.Height = 24;
    picture.Progressive = progressive;
    picture.Pixels = testing::TestCardRgb(40, 24);
    const auto whole = EncodeJpeg(picture);
    const std::string path = dir.Path("whole.jpg"), cut = dir.Path("noend.jpg");
    WriteFile(path, whole);
    // The last two bytes are the end marker; all the picture data is still there.
    WriteFile(cut, std::vector<uint8_t>(whole.begin(), whole.end() - 2));
    QScratchRaster wholeScratch, cutScratch;
    QRaster &a = wholeScratch.raster, &b = cutScratch.raster;
    ASSERT_TRUE(LoadJpegPicture(path, a));
    ASSERT_TRUE(LoadJpegPicture(cut, b));
    ASSERT_EQ(a.Size, b.Size);
    EXPECT_EQ(std::memcmp(a.Pixels, b.Pixels, a.Size), 0);
    // Cutting into the last rows' data is a failure.
    WriteFile(cut, std::vector<uint8_t>(whole.begin(), whole.end() - 40));
    EXPECT_FALSE(LoadJpegPicture(cut, b));
    // So is a progressive file cut before one of its later scans: every row
    // would come, but blurred.
    for (size_t at = whole.size() - 2; progressive && at > 2; --at) {
      // Walks back from the end over the start-of-scan markers, 0xFF 0xDA. Inside coded data a
      // 0xFF byte is followed by a stuffed zero or a restart marker, so the pair does not turn up
      // there by chance.
      if (whole[at] != 0xFF || whole[at + 1] != 0xDA) continue;
      WriteFile(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + long(at)));
      EXPECT_FALSE(LoadJpegPicture(cut, b)) << "cut before the scan at " << at;
    }
  }
}

TEST(JpegLoader, ACutArithmeticCodedFileIsRefused) {
  // The arithmetic decoder fills missing data with zeros without a word;
  // a cut file would show as a garbled picture.
  QScratchDir dir;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    QJpegPicture picture;
    picture.Width = 64;
    picture.Height = 48;
    picture.Arithmetic = true;
    picture.Progressive = progressive;
    picture.Pixels = testing::TestCardRgb(64, 48);
    const auto whole = EncodeJpeg(picture);
    const std::string path = dir.Path("arith.jpg");
    WriteFile(path, whole);
    QScratchRaster scratch;
    // The uncut file has to load first; otherwise the refusals below could come from arithmetic
    // coding as such and not from the cut.
    ASSERT_TRUE(LoadJpegPicture(path, scratch.raster));
    // The smallest cut takes the two-byte end marker and the ten bytes before it, so even a short
    // loss of coded data must be noticed.
    for (size_t keep : {whole.size() / 2, whole.size() * 3 / 4, whole.size() - 12}) {
      WriteFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep)));
      EXPECT_FALSE(LoadJpegPicture(path, scratch.raster)) << keep << " of " << whole.size();
    }
  }
}

TEST(JpegLoader, MissingFoldersPipesAndUnreadableFilesGiveFalse) {
  QScratchDir dir;
  const std::string folder = dir.Path("x.jpg");
  std::filesystem::create_directory(folder);
  std::vector<std::string> paths{dir.Path("missing.jpg"), folder};
#ifndef _WIN32
  // Pipes and /proc are POSIX hosts' own.
  const std::string pipe = dir.Path("pipe.jpg");
  // The pipe has no writer. An ordinary blocking open for reading would wait for one without end,
  // so a loader that opened it that way would hang the test.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string unreadable = dir.Path("unreadable.jpg");
  // This link can be opened, but reading from offset 0 fails because nothing is mapped at that
  // address. It covers an error on read, as opposed to one on open.
  std::filesystem::create_symlink("/proc/self/mem", unreadable);
  paths.insert(paths.end(), {pipe, unreadable});
#endif
  for (const std::string& path : paths) {
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    EXPECT_FALSE(LoadJpegPicture(path, r)) << path;
    EXPECT_EQ(r.Pixels, nullptr);
    EXPECT_EQ(MonFileCount(), 0);
  }
}

} // namespace
} // namespace lumivale

namespace lumivale {
namespace {

TEST(JpegLoader, AFailureInsideThePixelsLeavesTheRecordOwningItsBuffer) {
  // The raster is allocated before the rows are decoded and is not taken
  // back when they fail: the record never points at a released block.
  QScratchDir dir;
  QJpegPicture picture;
  picture.Width = 200;
  picture.Height = 100;
  picture.Pixels = testing::TestCardRgb(200, 100);
  auto bytes = EncodeJpeg(picture);
  // Two thirds of the file keeps the header whole, so the raster gets its full size before the
  // data runs out.
  bytes.resize(bytes.size() * 2 / 3);
  const std::string path = dir.Path("cut.jpg");
  WriteFile(path, bytes);
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  const int32_t blocks = MemBlockCount();
  EXPECT_FALSE(LoadJpegPicture(path, r));
  EXPECT_TRUE(RasterIsValid(r));
  EXPECT_EQ(r.Size, 200 * 100 * 3);
  // The raster started empty, so the failed load leaves one block more, owned by r. RasterFree
  // must bring the count back.
  EXPECT_EQ(MemBlockCount(), blocks + 1);
  RasterFree(r);
  EXPECT_EQ(MemBlockCount(), blocks);
}

} // namespace
} // namespace lumivale
