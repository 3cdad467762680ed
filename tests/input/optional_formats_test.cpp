// The formats of the optional codec libraries: one file of each with its
// pixels checked, transparency where the format has it, and the program
// without the libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "expect_pixels.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "input/codec_pictures.h"
#include "input/codec_types.h"
#include "input/codecs.h"
#include "input/picture.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::QRgbaPicture;
using testing::QScratchDir;

// GIF files are read on both systems: by giflib on Linux, by the system's
// decoder on Windows.
TEST(OptionalFormats, GifGivesItsFirstFrameWithItsTransparentColour) {
  QScratchDir dir;
  testing::QGifPicture g;
  g.Width = 5;
  g.Height = 11; // enough rows for every interlace pass
  g.Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  for (uint32_t i = 0; i < g.Width * g.Height; ++i) g.Indices.push_back(uint8_t((i / 5 + i) % 4));
  g.SecondFrame = true;
  for (bool interlaced : {false, true})
    for (int transparent : {-1, 3}) {
      SCOPED_TRACE(std::to_string(interlaced) + " " + std::to_string(transparent));
      g.Interlaced = interlaced;
      g.Transparent = transparent;
      const std::string path = dir.Path("anim.gif");
      testing::WriteFile(path, testing::EncodeGif(g));
      QScratchRaster scratch;
      const QRaster& r = scratch.raster;
      ASSERT_TRUE(LoadPicture(path, scratch.raster));
      ASSERT_EQ(r.Width, 5);
      ASSERT_EQ(r.Height, 11);
      ASSERT_EQ(r.BitsPerPixel, transparent < 0 ? 24 : 32);
      for (uint32_t i = 0; i < g.Width * g.Height; ++i) {
        const int index = g.Indices[i];
        const uint8_t* px = r.Pixels + i * r.BytesPerPixel;
        if (index == transparent) {
          EXPECT_EQ(px[3], 0) << i;
          continue;
        }
        EXPECT_EQ(px[2], g.Palette[index * 3]) << i;
        EXPECT_EQ(px[1], g.Palette[index * 3 + 1]) << i;
        EXPECT_EQ(px[0], g.Palette[index * 3 + 2]) << i;
        if (r.BytesPerPixel == 4) {
          EXPECT_EQ(px[3], 255);
        }
      }
    }
}

#ifdef _WIN32
TEST(OptionalFormats, AreTestedOnLinux) {
  GTEST_SKIP() << testing::NoOptionalEncoders;
}
#else

// A 16 x 8 picture of gradients, with an alpha ramp when Alpha.
constexpr auto Gradient = testing::GradientPicture;

// One encoded file and the pixels it must show. Name is also the file name on disk, so its
// extension is part of the case; Tolerance is the largest allowed channel difference, 0 for
// lossless coding.
struct QFormatCase {
  const char* Name;
  std::vector<uint8_t> Bytes;
  QRgbaPicture Picture;
  int Tolerance;
};

TEST(OptionalFormats, OneFileOfEachShowsItsPixels) {
  QScratchDir dir;
  std::vector<QFormatCase> cases = {
      {"lossless.webp", testing::EncodeWebp(Gradient(false)), Gradient(false), 0},
      {"alpha.webp", testing::EncodeWebp(Gradient(true)), Gradient(true), 0},
      {"lossy.webp", testing::EncodeWebpLossy(Gradient(false)), Gradient(false), 24},
      {"plain.tif", testing::EncodeTiff(Gradient(false)), Gradient(false), 0},
      // libtiff hands alpha back premultiplied; undoing it rounds a little
      // where alpha is low.
      {"alpha.tiff", testing::EncodeTiff(Gradient(true)), Gradient(true), 0},
      {"phone.heic", testing::EncodeHeif(Gradient(false), false), Gradient(false), 24},
      {"modern.avif", testing::EncodeHeif(Gradient(false), true), Gradient(false), 24},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // An encoder that cannot produce the format gives no bytes; stopping here keeps that apart
    // from a failure of the loader.
    ASSERT_FALSE(c.Bytes.empty()) << "no encoder";
    const std::string path = dir.Path(c.Name);
    testing::WriteFile(path, c.Bytes);
    QScratchRaster scratch;
    ASSERT_TRUE(LoadPicture(path, scratch.raster));
    if (std::string(c.Name) == "alpha.tiff") {
      // Straight alpha again, within the rounding of the premultiplied form.
      const QRaster& r = scratch.raster;
      ASSERT_EQ(r.BitsPerPixel, 32);
      for (uint32_t i = 0; i < 16 * 8; ++i) {
        const uint8_t* want = c.Picture.Pixels.data() + i * 4;
        const uint8_t* got = r.Pixels + i * 4;
        EXPECT_EQ(got[3], want[3]);
        // The lowest alpha compared is 68, at x = 4. One premultiplied step is worth 255 / 68 =
        // 3.75 straight steps there, so rounding costs up to about 1.9, within the limit of 2. At
        // alpha 51 it could already reach 2.5.
        if (want[3] >= 64) {
          for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - want[2 - k]), 2) << i;
        }
      }
      // Skips the general comparison, whose zero tolerance would fail on the rounded colours.
      continue;
    }
    ExpectPixels(scratch.raster, c.Picture, c.Tolerance);
  }
  EXPECT_EQ(MonFileCount(), 0);
}

TEST(OptionalFormats, AGifFrameSitsOnItsScreenUnlessTheScreenIsHuge) {
  QScratchDir dir;
  testing::QGifPicture g;
  g.Width = g.Height = 4;
  g.Indices.assign(16, 1);
  g.Palette = {0, 0, 0, 200, 100, 50};
  // The frame is 4 x 4 throughout. Screens of 8 and 16 are kept, with the frame at its offset;
  // from 17 on the picture is the frame alone, with side 4 and its corner at 0. The pair 16 and 17
  // pins down where the behaviour changes.
  struct {
    uint32_t Screen, Left, Top;
    int32_t Side;    // of the picture
    int32_t FrameAt; // where the frame's top-left pixel lands (x = y)
  } cases[] = {{8, 2, 2, 8, 2}, {16, 3, 3, 16, 3}, {17, 3, 3, 4, 0}, {30000, 9, 9, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Screen);
    g.ScreenWidth = g.ScreenHeight = c.Screen;
    g.Left = c.Left;
    g.Top = c.Top;
    testing::WriteFile(dir.Path("framed.gif"), testing::EncodeGif(g));
    QScratchRaster scratch;
    const QRaster& r = scratch.raster;
    ASSERT_TRUE(LoadPicture(dir.Path("framed.gif"), scratch.raster));
    ASSERT_EQ(r.Width, c.Side);
    ASSERT_EQ(r.Height, c.Side);
    // For the 8 x 8 screen with the frame at 2, this is pixel 2 * 8 + 2 = 18, or byte 72 at four
    // bytes per pixel.
    const uint8_t* frame = r.Pixels + (c.FrameAt * r.Width + c.FrameAt) * r.BytesPerPixel;
    EXPECT_EQ(frame[2], 200);
    // A frame placed away from the corner leaves pixel 0 uncovered, so the raster needs an alpha
    // channel to show it as empty.
    if (c.FrameAt > 0) {
      EXPECT_EQ(r.BitsPerPixel, 32);
      EXPECT_EQ(r.Pixels[3], 0); // transparent around the frame
    }
  }
}

// The first offset of Tag (its characters without the final zero) in Bytes.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& tag) {
  for (size_t i = 0; i + tag.size() <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], tag.data(), tag.size()) == 0) return i;
  ADD_FAILURE() << "no " << tag;
  return 0;
}

void PutBig(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

void PutLittle(std::vector<uint8_t>& b, size_t at, uint32_t v, int count) {
  for (int i = 0; i < count; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Each file's header made to claim a picture many thousand times larger than
// its few hundred bytes can hold: refused before anything is decoded or
// allocated for the pixels, so the raster stays as it was.
TEST(OptionalFormats, HeadersClaimingFarMoreThanTheirFilesHoldAreRefusedAtOnce) {
  auto lossy = testing::EncodeWebpLossy(Gradient(false));
  const size_t frame = Find(lossy, "\x9d\x01\x2a") + 3; // the sides, 14 bits each
  PutLittle(lossy, frame, 16383, 2);
  PutLittle(lossy, frame + 2, 16383, 2);
  auto lossless = testing::EncodeWebp(Gradient(false));
  const size_t header = Find(lossless, "VP8L") + 9; // after the signature byte
  PutLittle(lossless, header, (16382u | 16382u << 14) | (lossless[header + 3] & 0xF0u) << 24, 4);
  // An uncompressed TIFF: its first directory's width and length entries.
  auto tiff = testing::EncodeTiff(Gradient(false));
  const size_t ifd = tiff[4] | tiff[5] << 8, entries = tiff[ifd] | tiff[ifd + 1] << 8;
  for (size_t e = ifd + 2; e < ifd + 2 + 12 * entries; e += 12)
    if (tiff[e] <= 1 && tiff[e + 1] == 1) PutLittle(tiff, e + 8, 20000, 2); // tags 256, 257
  auto heif = testing::EncodeHeif(Gradient(false), false);
  ASSERT_FALSE(heif.empty()) << "no encoder";
  // A HEIF file: the size property (ispe) of its picture, the last one
  // (the encoder writes the picture as a grid over a larger coded tile).
  size_t ispe = 0;
  for (size_t i = 0; i + 16 <= heif.size(); ++i)
    if (std::memcmp(&heif[i], "ispe", 4) == 0) ispe = i + 8; // after the version and flags
  ASSERT_NE(ispe, 0u);
  for (size_t at : {ispe, ispe + 4}) PutBig(heif, at, 20000);
  // The same picture with its size left alone, but its grid record (the
  // version, the flags, rows and columns less one, then the sides in 16
  // bits) saying 20000 x 2000.
  auto grid = testing::EncodeHeif(Gradient(false), false);
  const size_t record = Find(grid, "idat") + 4;
  ASSERT_EQ(grid[record + 1] & 1, 0) << "sides of 32 bits";
  for (size_t at : {record + 4, record + 6}) {
    const uint32_t side = at == record + 4 ? 20000 : 2000;
    grid[at] = uint8_t(side >> 8);
    grid[at + 1] = uint8_t(side);
  }
  const struct {
    const char* Name;
    const std::vector<uint8_t>& Bytes;
  } cases[] = {{"lossy.webp", lossy},
               {"lossless.webp", lossless},
               {"plain.tif", tiff},
               {"phone.heic", heif},
               {"grid.heic", grid}};
  QScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::WriteFile(dir.Path(c.Name), c.Bytes);
    QScratchRaster scratch;
    QRaster& r = scratch.raster;
    RasterAlloc(r, 2, 2, 24);
    const QRaster before = r;
    EXPECT_FALSE(LoadPicture(dir.Path(c.Name), r));
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  }
}

TEST(OptionalFormats, WithoutTheLibrariesOnlyJpegAndPngAreKnown) {
  QScratchDir dir;
  testing::WriteFile(dir.Path("a.webp"), testing::EncodeWebp(Gradient(false)));
  testing::QGifPicture dot;
  dot.Indices = {1};
  dot.Palette = {0, 0, 0, 255, 255, 255};
  testing::WriteFile(dir.Path("b.gif"), testing::EncodeGif(dot));
  const std::vector<std::string> jpegAndPng = {"*.jpg", "*.jpeg", "*.jpe", "*.jfif", "*.png"};
  // Binding with the libraries present comes first, to show that the pattern list is longer then;
  // without this the short list below would prove little.
  CodecBindingsInit();
  EXPECT_GT(PicturePatterns().size(), jpegAndPng.size());

  // The order matters: release the bindings, change the file names, then bind again, so that the
  // new names are the ones looked up.
  CodecBindingsRelease();
  for (TCodecLibrary library : {clTiff, clWebp, clHeif, clGif})
    SetCodecLibraryFileName(library, "liblumivale-missing.so.0");
  CodecBindingsInit();
  EXPECT_EQ(PicturePatterns(), jpegAndPng);
  EXPECT_EQ(PictureKindOfName("x.webp"), pkNone);
  QScratchRaster scratch;
  EXPECT_FALSE(LoadPicture(dir.Path("a.webp"), scratch.raster));
  EXPECT_FALSE(LoadPicture(dir.Path("b.gif"), scratch.raster));
  // Both refused loads must leave the empty raster without a buffer.
  EXPECT_EQ(scratch.raster.Pixels, nullptr);
  for (int32_t number : {ffWebp, ffHeif, ffAvif, ffTiff, ffGif})
    for (const QFileFormat& f : ReadableFormats) EXPECT_NE(f.Number, number);

  // Bindings and file names are process-wide, so they are set back for the tests that follow. The
  // last load shows that a format refused a moment ago works again.
  CodecBindingsRelease();
  for (TCodecLibrary library : {clTiff, clWebp, clHeif, clGif})
    SetCodecLibraryFileName(library, "");
  CodecBindingsInit();
  EXPECT_TRUE(LoadPicture(dir.Path("a.webp"), scratch.raster));
}
#endif

} // namespace
} // namespace lumivale
