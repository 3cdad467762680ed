#include <fstream>

#include "show_fixture.h"

namespace lumivale::testing {
namespace {

using Catalogue = ShowTest;

TEST_F(Catalogue, SortedCaseInsensitivelyWithFoldersListedLikeFiles) {
  for (const char* name : {"c.png", "B.jpg", "a.JPG", "notes.txt", "d.jpeg", "E.JPEG", "f.jpe",
                           "g.JFIF", "h.jpeg.bak", "i.webp", "j.heic", "k.tif", "l.gif"})
    std::ofstream(JoinPath(photos, name)) << "x";
  std::filesystem::create_directory(JoinPath(photos, "x.jpg"));
  QStringList list;
  QPhotoSaver::ListPictures(photos, list);
  std::string base = photos + PathDelim;
#ifdef _WIN32
  // The Windows build finds none of the optional formats' libraries here.
  EXPECT_EQ(list, (QStringList{base + "a.JPG", base + "B.jpg", base + "c.png", base + "d.jpeg",
                               base + "E.JPEG", base + "f.jpe", base + "g.JFIF", base + "x.jpg"}));
#else
  EXPECT_EQ(list, (QStringList{base + "a.JPG", base + "B.jpg", base + "c.png", base + "d.jpeg",
                               base + "E.JPEG", base + "f.jpe", base + "g.JFIF", base + "i.webp",
                               base + "j.heic", base + "k.tif", base + "l.gif", base + "x.jpg"}));
#endif
  QPhotoSaver::ListPictures(dir.Path("missing"), list);
  EXPECT_TRUE(list.empty());
}

TEST_F(Catalogue, AJpegNamedDotJpegIsListedAndShown) {
  QJpegPicture picture;
  picture.Width = 64;
  picture.Height = 48;
  picture.Components = 1;
  picture.Pixels.assign(64 * 48, 200);
  WriteFile(JoinPath(photos, "Holiday.JPEG"), EncodeJpeg(picture));
  auto saver = MakeSaver();
  saver->BuildCatalogue(saver->PhotoFolder, saver->PhotoList, saver->PhotoPicker);
  ASSERT_EQ(saver->PhotoList, (QStringList{JoinPath(photos, "Holiday.JPEG")}));
  saver->PrepareNextPicture();
  const uint8_t* middle = saver->NextPicture.Pixels + (24 * 64 + 32) * 3;
  EXPECT_NEAR(middle[0], 200, 2); // the photo, not the orange stand-in
  EXPECT_NEAR(middle[2], 200, 2);
}

TEST_F(Catalogue, BuildCatalogueMakesAReseededPicker) {
  for (const char* name : {"1.jpg", "2.jpg", "3.png"})
    std::ofstream(photos + PathDelim + name) << "x";
  auto saver = MakeSaver();
  std::unique_ptr<QPicker> picker;
  host.Advance(1234);
  saver->BuildCatalogue(photos, saver->PhotoList, picker);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->Count(), 3);
  EXPECT_TRUE(picker->RandomOrder);
  EXPECT_EQ(picker->Seed, 0u ^ GetTickCount());
}

TEST_F(Catalogue, FolderSettersEndThePathWithOneSeparator) {
  QPhotoSaver saver(form);
  saver.SetPhotoFolder(HostPath("/data/photos"));
  saver.SetTransitionFolder(HostPath("/data/transitions/"));
  EXPECT_EQ(saver.PhotoFolder, HostPath("/data/photos/"));
  EXPECT_EQ(saver.TransitionFolder, HostPath("/data/transitions/"));
  saver.SetPhotoFolder(""); // no folder stays none rather than the root
  EXPECT_EQ(saver.PhotoFolder, "");
}

TEST_F(Catalogue, ConfigureAndInstallGoThroughTheSaversHooks) {
  QPhotoSaver saver(form);
  int settings = 0;
  saver.OnSettings = [&](QSaver&) { ++settings; };
  saver.OnConfigure(saver);
  EXPECT_EQ(settings, 1);
  saver.OnInstall(saver); // no OnRunInstall: the framework's own installation
  EXPECT_FALSE(host.SystemScreenSaver().empty());
  EXPECT_TRUE(host.ScreenSaverActive());
}

} // namespace
} // namespace lumivale::testing
