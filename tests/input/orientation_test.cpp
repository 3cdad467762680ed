// The eight EXIF orientations, as each format records them, applied by
// LoadPicture; and the EXIF reader on broken blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "input/codecs.h"
#include "input/exif.h"
#include "input/picture.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::QScratchDir;

// The stored 3 x 2 picture: six grey levels, A to F in reading order.
const uint8_t Level[6] = {0, 50, 100, 150, 200, 250};

// How each orientation shows the stored picture ABC / DEF.
struct QSeen {
  int32_t Width, Height;
  const char* Letters; // reading order
} const Seen[9] = {
    {},
    {3, 2, "ABCDEF"},
    {3, 2, "CBAFED"},
    {3, 2, "FEDCBA"},
    {3, 2, "DEFABC"},
    {2, 3, "ADBECF"},
    {2, 3, "DAEBFC"},
    {2, 3, "FCEBDA"},
    {2, 3, "CFBEAD"},
};

std::vector<uint8_t> StoredGrey(int channels) {
  std::vector<uint8_t> p;
  for (uint8_t level : Level)
    for (int c = 0; c < channels; ++c) p.push_back(level);
  return p;
}

// Writes the stored picture as Format, tagged with Orientation. The EXIF
// entry takes turns at the types cameras write (SHORT, LONG, signed LONG),
// each in both byte orders over the eight values.
std::vector<uint8_t> Tagged(const std::string& format, int orientation) {
  const int types[3] = {3, 4, 9};
  const auto exif =
      testing::ExifWithOrientation(orientation, orientation % 2 == 0, types[orientation % 3]);
  if (format == "png") {
    testing::QPngPicture p;
    p.Width = 3;
    p.Height = 2;
    p.Rows = StoredGrey(3);
    p.Exif = exif;
    return testing::EncodePng(p);
  }
  if (format == "jpg") {
    testing::QJpegPicture p;
    p.Width = 3;
    p.Height = 2;
    p.Components = 1;
    p.Quality = 100;
    p.Pixels = StoredGrey(1);
    p.Exif = exif;
    return testing::EncodeJpeg(p);
  }
  testing::QRgbaPicture p;
  p.Width = 3;
  p.Height = 2;
  p.Pixels = StoredGrey(3);
  if (format == "tif") return testing::EncodeTiff(p, orientation);
#ifdef _WIN32
  return {}; // no WebP encoder here
#else
  return testing::EncodeWebp(p, exif);
#endif
}

TEST(Orientation, EachOfTheEightWaysInEveryFormatThatRecordsThem) {
  QScratchDir dir;
#ifdef _WIN32
  // WebP is the Linux build's (InWebpOnLinux); TIFF's tag comes through the
  // system's metadata here.
  const std::vector<std::string> formats{"png", "jpg", "tif"};
#else
  const std::vector<std::string> formats{"png", "jpg", "tif", "webp"};
#endif
  for (const std::string& format : formats) {
    // JPEG is lossy: its levels come back within a few steps.
    const int tolerance = format == "jpg" ? 8 : 0;
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(format + " orientation " + std::to_string(orientation));
      const std::string path = dir.Path("p" + std::to_string(orientation) + "." + format);
      testing::WriteFile(path, Tagged(format, orientation));
      QScratchRaster scratch;
      QRaster& r = scratch.raster;
      ASSERT_TRUE(LoadPicture(path, r));
      const QSeen& seen = Seen[orientation];
      ASSERT_EQ(r.Width, seen.Width);
      ASSERT_EQ(r.Height, seen.Height);
      for (int i = 0; i < 6; ++i) {
        const int expected = Level[seen.Letters[i] - 'A'];
        const uint8_t* pixel = r.Pixels + i * r.BytesPerPixel;
        for (int c = 0; c < 3; ++c)
          EXPECT_LE(std::abs(pixel[c] - expected), tolerance) << "pixel " << i;
      }
    }
  }
}

#ifdef _WIN32
TEST(Orientation, InWebpOnLinux) {
  GTEST_SKIP() << testing::NoOptionalEncoders;
}
#endif

TEST(Orientation, ABrokenExifBlockLoadsAsIfItHadNone) {
  // An orientation-6 block cut, bent and pointed astray in every way.
  const auto whole = testing::ExifWithOrientation(6);
  ASSERT_EQ(ExifOrientation(whole.data(), whole.size()), 6);
  auto with = [&](size_t at, uint8_t value) {
    auto b = whole;
    b[at] = value;
    return ExifOrientation(b.data(), b.size());
  };
  EXPECT_EQ(with(4, 0xF0), 1); // the directory far past the end
  EXPECT_EQ(with(0, 'X'), 1);  // no byte-order mark
  EXPECT_EQ(with(2, 43), 1);   // not the TIFF number
  EXPECT_EQ(with(8, 0xFF), 6); // a count past the end still finds the tag first
  EXPECT_EQ(with(24, 5), 1);   // the tag as a rational
  EXPECT_EQ(with(26, 2), 1);   // two values
  EXPECT_EQ(with(30, 0), 1);   // value 0
  EXPECT_EQ(with(30, 9), 1);   // value 9
  for (size_t n = 0; n < whole.size(); ++n) {
    const int32_t o = ExifOrientation(whole.data(), n);
    EXPECT_TRUE(o == 1 || o == 6) << n;
  }
  EXPECT_EQ(ExifOrientation(nullptr, 10), 1);
  // A long is read whole: high bytes out of range, or a negative signed one,
  // are no orientation.
  auto asLong = [](uint32_t value, int type) {
    auto b = testing::ExifWithOrientation(0, false, type);
    for (int i = 0; i < 4; ++i) b[30 + i] = uint8_t(value >> (8 * i));
    return ExifOrientation(b.data(), b.size());
  };
  EXPECT_EQ(asLong(6, 4), 6);
  EXPECT_EQ(asLong(0x10006, 4), 1);
  EXPECT_EQ(asLong(uint32_t(-6), 9), 1);
  // JPEG's name before the block, and the big-endian order.
  std::vector<uint8_t> named = {'E', 'x', 'i', 'f', 0, 0};
  const auto big = testing::ExifWithOrientation(8, true);
  named.insert(named.end(), big.begin(), big.end());
  EXPECT_EQ(ExifOrientation(named.data(), named.size()), 8);

  // Through a file: a PNG whose eXIf chunk is garbage shows as stored.
  QScratchDir dir;
  testing::QPngPicture p;
  p.Width = 3;
  p.Height = 2;
  p.Rows = StoredGrey(3);
  p.Exif = {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0, 1, 2, 3};
  testing::WriteFile(dir.Path("bent.png"), testing::EncodePng(p));
  QScratchRaster scratch;
  ASSERT_TRUE(LoadPicture(dir.Path("bent.png"), scratch.raster));
  EXPECT_EQ(scratch.raster.Width, 3);
  EXPECT_EQ(scratch.raster.Pixels[3], Level[1]);
}

} // namespace
} // namespace lumivale
