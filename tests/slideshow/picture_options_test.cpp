// The picture options of the show: the caption of when and where, the
// blurred fill and the crop that fills the screen, as PrepareNextPicture
// applies them.
#include <chrono>
#include <fstream>

#include "platform/system.h"
#include "show_fixture.h"
#include "support/environment.h"

namespace lumivale::testing {
namespace {

// A 320 x 240 screen, the photos in photos/Trip.
class PictureOptions : public ShowTest {
protected:
  PictureOptions() : ShowTest(320, 240) {
    trip = JoinPath(photos, "Trip");
    std::filesystem::create_directory(FsPath(trip));
#ifndef _WIN32
    env.Set("LC_ALL", "C"); // dates as yyyy-mm-dd
#endif
  }
  // A flat grey PNG of the screen's size (no fit) whose EXIF block records
  // Taken, or none when Taken is empty.
  void WriteDated(const std::string& path, const std::string& taken) {
    QPngPicture png;
    png.Width = 320;
    png.Height = 240;
    png.Rows.assign(320 * 240 * 3, 128);
    if (!taken.empty()) png.Exif = ExifWithDateTaken(taken);
    WriteFile(path, EncodePng(png));
  }
  std::vector<uint8_t> Prepare(const std::string& folder, bool caption) {
    auto saver = MakeSaver();
    saver->DateCaption = caption;
    saver->BuildCatalogue(folder, saver->PhotoList, saver->PhotoPicker);
    saver->PrepareNextPicture();
    const QRaster& r = saver->NextPicture;
    return std::vector<uint8_t>(r.Pixels, r.Pixels + r.Size);
  }
  QScopedEnvironment env;
  std::string trip;
};

TEST_F(PictureOptions, TheCaptionSaysTheDateTakenAndTheFolder) {
  const std::string dated = JoinPath(trip, "a.png");
  WriteDated(dated, "2019:07:14 10:15:00");
  WriteDated(JoinPath(photos, "top.png"), "2019:07:14 10:15:00");
  const std::string plain = JoinPath(trip, "b.png");
  WriteDated(plain, "");
  // Noon UTC: the same day in every zone within 11 hours.
  std::filesystem::last_write_time(FsPath(plain),
                                   std::filesystem::file_time_type::clock::from_sys(
                                       std::chrono::sys_seconds(std::chrono::seconds(1426852800))));
  const std::string july = SystemService().FormatDate({2019, 7, 14});
#ifndef _WIN32
  EXPECT_EQ(july, "2019-07-14");
#endif
  auto saver = MakeSaver();
  EXPECT_EQ(DateCaptionText(dated, saver->PhotoFolder), july + " \xc2\xb7 Trip");
  // A photo of the photo folder itself names no folder; one without a date
  // of its own is dated by its file.
  EXPECT_EQ(DateCaptionText(JoinPath(photos, "top.png"), saver->PhotoFolder), july);
  EXPECT_EQ(DateCaptionText(plain, saver->PhotoFolder),
            SystemService().FormatDate({2015, 3, 20}) + " \xc2\xb7 Trip");
}

TEST_F(PictureOptions, TheCaptionIsStampedInTheCornerOfThePreparedPicture) {
  WriteDated(JoinPath(trip, "a.png"), "2019:07:14 10:15:00");
  const std::vector<uint8_t> plain = Prepare(trip, false), captioned = Prepare(trip, true);
  ASSERT_EQ(plain.size(), captioned.size());
  ASSERT_EQ(plain, std::vector<uint8_t>(plain.size(), 128)); // off: the photo alone
  // Every changed pixel lies in the bottom right corner, inside a margin;
  // white glyphs and their dark shadow are there.
  int32_t changed = 0, light = 0, dark = 0;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const uint8_t* p = &captioned[size_t(y * 320 + x) * 3];
      if (p[0] == 128 && p[1] == 128 && p[2] == 128) continue;
      ++changed;
      ASSERT_GE(x, 160) << x << "," << y;
      ASSERT_GE(y, 180) << x << "," << y;
      ASSERT_LT(x, 316) << x << "," << y;
      ASSERT_LT(y, 236) << x << "," << y;
      light += p[0] > 200;
      dark += p[0] < 60;
    }
  EXPECT_GT(light, 40);
  EXPECT_GT(dark, 20);
  // Another day is another caption; the same photo, the same pixels.
  EXPECT_EQ(Prepare(trip, true), captioned);
  WriteDated(JoinPath(trip, "a.png"), "2020:01:01 10:15:00");
  EXPECT_NE(Prepare(trip, true), captioned);
}

TEST_F(PictureOptions, TheOrangeStandInHasNoCaption) {
  std::ofstream(FsPath(JoinPath(trip, "IMG_20190714.jpg"))) << "not a picture";
  const std::vector<uint8_t> shown = Prepare(trip, true);
  for (size_t i = 0; i < shown.size(); i += 3)
    ASSERT_TRUE(shown[i] == 64 && shown[i + 1] == 192 && shown[i + 2] == 255) << i / 3;
}

// A 64 x 48 screen: the fills as the show applies them.
class PictureFills : public ShowTest {};

TEST_F(PictureFills, TheBlurredFillAndTheCropReachThePreparedPicture) {
  auto prepare = [&](uint32_t w, uint32_t h, const QFitOptions& fit) {
    WritePhoto(JoinPath(photos, "p.png"), w, h);
    auto saver = MakeSaver();
    saver->Fit = fit;
    saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
    saver->PrepareNextPicture();
    const QRaster& r = saver->NextPicture;
    EXPECT_EQ(r.Width, 64);
    EXPECT_EQ(r.Height, 48);
    return std::vector<uint8_t>(r.Pixels, r.Pixels + r.Size);
  };
  // A portrait: noise bands by default (blue below 16), its own colours
  // dimmed with the blur (blue 90 at 112/256 is 39).
  const std::vector<uint8_t> noise = prepare(24, 48, {}), blur = prepare(24, 48, {bgBlur, false});
  EXPECT_LT(noise[0], 16);
  EXPECT_EQ(blur[0], 39);
  EXPECT_EQ(blur[(24 * 64 + 32) * 3], noise[(24 * 64 + 32) * 3]); // the photo itself
  // A photo 5 % wider than the screen: a thin noise band by default, the
  // whole screen its own (blue 90 everywhere) when it fills the screen.
  const std::vector<uint8_t> fitted = prepare(67, 48, {}),
                             filled = prepare(67, 48, {bgNoise, true});
  EXPECT_LT(fitted[0], 16);
  for (size_t i = 0; i < filled.size(); i += 3) ASSERT_EQ(filled[i], 90) << i / 3;
}

} // namespace
} // namespace lumivale::testing
