#include "input/picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "platform/bitmap.h"
#include "platform/desktop/headless/headless.h"
#include "platform/files.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::QScratchDir;
using testing::WriteFile;

std::vector<uint8_t> SmallJpeg() {
  testing::QJpegPicture picture;
  picture.Width = 3;
  picture.Height = 2;
  return testing::EncodeJpeg(picture);
}

std::vector<uint8_t> SmallPng() {
  testing::QPngPicture picture;
  picture.Width = 2;
  picture.Height = 2;
  picture.ColorType = 6;
  return testing::EncodePng(picture);
}

TEST(LoadPicture, TheContentChoosesTheDecoderAndTheNameOnlyWhenItSaysNothing) {
  QScratchDir dir;
  const auto jpeg = SmallJpeg();
  const auto png = SmallPng();
  const std::vector<uint8_t> noise = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct {
    std::string Name; // inside the scratch folder
    const std::vector<uint8_t>* Bytes;
    bool Loaded;
    int32_t Bits;
  } cases[] = {
      {"IMG_1.JPG", &jpeg, true, 24},  {"img_2.jpg", &jpeg, true, 24},
      {"img_3.Png", &png, true, 32},   {"img_4.JPEG", &jpeg, true, 24},
      {"img_5.jpe", &jpeg, true, 24},  {"img_6.jfif", &jpeg, true, 24},
      {"a.jpg.png", &png, true, 32},   {"b.jpg.png", &jpeg, true, 24},
      {"photo.png", &jpeg, true, 24}, // a JPEG named .png
      {"photo.jpg", &png, true, 32},  // a PNG named .jpg
      {"img.bmp", &jpeg, true, 24},   // the content is a JPEG whatever the name
      {"noise.jpg", &noise, false, 0}, {"noise.bmp", &noise, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.Path(c.Name);
    WriteFile(path, *c.Bytes);
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    EXPECT_EQ(LoadPicture(path, r), c.Loaded);
    if (c.Loaded) {
      EXPECT_EQ(r.BitsPerPixel, c.Bits);
    }
    EXPECT_EQ(MonFileCount(), 0);
  }
}

TEST(LoadPicture, APhotoHasAlphaOnlyWhenSomePixelIsTransparent) {
  QScratchDir dir;
  testing::QPngPicture opaque; // an alpha channel that is 255 throughout
  opaque.Width = 2;
  opaque.ColorType = 6;
  opaque.Rows = {10, 20, 30, 255, 40, 50, 60, 255};
  std::vector<uint8_t> red(3), blue(3), white(4, 255), clear(4, 0);
  red[2] = 255;
  blue[0] = 255;
  // The pixels of the tRNS files (TrnsSamples) as a photo shows them, in
  // reading order, and as they are stored.
  std::vector<uint8_t> indexed, turned, stored(testing::TrnsSamples, testing::TrnsSamples + 8);
  for (int i = 0; i < 8; ++i) {
    const auto& colour = testing::TrnsSamples[i] ? blue : red;
    indexed.insert(indexed.end(), colour.begin(), colour.end());
    const auto& grey = testing::TrnsSamples[7 - i] ? white : clear; // a half turn
    turned.insert(turned.end(), grey.begin(), grey.end());
  }
  struct {
    std::string Name;
    std::vector<uint8_t> Bytes;
    TLoadMode Mode;
    int32_t Bits;
    std::vector<uint8_t> Pixels;
  } cases[] = {
      {"opaque_alpha.png", testing::EncodePng(opaque), lmShow, 24, {30, 20, 10, 60, 50, 40}},
      {"opaque_alpha_stored.png",
       testing::EncodePng(opaque),
       lmAsStored,
       32,
       {30, 20, 10, 255, 60, 50, 40, 255}},
      {"indexed.png", testing::IndexedPngWithOpaqueTrns(), lmShow, 24, indexed},
      {"indexed_stored.png", testing::IndexedPngWithOpaqueTrns(), lmAsStored, 8, stored},
      {"grey.png", testing::GreyBitPngWithTrns(), lmShow, 32, turned},
      {"grey_stored.png", testing::GreyBitPngWithTrns(), lmAsStored, 8, stored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(dir.Path(c.Name), c.Bytes);
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    EXPECT_TRUE(LoadPicture(dir.Path(c.Name), r, c.Mode));
    EXPECT_EQ(r.BitsPerPixel, c.Bits);
    if (r.BitsPerPixel == c.Bits) {
      EXPECT_EQ(std::vector<uint8_t>(r.Pixels, r.Pixels + r.Size), c.Pixels);
    }
  }
  // A GIF that names a transparent colour no pixel has.
  testing::QGifPicture gif;
  gif.Width = 2;
  gif.Indices = {0, 1};
  gif.Palette = {200, 100, 50, 0, 0, 0, 9, 9, 9};
  gif.Transparent = 2;
  WriteFile(dir.Path("unused_key.gif"), testing::EncodeGif(gif));
  QScratchRaster scratch;
  ASSERT_TRUE(LoadPicture(dir.Path("unused_key.gif"), scratch.raster));
  EXPECT_EQ(scratch.raster.BitsPerPixel, 24);
  EXPECT_EQ(scratch.raster.Pixels[2], 200);
}

TEST(LoadPicture, NeitherFoldersNorPipesAreOpened) {
  QScratchDir dir;
  const std::string folder = dir.Path("pics.png");
  std::filesystem::create_directory(folder);
  // The folder's name plays no part: the file's content does.
  const std::string inside = testing::JoinPath(folder, "holiday.bmp");
  WriteFile(inside, SmallJpeg());
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  EXPECT_TRUE(LoadPicture(inside, r));
  EXPECT_FALSE(LoadPicture(folder, r));
#ifndef _WIN32
  // Pipes are POSIX hosts' own.
  // A pipe would block the open for good: it is refused before, whatever
  // its name.
  for (const char* name : {"waiting.bmp", "waiting.jpg", "waiting.png"}) {
    const std::string pipe = dir.Path(name);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(LoadPicture(pipe, r)) << name;
  }
#endif
  EXPECT_FALSE(LoadPicture(dir.Path("missing.jpg"), r));
}

TEST(RasterFromBitmap, ScanLinesAreCopiedWithoutTheirPadding) {
  struct {
    TPixelFormat Format;
    int32_t Bits;
    int32_t Bytes;
  } cases[] = {{pf8bit, 8, 1},   {pf15bit, 15, 2}, {pf16bit, 16, 2},
               {pf24bit, 24, 3}, {pf32bit, 32, 4}, {pfDevice, 24, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bits);
    QBitmap bitmap;
    bitmap.SetPixelFormat(c.Format);
    bitmap.SetSize(3, 2); // 3 pixels: padded scan lines for every depth but 32
    for (int32_t y = 0; y < 2; ++y) {
      uint8_t* line = bitmap.ScanLine(y);
      for (int32_t i = 0; i < bitmap.Stride(); ++i) line[i] = static_cast<uint8_t>(y * 50 + i);
    }
    // The device format is converted to 24 bits first: read the lines after.
    std::vector<uint8_t> expected;
    if (c.Format == pfDevice) {
      QBitmap copy;
      copy.SetPixelFormat(pfDevice);
      copy.SetSize(3, 2);
      for (int32_t y = 0; y < 2; ++y)
        std::memcpy(copy.ScanLine(y), bitmap.ScanLine(y), bitmap.Stride());
      copy.SetPixelFormat(pf24bit);
      for (int32_t y = 0; y < 2; ++y)
        expected.insert(expected.end(), copy.ScanLine(y), copy.ScanLine(y) + 9);
    } else {
      for (int32_t y = 0; y < 2; ++y)
        expected.insert(expected.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * c.Bytes);
    }
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    RasterFromBitmap(&bitmap, r);
    ASSERT_EQ(r.BitsPerPixel, c.Bits);
    ASSERT_EQ(r.Size, 6 * c.Bytes);
    EXPECT_EQ(std::memcmp(r.Pixels, expected.data(), expected.size()), 0);
    EXPECT_EQ(bitmap.PixelFormat(), c.Format == pfDevice ? pf24bit : c.Format);
  }
}

TEST(RasterFromBitmap, UnsupportedOrEmptyBitmapsLeaveTheRasterAlone) {
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  RasterAlloc(r, 2, 1, 24);
  std::memset(r.Pixels, 0x31, 6);
  const QRaster before = r;
  for (TPixelFormat format : {pf1bit, pf4bit}) {
    QBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(5, 5);
    RasterFromBitmap(&bitmap, r);
  }
  QBitmap empty;
  RasterFromBitmap(&empty, r);
  RasterFromBitmap(nullptr, r);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  EXPECT_EQ(r.Pixels[5], 0x31);
}

TEST(CaptureScreen, ThePrimaryDisplayLandsInTheBitmap) {
  QHeadlessHost host(64, 48);
  QUseHost use(host);
  QBitmap bitmap;
  CaptureScreen(bitmap, false);
  ASSERT_EQ(bitmap.Width(), 64);
  ASSERT_EQ(bitmap.Height(), 48);
  EXPECT_EQ(bitmap.PixelFormat(), pfDevice); // keeps its format
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {17, 29}, {63, 47}})
    EXPECT_EQ(bitmap.PixelColor(x, y), QHeadlessHost::DesktopPixel(x, y, 64, 48));

  // And through RasterFromBitmap, as the slideshow does, a 24-bit raster.
  QScratchRaster scratch;
  QRaster& r = scratch.raster;
  RasterFromBitmap(&bitmap, r);
  ASSERT_EQ(r.BitsPerPixel, 24);
  const uint32_t c = QHeadlessHost::DesktopPixel(0, 0, 64, 48);
  EXPECT_EQ(r.Pixels[0], c & 0xFF);
  EXPECT_EQ(r.Pixels[1], (c >> 8) & 0xFF);
  EXPECT_EQ(r.Pixels[2], (c >> 16) & 0xFF);
}

TEST(CaptureScreen, APaletteDisplayGivesTheBitmapItsPalette) {
  QHeadlessHost host(16, 8);
  host.SetPaletteDisplay(true);
  QUseHost use(host);
  QBitmap bitmap;
  CaptureScreen(bitmap, true);
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_TRUE(bitmap.HasPalette());
  EXPECT_GT(bitmap.Palette().palNumEntries, 0);
}

TEST(CaptureScreen, NoDisplayLeavesTheBitmapAlone) {
  QUseHost use(DefaultServices());
  QBitmap bitmap;
  bitmap.SetSize(4, 4);
  CaptureScreen(bitmap, false);
  EXPECT_EQ(bitmap.Width(), 4);
}

} // namespace
} // namespace lumivale

namespace lumivale {
namespace {

TEST(LoadPicture, ALoadPollRunsThroughoutTheDecodeAndCanAbandonIt) {
  // Pictures large enough for many bands of rows: a baseline and a
  // progressive JPEG (whose scans are all read before the first row comes),
  // a PNG, a TIFF (read strip by strip; on Windows by the system's decoder,
  // band by band) and a GIF; a WebP is decoded in one call of its library,
  // which can only be stopped before it starts.
  QScratchDir dir;
  testing::QJpegPicture jpeg;
  jpeg.Width = 400;
  jpeg.Height = 300;
  jpeg.Pixels = testing::TestCardRgb(400, 300);
  WriteFile(dir.Path("baseline.jpg"), testing::EncodeJpeg(jpeg));
  jpeg.Progressive = true;
  WriteFile(dir.Path("progressive.jpg"), testing::EncodeJpeg(jpeg));
  testing::QPngPicture png;
  png.Width = 400;
  png.Height = 300;
  png.ColorType = 2;
  png.Rows = jpeg.Pixels;
  WriteFile(dir.Path("photo.png"), testing::EncodePng(png));
  testing::QRgbaPicture rgb;
  rgb.Width = 400;
  rgb.Height = 300;
  rgb.Pixels = jpeg.Pixels;
  WriteFile(dir.Path("photo.tif"), testing::EncodeTiff(rgb));
#ifndef _WIN32
  // WebP's encoder is the Linux build's.
  WriteFile(dir.Path("photo.webp"), testing::EncodeWebpLossy(rgb));
#endif
  testing::QGifPicture gif;
  gif.Width = 400;
  gif.Height = 300;
  gif.Palette = {0, 0, 0, 255, 255, 255};
  gif.Indices.resize(400 * 300);
  for (size_t i = 0; i < gif.Indices.size(); ++i) gif.Indices[i] = uint8_t(i / 7 % 2);
  WriteFile(dir.Path("photo.gif"), testing::EncodeGif(gif));
  const struct {
    const char* Name;
    int LeastCalls; // the poll's calls in a whole load
  } cases[] = {{"baseline.jpg", 10}, {"progressive.jpg", 10}, {"photo.png", 10},
               {"photo.tif", 10},    {"photo.gif", 10},
#ifndef _WIN32
               {"photo.webp", 1}
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int calls = 0;
    // Left alone, the poll is asked all along and the load completes.
    SetLoadPoll([&] { return ++calls < 0; });
    {
      QScratchRaster scratch;
      EXPECT_TRUE(LoadPicture(dir.Path(c.Name), scratch.raster));
    }
    const int whole = calls;
    EXPECT_GE(whole, c.LeastCalls);
    // Asked to stop, at once or half way, the load fails and keeps nothing:
    // no open file, no block beyond the raster's own, no frame left open.
    for (int stopAt : {1, std::max(1, whole / 2)}) {
      calls = 0;
      SetLoadPoll([&] { return ++calls >= stopAt; });
      const int32_t blocks = MemBlockCount();
      {
        QScratchRaster scratch;
        EXPECT_FALSE(LoadPicture(dir.Path(c.Name), scratch.raster));
      }
      EXPECT_EQ(calls, stopAt) << "the load went on after the poll asked it to stop";
      EXPECT_EQ(MemBlockCount(), blocks);
      EXPECT_EQ(MonFileCount(), 0);
      EXPECT_EQ(MonDepth(), 0);
    }
  }
  SetLoadPoll(nullptr);
  QScratchRaster scratch;
  EXPECT_TRUE(LoadPicture(dir.Path("baseline.jpg"), scratch.raster));
}

// Every cut of a file, and a stream of single-byte corruptions, must end in
// a clean result: false for every cut that loses picture data, no crash,
// no hang, nothing left registered.
TEST(LoadPicture, CutAndCorruptedFilesNeverCrash) {
  testing::QJpegPicture jpegPicture;
  jpegPicture.Width = 33;
  jpegPicture.Height = 17;
  jpegPicture.Pixels = testing::TestCardRgb(33, 17);
  testing::QPngPicture pngPicture;
  pngPicture.Width = 33;
  pngPicture.Height = 17;
  pngPicture.Interlaced = true;
  pngPicture.Rows = testing::TestCardRgb(33, 17);
  const auto jpeg = testing::EncodeJpeg(jpegPicture);
  const auto png = testing::EncodePng(pngPicture);
  QScratchDir dir;
  const int32_t blocks = MemBlockCount();
  for (const auto& [name, whole] : {std::pair{std::string("f.jpg"), jpeg}, {"f.png", png}}) {
    const std::string path = dir.Path(name);
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    // JPEG: the last bytes may be only the end marker and bit padding.
    const size_t lossy = name == "f.jpg" ? whole.size() - 8 : whole.size();
    for (size_t n = 0; n < lossy; n += 1 + n / 16) {
      WriteFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + n));
      EXPECT_FALSE(LoadPicture(path, r)) << name << " cut at " << n;
    }
    uint32_t seed = 99;
    for (int i = 0; i < 300; ++i) {
      auto bytes = whole;
      seed = seed * 134775813u + 1;
      bytes[(seed >> 8) % bytes.size()] ^= static_cast<uint8_t>(1 + (seed >> 24) % 255);
      WriteFile(path, bytes);
      LoadPicture(path, r); // either result; only a clean one
    }
    EXPECT_EQ(MonFileCount(), 0);
    EXPECT_EQ(MonDepth(), 0);
  }
  EXPECT_EQ(MemBlockCount(), blocks);
}

} // namespace
} // namespace lumivale
