// The formats of the system's own decoders (the picture service): their row
// comes after every other one of the decoder table, the loader checks what
// a file claims before it allocates, and a photo comes out as the other
// decoders give it. A stand-in system shows that on every host; on Windows
// the real one, the Windows Imaging Component under Wine, reads TIFF and
// BMP files written here (GIF files: optional_formats_test.cpp, on both
// systems), and every corrupt one fails cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "expect_pixels.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "input/picture.h"
#include "platform/picture_service.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::QScratchDir;
using testing::WriteFile;

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A system with one decoder: a file that starts with "SYS" holds a picture
// of Width x Height, whose pixels (blue, green, red and, with 4 Bytes,
// alpha) are Pixels.
class QStandInSystem : public QPictureService {
public:
  std::vector<std::string> Extensions = {".Sys", ".jpg"};
  int64_t Width = 3, Height = 2;
  int32_t Bytes = 4;
  int32_t Orientation = 1;
  std::vector<uint8_t> Pixels = std::vector<uint8_t>(3 * 2 * 4, 255);
  bool FailAfterPixels = false;
  // What the decodes did.
  int Decodes = 0;
  bool Refused = false;
  int Asked = 0;

  std::vector<std::string> PictureExtensions() override { return Extensions; }
  bool PictureMatches(const uint8_t* head, size_t size) override {
    return size >= 3 && std::memcmp(head, "SYS", 3) == 0;
  }
  bool DecodePicture(const uint8_t* data, size_t size, const QPictureTarget& target,
                     int32_t& orientation) override {
    ++Decodes;
    if (!PictureMatches(data, size)) return false;
    orientation = Orientation;
    uint8_t* to = target.Pixels(Width, Height, Bytes);
    Refused = !to;
    if (!to) return false;
    const size_t row = size_t(Width) * Bytes;
    for (int64_t y = 0; y < Height; ++y) {
      ++Asked;
      if (target.Abandon && target.Abandon()) return false;
      if (Pixels.size() >= (y + 1) * row)
        std::memcpy(to + y * row, Pixels.data() + y * row, row);
      else
        std::memset(to + y * row, 255, row);
    }
    return !FailAfterPixels;
  }
};

std::vector<uint8_t> SmallJpeg() {
  testing::QJpegPicture picture;
  picture.Width = 3;
  picture.Height = 2;
  return testing::EncodeJpeg(picture);
}

TEST(SystemPictures, TheSystemsRowTakesOnlyWhatNoOtherRowClaims) {
  QStandInSystem system;
  QUseHost use({.Pictures = &system});
  const std::vector<std::string> patterns = PicturePatterns();
  // Its names are listed once, after the program's own; one of them that
  // the JPEG row has stays JPEG's.
  const auto png = std::find(patterns.begin(), patterns.end(), "*.png");
  const auto sys = std::find(patterns.begin(), patterns.end(), "*.sys");
  EXPECT_LT(png, sys);
  EXPECT_NE(sys, patterns.end());
  EXPECT_EQ(std::count(patterns.begin(), patterns.end(), "*.jpg"), 1);
  EXPECT_EQ(PictureKindOfName("/p/a.SYS"), pkSystem);
  EXPECT_EQ(PictureKindOfName("/p/a.jpg"), pkJpeg);

  QScratchDir dir;
  const auto jpeg = SmallJpeg();
  const auto picture = Bytes("SYS picture");
  const struct {
    const char* Name;
    const std::vector<uint8_t>& Content;
    bool Loaded;
    bool BySystem;
  } cases[] = {
      {"a.sys", picture, true, true},
      {"a.png", picture, true, true},             // the content decides
      {"jpeg.sys", jpeg, true, false},            // a JPEG is always JPEG's
      {"noise.sys", Bytes("noise"), false, true}, // then the name decides
      {"noise.txt", Bytes("noise"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(dir.Path(c.Name), c.Content);
    const int decodes = system.Decodes;
    QScratchRaster scratch;
    EXPECT_EQ(LoadPicture(dir.Path(c.Name), scratch.raster), c.Loaded);
    EXPECT_EQ(system.Decodes - decodes, c.BySystem ? 1 : 0);
  }

  // A system without the decoder lists nothing of it.
  QPictureService none;
  QUseHost without({.Pictures = &none});
  const std::vector<std::string> fewer = PicturePatterns();
  EXPECT_EQ(std::find(fewer.begin(), fewer.end(), "*.sys"), fewer.end());
  EXPECT_EQ(PictureKindOfName("/p/a.sys"), pkNone);
}

TEST(SystemPictures, APhotoIsTurnedAndHasAlphaOnlyWhereAPixelIsTransparent) {
  // 3 x 2 pixels numbered in their blue bytes; the last one's alpha varies.
  std::vector<uint8_t> pixels, opaque;
  for (uint8_t i = 0; i < 6; ++i) {
    pixels.insert(pixels.end(), {i, 100, 200, 255});
    opaque.insert(opaque.end(), {i, 100, 200});
  }
  const struct {
    const char* Name;
    int32_t Bytes; // as the system gives them
    uint8_t LastAlpha;
    int32_t Orientation;
    TLoadMode Mode;
    int32_t Width, Bits;
    uint8_t FirstBlue; // of the picture as it comes out
  } cases[] = {
      {"opaque", 4, 255, 1, lmShow, 3, 24, 0},
      {"without alpha", 3, 0, 1, lmShow, 3, 24, 0},
      {"transparent", 4, 0, 1, lmShow, 3, 32, 0},
      // A quarter turn clockwise: the bottom left pixel comes to the top.
      {"turned", 4, 255, 6, lmShow, 2, 24, 3},
      {"as stored", 4, 255, 6, lmAsStored, 3, 24, 0},
  };
  QScratchDir dir;
  WriteFile(dir.Path("a.sys"), Bytes("SYS"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QStandInSystem system;
    QUseHost use({.Pictures = &system});
    system.Bytes = c.Bytes;
    system.Pixels = c.Bytes == 3 ? opaque : pixels;
    if (c.Bytes == 4) system.Pixels[23] = c.LastAlpha;
    system.Orientation = c.Orientation;
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    ASSERT_TRUE(LoadPicture(dir.Path("a.sys"), r, c.Mode));
    EXPECT_EQ(r.Width, c.Width);
    EXPECT_EQ(r.Height, 6 / c.Width);
    ASSERT_EQ(r.BitsPerPixel, c.Bits);
    EXPECT_EQ(r.Pixels[0], c.FirstBlue);
    EXPECT_EQ(r.Pixels[1], 100);
    EXPECT_EQ(r.Pixels[2], 200);
    if (c.Bits == 32) {
      EXPECT_EQ(r.Pixels[3], 255);
      EXPECT_EQ(r.Pixels[23], 0); // straight alpha, the colour kept
      EXPECT_EQ(r.Pixels[20], 5);
    }
  }
}

TEST(SystemPictures, RefusedStoppedOrFailedLoadsKeepNothing) {
  // A 16-byte file may stand for up to 65536 pixels.
  QScratchDir dir;
  WriteFile(dir.Path("a.sys"), Bytes("SYS is 16 bytes."));
  const struct {
    const char* Name;
    int64_t Width, Height;
    bool Loaded, Refused;
    int StopAt; // the load poll's call that asks to stop; 0: none
    bool Fails;
  } cases[] = {
      {"as much as the file holds", 256, 256, true, false, 0, false},
      {"more than the file holds", 257, 256, false, true, 0, false},
      {"forged huge", 20000, 20000, false, true, 0, false},
      {"too wide", 30001, 1, false, true, 0, false},
      {"empty", 0, 5, false, true, 0, false},
      {"stopped", 256, 256, false, false, 3, false},
      {"failed", 256, 256, false, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QStandInSystem system;
    QUseHost use({.Pictures = &system});
    system.Width = c.Width;
    system.Height = c.Height;
    system.FailAfterPixels = c.Fails;
    int polls = 0;
    if (c.StopAt) SetLoadPoll([&] { return ++polls >= c.StopAt; });
    const int32_t blocks = MemBlockCount();
    {
      QScratchRaster scratch;
      QRaster& r = scratch.raster;
      RasterAlloc(r, 2, 2, 24);
      const QRaster before = r;
      EXPECT_EQ(LoadPicture(dir.Path("a.sys"), r), c.Loaded);
      EXPECT_EQ(system.Refused, c.Refused);
      // Refused before the pixels: the raster is as it was.
      if (c.Refused) {
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
      }
    }
    SetLoadPoll(nullptr);
    if (c.StopAt) {
      EXPECT_EQ(system.Asked, c.StopAt) << "the decode went on after the stop";
    }
    EXPECT_EQ(MemBlockCount(), blocks);
    EXPECT_EQ(MonFileCount(), 0);
    EXPECT_EQ(MonDepth(), 0);
  }
}

#ifndef _WIN32

TEST(WindowsImaging, IsTheWindowsBuilds) {
  GTEST_SKIP() << "the system's picture decoders are Windows' (the Windows Imaging Component)";
}

#else

// A 16 x 8 picture of gradients, with an alpha ramp when Alpha.
constexpr auto Gradient = testing::GradientPicture;

TEST(WindowsImaging, TiffAndBmpShowTheirPixels) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    testing::QRgbaPicture Picture;
  } cases[] = {
      {"plain.tif", testing::EncodeTiff(Gradient(false)), Gradient(false)},
      {"alpha.tiff", testing::EncodeTiff(Gradient(true)), Gradient(true)},
      {"plain.bmp", testing::EncodeBmp(Gradient(false)), Gradient(false)},
      {"alpha.bmp", testing::EncodeBmp(Gradient(true)), Gradient(true)},
      {"bitmap.jpg", testing::EncodeBmp(Gradient(false)), Gradient(false)}, // what it is counts
  };
  QScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(dir.Path(c.Name), c.Bytes);
    QScratchRaster scratch;
    ASSERT_TRUE(LoadPicture(dir.Path(c.Name), scratch.raster));
    ExpectPixels(scratch.raster, c.Picture, 0);
  }
  EXPECT_EQ(MonFileCount(), 0);
}

TEST(WindowsImaging, TheSystemLeavesJpegAndPngToTheProgram) {
  const std::vector<std::string> names = PictureService().PictureExtensions();
  auto has = [&](const char* name) {
    return std::any_of(names.begin(), names.end(), [&](std::string n) {
      std::transform(n.begin(), n.end(), n.begin(), [](char c) { return char(std::tolower(c)); });
      return n == name;
    });
  };
  for (const char* name : {".tif", ".tiff", ".gif", ".bmp"}) EXPECT_TRUE(has(name)) << name;
  // The system's JPEG decoder would add ".exif"; Wine has no HEIF decoder.
  for (const char* name : {".jpg", ".jpeg", ".jfif", ".exif", ".png", ".heic"})
    EXPECT_FALSE(has(name)) << name;
  const struct {
    std::vector<uint8_t> Head;
    bool Matches;
  } heads[] = {
      {Bytes(std::string("II*\0", 4)), true},
      {Bytes(std::string("MM\0*", 4)), true},
      {Bytes("GIF89a"), true},
      {Bytes("BM6\0\0\0"), true},
      {SmallJpeg(), false},
      {Bytes("\x89PNG\r\n\x1A\n"), false},
      {Bytes(std::string("\0\0\0\x18"
                         "ftypheic\0\0\0\0",
                         16)),
       false},
      {Bytes("no picture"), false},
  };
  for (const auto& h : heads)
    EXPECT_EQ(PictureService().PictureMatches(h.Head.data(), h.Head.size()), h.Matches)
        << std::string(h.Head.begin(), h.Head.begin() + 4);
}

void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int count) {
  for (int i = 0; i < count; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(WindowsImaging, CorruptFilesFailAndKeepNothing) {
  const auto tiff = testing::EncodeTiff(Gradient(false));
  testing::QGifPicture frame;
  frame.Width = 16;
  frame.Height = 8;
  frame.Palette = {255, 0, 0, 0, 0, 255};
  for (uint32_t i = 0; i < 16 * 8; ++i) frame.Indices.push_back(uint8_t(i / 3 % 2));
  const auto gif = testing::EncodeGif(frame);
  const auto bmp = testing::EncodeBmp(Gradient(false));
  auto cut = [](std::vector<uint8_t> b, size_t size) {
    b.resize(size);
    return b;
  };
  // The first directory's width and length entries (tags 256, 257).
  auto huge = tiff;
  const size_t ifd = huge[4] | huge[5] << 8;
  PutLe(huge, ifd + 2 + 8, 20000, 4);
  PutLe(huge, ifd + 2 + 12 + 8, 20000, 4);
  // The strip put past the end of the file.
  auto astray = tiff;
  PutLe(astray, ifd + 2 + 5 * 12 + 8, 0x7FFFFF00u, 4);
  auto bmpHuge = bmp, bmpNoWidth = bmp;
  PutLe(bmpHuge, 18, 30000, 4);
  PutLe(bmpHuge, 22, 30000, 4);
  PutLe(bmpNoWidth, 18, 0, 4);
  // The GIF's codes beyond every table entry.
  auto gifNoise = gif;
  std::fill(gifNoise.end() - 40, gifNoise.end() - 2, 0xFF);
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"noise.tif", Bytes("not a picture at all")},
      {"header.tif", cut(tiff, 8)},
      {"half.tif", cut(tiff, tiff.size() / 2)},
      {"huge.tif", huge},
      {"astray.tif", astray},
      {"half.gif", cut(gif, gif.size() / 2)},
      {"noise.gif", gifNoise},
      {"header.bmp", cut(bmp, 2)},
      {"empty.bmp", {}},
      {"half.bmp", cut(bmp, bmp.size() / 2)},
      {"huge.bmp", bmpHuge},
      {"flat.bmp", bmpNoWidth},
  };
  QScratchDir dir;
  const int32_t blocks = MemBlockCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(dir.Path(c.Name), c.Bytes);
    {
      QScratchRaster scratch;
      EXPECT_FALSE(LoadPicture(dir.Path(c.Name), scratch.raster));
    }
    EXPECT_EQ(MemBlockCount(), blocks);
    EXPECT_EQ(MonFileCount(), 0);
    EXPECT_EQ(MonDepth(), 0);
  }
}

#endif

} // namespace
} // namespace lumivale
