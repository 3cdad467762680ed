#include <fstream>

#include "show_fixture.h"

namespace lumivale::testing {
namespace {

using Catalogue = ShowTest;

TEST_F(Catalogue, SortedCaseInsensitivelyWithFoldersListedLikeFiles) {
  for (const char* name : {"c.png", "B.jpg", "a.JPG", "notes.txt", "d.jpeg"})
    std::ofstream(photos + "/" + name) << "x";
  ::mkdir((photos + "/x.jpg").c_str(), 0755);
  QStringList list;
  QPhotoSaver::ListPictures(photos, list);
  std::string base = photos + "/";
  EXPECT_EQ(list, (QStringList{base + "a.JPG", base + "B.jpg", base + "c.png", base + "x.jpg"}));
  QPhotoSaver::ListPictures(dir.Path("missing"), list);
  EXPECT_TRUE(list.empty());
}

TEST_F(Catalogue, BuildCatalogueMakesAReseededPicker) {
  for (const char* name : {"1.jpg", "2.jpg", "3.png"}) std::ofstream(photos + "/" + name) << "x";
  auto saver = MakeSaver();
  std::unique_ptr<QPicker> picker;
  host.Advance(1234);
  saver->BuildCatalogue(photos, saver->PhotoList, picker);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->Count(), 3);
  EXPECT_TRUE(picker->RandomOrder);
  EXPECT_EQ(picker->Seed, 0u ^ GetTickCount());
}

TEST_F(Catalogue, NewSaverDefaults) {
  QPhotoSaver saver(form);
  EXPECT_TRUE(saver.HueRotationEnabled);
  EXPECT_TRUE(saver.MirrorEnabled);
  EXPECT_TRUE(saver.RandomOrder);
  EXPECT_FALSE(saver.Running);
  EXPECT_FALSE(saver.StopRequested);
  EXPECT_EQ(saver.ImageDelay, 0);
  EXPECT_EQ(saver.CurrentPicture.Width, 0);
  for (QSaverHook* own :
       {&saver.OnBeforeShow, &saver.OnRunShow, &saver.OnAfterShow, &saver.OnRunPreviewStart,
        &saver.OnRunPreviewPaint, &saver.OnRunPreviewEnd, &saver.OnRunInstall, &saver.OnSettings,
        &saver.OnShowError})
    EXPECT_FALSE(*own);
  for (QSaverHook* framework : {&saver.OnShow, &saver.OnPreviewStart, &saver.OnPreviewPaint,
                                &saver.OnPreviewEnd, &saver.OnConfigure, &saver.OnInstall})
    EXPECT_TRUE(*framework);
  saver.SetPhotoFolder("/data/photos");
  EXPECT_EQ(saver.PhotoFolder, "/data/photos/");
  saver.SetPhotoFolder("");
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
