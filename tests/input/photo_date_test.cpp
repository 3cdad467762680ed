// When a photo was taken: the EXIF date, read from each kind of file, the
// date in a file name, and the order in which they are asked.
#include "input/photo_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "input/exif.h"
#include "support/fixtures.h"

namespace lumivale {
namespace {

using testing::ExifWithDateTaken;

std::string Text(const QDate& d) {
  return DateIso(d);
}

TEST(ExifDate, TheDateOfDateTimeOriginal) {
  auto block = [](const std::string& taken, bool big = false, int orientation = 0, int type = 4) {
    return ExifWithDateTaken(taken, big, orientation, type);
  };
  const struct {
    const char* Name;
    std::vector<uint8_t> Block;
    const char* Date; // "" when none
  } cases[] = {
      {"little-endian", block("2019:07:14 10:15:00"), "2019-07-14"},
      {"big-endian", block("2019:07:14 10:15:00", true), "2019-07-14"},
      {"beside an orientation", block("2001:02:03 04:05:06", true, 6), "2001-02-03"},
      {"pointer as an IFD", block("2001:02:03 04:05:06", false, 0, 13), "2001-02-03"},
      {"pointer as a SHORT", block("2001:02:03 04:05:06", false, 0, 3), ""},
      {"dashes", block("2019-07-14 10:15:00"), "2019-07-14"},
      {"date alone", block("2019:07:14"), "2019-07-14"},
      {"unknown", block("0000:00:00 00:00:00"), ""},
      {"blank", block("    :  :     :  :  "), ""},
      {"no such day", block("2019:02:29 10:15:00"), ""},
      {"too short", block("2019:07"), ""},
      {"letters", block("2O19:07:14 10:15:00"), ""},
      {"orientation only", testing::ExifWithOrientation(6), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QDate date{1, 1, 1};
    EXPECT_EQ(ExifDateTaken(c.Block.data(), c.Block.size(), date), *c.Date != 0);
    EXPECT_EQ(Text(date), *c.Date ? c.Date : "0001-01-01"); // untouched when none
  }
  // JPEG's "Exif" name before the block, and the orientation of the block
  // that also holds a date.
  std::vector<uint8_t> named = {'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> both = block("2019:07:14 10:15:00", false, 8);
  named.insert(named.end(), both.begin(), both.end());
  QDate date;
  EXPECT_TRUE(ExifDateTaken(named.data(), named.size(), date));
  EXPECT_EQ(ExifOrientation(named.data(), named.size()), 8);
}

TEST(ExifDate, BrokenBlocksRecordNone) {
  const std::vector<uint8_t> good = ExifWithDateTaken("2019:07:14 10:15:00", true);
  // Cut anywhere before the date's last digit: none, and nothing read
  // beyond the end (the sanitizers watch).
  for (size_t n = 0; n + 1 < good.size() - 9; ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    QDate date;
    EXPECT_FALSE(ExifDateTaken(cut.data(), cut.size(), date)) << n;
  }
  // Offsets that point past the block, or at the block itself.
  for (size_t at : {size_t(4), size_t(18), size_t(36)}) { // first, Exif, text offsets
    for (uint32_t offset : {0xFFFFFFF0u, uint32_t(good.size()), 0u}) {
      std::vector<uint8_t> bad = good;
      for (int i = 0; i < 4; ++i) bad[at + size_t(i)] = uint8_t(offset >> (24 - 8 * i));
      QDate date;
      EXPECT_FALSE(ExifDateTaken(bad.data(), bad.size(), date)) << at << " " << offset;
    }
  }
  QDate date;
  EXPECT_FALSE(ExifDateTaken(nullptr, 100, date));
}

TEST(FileNameDate, DatesCamerasAndPhonesPutInNames) {
  const struct {
    const char* Name;
    const char* Date;
  } cases[] = {
      {"IMG_20190714_101500.jpg", "2019-07-14"},
      {"PXL_20190714_101500123.jpg", "2019-07-14"},
      {"IMG-20190714-WA0001.jpg", "2019-07-14"},
      {"Screenshot_20190714-101500.png", "2019-07-14"},
      {"20190714_101500.jpg", "2019-07-14"},
      {"20190714101500.jpg", "2019-07-14"},
      {"2019-07-14 10.15.00.jpg", "2019-07-14"},
      {"holiday 2019_07_14.png", "2019-07-14"},
      {"scan.2019.07.14.tif", "2019-07-14"},
      {"photos/2018-01-01/IMG_20190714_1.jpg", "2019-07-14"}, // the name, not the folder
      {"1999-12-31-party.jpg", "1999-12-31"},
      {"DSC_0042.JPG", ""},
      {"IMG_123456789.jpg", ""}, // nine digits are no date
      {"120190714.jpg", ""},     // a date inside a longer number
      {"2019-07-14-9.jpg", "2019-07-14"},
      {"2019-07-141.jpg", ""}, // its day runs on into more digits
      {"2019-07_14.jpg", ""},  // separators that differ
      {"20191314.jpg", ""},    // the thirteenth month
      {"20190230.jpg", ""},    // 30 February
      {"18990101.jpg", ""},    // before 1900
      {"21000101.jpg", ""},    // after 2099
      {"99999999 20190714.jpg", "2019-07-14"},
      {"", ""},
  };
  for (const auto& c : cases) {
    QDate date{1, 1, 1};
    EXPECT_EQ(FileNameDate(testing::HostPath(c.Name), date), *c.Date != 0) << c.Name;
    if (*c.Date) {
      EXPECT_EQ(Text(date), c.Date) << c.Name;
    }
  }
}

class PhotoDateTest : public ::testing::Test {
protected:
  testing::QScratchDir dir;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.Path(name);
    testing::WriteFile(path, bytes);
    return path;
  }
  static std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& exif) {
    testing::QJpegPicture jpeg;
    jpeg.Width = 8;
    jpeg.Height = 8;
    jpeg.Pixels.assign(8 * 8 * 3, 128);
    jpeg.Exif = exif;
    return testing::EncodeJpeg(jpeg);
  }
  static testing::QRgbaPicture Grey() {
    return testing::QRgbaPicture{8, 8, false, std::vector<uint8_t>(8 * 8 * 3, 90)};
  }
  static std::vector<uint8_t> Png(const std::vector<uint8_t>& exif) {
    testing::QPngPicture png;
    png.Width = 2;
    png.Height = 2;
    png.Rows.assign(12, 200);
    png.Exif = exif;
    return testing::EncodePng(png);
  }
};

TEST_F(PhotoDateTest, TheExifDateOfEveryKindOfFile) {
  const std::vector<uint8_t> exif = ExifWithDateTaken("2016:05:04 12:00:00");
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"a.jpg", Jpeg(exif)},
      {"b.png", Png(exif)},
      // A TIFF file is an EXIF block of its own.
      {"c.tif", ExifWithDateTaken("2016:05:04 12:00:00", true)},
#ifndef _WIN32
      {"d.webp", testing::EncodeWebp(Grey(), exif)},
      {"e.heic", testing::EncodeHeif(Grey(), false, exif)},
      {"f.avif", testing::EncodeHeif(Grey(), true, exif)},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(c.Bytes.empty()) << "no encoder";
    QDate date;
    EXPECT_TRUE(PictureExifDate(Write(c.Name, c.Bytes), date));
    EXPECT_EQ(Text(date), "2016-05-04");
  }
  // Files without a date in their EXIF, without EXIF, or no pictures.
  for (const auto& bytes : {Jpeg(testing::ExifWithOrientation(6)), Jpeg({}), Png({}),
                            std::vector<uint8_t>{'n', 'o', 'n', 'e'}, std::vector<uint8_t>{}}) {
    QDate date;
    EXPECT_FALSE(PictureExifDate(Write("other.jpg", bytes), date));
  }
  QDate date;
  EXPECT_FALSE(PictureExifDate(dir.Path("missing.jpg"), date));
  EXPECT_FALSE(PictureExifDate(dir.Root(), date));
}

TEST_F(PhotoDateTest, ExifBeforeTheNameBeforeTheFilesDay) {
  const std::vector<uint8_t> exif = ExifWithDateTaken("2016:05:04 12:00:00");
  const std::string both = Write("IMG_20190714_1.jpg", Jpeg(exif));
  const std::string named = Write("IMG_20190714_2.jpg", Jpeg({}));
  const std::string plain = Write("plain.jpg", Jpeg({}));
  // Noon UTC on 20 March 2015: that day in every zone within 11 hours.
  std::filesystem::last_write_time(testing::FsPath(plain),
                                   std::filesystem::file_time_type::clock::from_sys(
                                       std::chrono::sys_seconds(std::chrono::seconds(1426852800))));
  QDate date;
  ASSERT_TRUE(PhotoDate(both, date));
  EXPECT_EQ(Text(date), "2016-05-04");
  ASSERT_TRUE(PhotoDate(named, date));
  EXPECT_EQ(Text(date), "2019-07-14");
  ASSERT_TRUE(PhotoDate(plain, date));
  EXPECT_EQ(Text(date), "2015-03-20");
  EXPECT_FALSE(PhotoDate(dir.Path("missing.jpg"), date));
}

} // namespace
} // namespace lumivale
