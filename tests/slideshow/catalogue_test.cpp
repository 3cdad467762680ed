#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "input/picture.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "show_fixture.h"
#include "slideshow/catalogue.h"
#include "support/child.h"

namespace lumivale::testing {
namespace {

using Catalogue = ShowTest;

TEST_F(Catalogue, SortedCaseInsensitivelyWithFoldersListedLikeFiles) {
  for (const char* name : {"c.png", "B.jpg", "a.JPG", "notes.txt", "d.jpeg", "E.JPEG", "f.jpe",
                           "g.JFIF", "h.jpeg.bak", "i.webp", "j.heic", "k.tif", "l.gif", "m.bmp"})
    std::ofstream(JoinPath(photos, name)) << "x";
  std::filesystem::create_directory(JoinPath(photos, "x.jpg"));
  QStringList list;
  QPhotoSaver::ListPictures(photos, list);
  std::string base = photos + PathDelim;
#ifdef _WIN32
  // The Windows build lists what the system's decoders read: under Wine
  // TIFF, GIF and BMP files, but neither WebP nor HEIF, which it has no
  // decoder for.
  EXPECT_EQ(list, (QStringList{base + "a.JPG", base + "B.jpg", base + "c.png", base + "d.jpeg",
                               base + "E.JPEG", base + "f.jpe", base + "g.JFIF", base + "k.tif",
                               base + "l.gif", base + "m.bmp", base + "x.jpg"}));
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

// Photos named in Japanese, Greek and with an emoji, in folders so named,
// inside a data folder so named, and one deeper than the classic path
// limit: every one is listed and read, whatever the system's code page (the
// Windows build runs this on a Western and a Japanese one).
TEST_F(Catalogue, NamesOfEveryScriptAndDepthAreListedAndRead) {
  const std::string root =
      dir.Path("\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf \xe5\x9f\xba\xe5\x9c\xb0"); // データ 基地
  std::string deep = "deep";
  while (root.size() + deep.size() < 300) deep += "/" + std::string(40, 'd');
  const std::vector<std::string> names = {
      "\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc.png",     // 東京タワー
      "\xce\x91\xce\xba\xcf\x81\xcf\x8c\xcf\x80\xce\xbf\xce\xbb\xce\xb7.jpg", // Ακρόπολη
      "\xf0\x9f\x8c\xb8 blossom.png",                                         // 🌸
      "caf\xc3\xa9.jpg",                                                      // café
      "\xe6\x9d\xb1\xe4\xba\xac/\xe5\xa4\x9c\xe6\x99\xaf.png",                // 東京/夜景
      "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1/sea.jpg",             // Ελλάδα/
      "\xf0\x9f\x8c\xb8 spring/petals.png",                                   // 🌸 spring/
      deep + "/x.png",
  };
  const std::string folder = JoinPath(root, "photos");
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = JoinPath(folder, names[i]);
    std::filesystem::create_directories(FsPath(path).parent_path());
    const uint8_t shade = uint8_t(20 + 25 * i);
    if (path.ends_with(".jpg")) {
      QJpegPicture jpeg;
      jpeg.Width = 16;
      jpeg.Height = 16;
      jpeg.Components = 1;
      jpeg.Pixels.assign(16 * 16, shade);
      WriteFile(path, EncodeJpeg(jpeg));
    } else {
      WritePhoto(path, 16, 16, shade);
    }
  }
  QStringList list;
  QPhotoSaver::ListPictureTree(folder, list);
  std::set<std::string> found(list.begin(), list.end()), wanted;
  for (const std::string& n : names) wanted.insert(JoinPath(folder, n));
  EXPECT_EQ(found, wanted);
  // Each is read as itself, not replaced by the orange stand-in.
  for (size_t i = 0; i < names.size(); ++i) {
    QScratchRaster picture;
    ASSERT_TRUE(LoadPicture(JoinPath(folder, names[i]), picture.raster)) << names[i];
    const uint8_t* corner = picture.raster.Pixels;
    EXPECT_NEAR(corner[0], 20 + 25 * i, 2) << names[i]; // blue
  }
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

// The flat listing as it was before folder trees: one search per picture
// pattern, each match put at its sorted place unless an equal one is there.
QStringList FlatListingOfOld(const std::string& folder) {
  QStringList list;
  std::string base = folder + PathDelim;
  for (const std::string& pattern : PicturePatterns()) {
    QSearchRec rec;
    if (FindFirst(base + pattern, faAnyFile, rec) == 0) {
      do {
        std::string entry = base + rec.Name;
        auto at = std::lower_bound(list.begin(), list.end(), entry,
                                   [](auto& a, auto& b) { return AnsiCompareText(a, b) < 0; });
        if (at == list.end() || AnsiCompareText(*at, entry) != 0) list.insert(at, entry);
      } while (FindNext(rec) == 0);
    }
    FindClose(rec);
  }
  return list;
}

TEST_F(Catalogue, AFlatFolderGivesTheListPickerAndDrawsOfBefore) {
  for (int i = 0; i < 45; ++i) {
    static const char* const kinds[] = {"IMG_%03d.JPG", "dsc%03d.jpg", "p%03d.png", "n%03d.txt",
                                        ".h%03d.jpeg"};
    char name[32];
    std::snprintf(name, sizeof name, kinds[i % 5], i);
    std::ofstream(JoinPath(photos, name)) << "x";
  }
  std::filesystem::create_directory(JoinPath(photos, "album.jpg")); // a folder listed like a file
  const QStringList before = FlatListingOfOld(photos);
  ASSERT_EQ(before.size(), 37u);

  QStringList list;
  QPhotoSaver::ListPictures(photos, list);
  EXPECT_EQ(list, before);

  auto saver = MakeSaver();
  host.Advance(4321);
  saver->StartCatalogue();
  EXPECT_EQ(saver->PhotoList, before);
  EXPECT_EQ(saver->PhotoWalk, nullptr); // one folder: done at the start
  QPicker old;
  old.SetCount(int32_t(before.size()));
  old.Reseed();
  QPicker& now = *saver->PhotoPicker;
  EXPECT_EQ(now.Seed, old.Seed);
  EXPECT_EQ(now.SequentialThreshold, old.SequentialThreshold);
  EXPECT_EQ(now.Remaining, old.Remaining);
  for (int i = 0; i < 3 * 37; ++i) ASSERT_EQ(now.Next(), old.Next()) << "draw " << i;
}

#ifndef _WIN32
// What ListPictureTree gives for Folder, as paths below it.
QStringList Below(const std::string& folder) {
  QStringList list;
  QPhotoSaver::ListPictureTree(folder, list);
  for (std::string& entry : list) entry.erase(0, folder.size() + 1);
  return list;
}

// Links, permissions and a child process of another user are POSIX hosts'
// own.
TEST_F(Catalogue, AFolderTreeIsWalkedOnceThroughEveryWay) {
  const std::string root = dir.Root();
  ::chmod(root.c_str(), 0755); // the unprivileged child must reach it
  for (const char* folder : {"/photos/2019", "/photos/2019/Summer", "/photos/2019/deep.jpg",
                             "/photos/x.jpg", "/photos/.hidden", "/photos/locked", "/elsewhere"})
    ::mkdir((root + folder).c_str(), 0755);
  for (const char* file :
       {"/photos/a.jpg", "/photos/B.JPG", "/photos/notes.txt", "/photos/x.jpg/inner.png",
        "/photos/2019/Summer/s1.jpg", "/photos/2019/Summer/S1.jpg", "/photos/2019/deep.jpg/d.jpg",
        "/photos/.hidden/h.jpg", "/photos/locked/l.jpg", "/elsewhere/o.jpg"})
    std::ofstream(root + file) << "x";
  ::chmod((root + "/photos/locked").c_str(), 0);
  struct Link {
    const char* Target;
    const char* Name;
  } links[] = {{"..", "/photos/2019/Summer/up"},         // a loop
               {"../elsewhere", "/photos/outside"},      // out of the tree
               {"../elsewhere", "/photos/zoutside"},     // there again
               {"2019", "/photos/inside"},               // a folder listed anyway
               {"../../..", "/photos/2019/Summer/top"}}; // far above the tree
  for (const Link& l : links) ASSERT_EQ(::symlink(l.Target, (root + l.Name).c_str()), 0);

  // Names differing in case alone are two files, the capital first; the
  // folder named like a picture is listed at the top and walked everywhere.
  const QStringList expected = {"2019/deep.jpg/d.jpg",
                                "2019/Summer/S1.jpg",
                                "2019/Summer/s1.jpg",
                                "a.jpg",
                                "B.JPG",
                                "outside/o.jpg",
                                "x.jpg",
                                "x.jpg/inner.png"};
  // Root reads any folder: the walk then runs as an unprivileged user.
  const int code = InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
    QStringList list = Below(photos);
    if (list == expected) return 0;
    for (const std::string& entry : list) std::fprintf(stderr, "listed: %s\n", entry.c_str());
    return 1;
  });
  EXPECT_EQ(code, 0);
  ::chmod((root + "/photos/locked").c_str(), 0755);
}
#endif

// The host's own files, counting the looks at single entries; with
// HideKinds, as a file system whose listings give no entry types.
class EntryLookCounting : public QHostFiles {
public:
  bool HideKinds = false;
  int32_t Looks = 0;
  int32_t Unknown = 0; // entries the listings left unsaid
  bool FolderRead(QFolderHandle folder, std::string& name, QEntryKind& kind) override {
    if (!QHostFiles::FolderRead(folder, name, kind)) return false;
    if (HideKinds) kind = QEntryKind::Unknown;
    if (kind == QEntryKind::Unknown && name != "." && name != "..") ++Unknown;
    return true;
  }
  bool FolderEntryStatus(const std::string& path, QFileStatus& status) override {
    ++Looks;
    return QHostFiles::FolderEntryStatus(path, status);
  }
};

TEST_F(Catalogue, OnlyLinksAndEntriesOfUnknownKindAreLookedAt) {
  for (const char* folder : {"x.jpg", "2019", "2019/album.jpg", ".hidden"})
    std::filesystem::create_directories(JoinPath(photos, folder));
  for (const char* file :
       {"a.jpg", "x.jpg/inner.png", "2019/b.JPG", "2019/notes.txt", "2019/album.jpg/c.png"})
    std::ofstream(JoinPath(photos, file)) << "x";
  QStringList expected = {"2019/album.jpg/c.png", "2019/b.JPG", "a.jpg", "x.jpg",
                          "x.jpg/inner.png"};
  int32_t entries = 9, links = 0; // below photos, the hidden folder's unread
#ifndef _WIN32
  std::filesystem::create_directory(dir.Path("elsewhere"));
  std::ofstream(JoinPath(dir.Path("elsewhere"), "o.jpg")) << "x";
  ASSERT_EQ(::symlink("../../elsewhere", JoinPath(photos, "2019/more").c_str()), 0);
  expected.insert(expected.begin() + 2, "2019/more/o.jpg");
  entries += 2;
  links = 1;
#endif
  for (std::string& entry : expected) entry = JoinPath(photos, entry);
  for (bool hide : {false, true}) {
    EntryLookCounting files;
    files.HideKinds = hide;
    QUseHost useFiles({.Files = &files});
    QStringList list;
    QPhotoSaver::ListPictureTree(photos, list);
    EXPECT_EQ(list, expected) << (hide ? "without" : "with") << " entry kinds";
    EXPECT_EQ(files.Looks, hide ? entries : links + files.Unknown);
  }
}

TEST_F(Catalogue, FoldersDeeperThanTheBoundAreLeftOut) {
  std::string folder = photos;
  for (int depth = 0; depth <= MaxFolderDepth + 2; ++depth) {
    std::ofstream(JoinPath(folder, "p.jpg")) << "x";
    folder = JoinPath(folder, "d");
    std::filesystem::create_directory(folder);
  }
  QStringList list;
  QPhotoSaver::ListPictureTree(photos, list);
  ASSERT_EQ(list.size(), size_t(MaxFolderDepth + 1));
  EXPECT_EQ(list.back(), JoinPath(photos, "p.jpg")); // the separator before "d" in the order
  EXPECT_EQ(std::count(list.front().begin(), list.front().end(), PathDelim),
            std::count(photos.begin(), photos.end(), PathDelim) + MaxFolderDepth + 1);
}

TEST_F(Catalogue, AGrowingCatalogueShowsEveryPhotoOncePerRound) {
  // Batches as folders give them, merged between picks; the picker must
  // keep its round across every merge.
  QStringList list, found;
  QPicker picker;
  picker.SetCount(0);
  std::map<std::string, int> shown;
  uint32_t lcg = 7;
  auto draw = [&](uint32_t n) { return ((lcg = lcg * 1103515245u + 12345u) >> 16) % n; };
  int name = 0;
  for (int round = 0; round < 3; ++round) {
    // Picks until the round ends; in the first, a batch of new names comes
    // now and then, and always when the round has nothing left, as the show
    // lists on before it would start the next round.
    std::set<std::string> thisRound;
    do {
      if (round == 0 && name < 300 && (picker.Remaining <= 0 || draw(3) == 0)) {
        for (uint32_t k = draw(9) + 1; k > 0; --k)
          found.push_back("/p/" + std::to_string(draw(1000)) + "-" + std::to_string(name++));
        CatalogueMerge(list, found, &picker);
        ASSERT_EQ(picker.Count(), int32_t(list.size()));
      }
      const std::string& entry = list[size_t(picker.Next())];
      ASSERT_TRUE(thisRound.insert(entry).second) << "again in one round: " << entry;
      ++shown[entry];
    } while (picker.Remaining > 0 || (round == 0 && name < 300));
    EXPECT_EQ(thisRound.size(), list.size());
  }
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), CatalogueLess));
  for (const auto& [entry, times] : shown) EXPECT_EQ(times, 3) << entry;
}

} // namespace
} // namespace lumivale::testing
