#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop/headless/headless.h"
#include "platform/desktop/headless/host_services.h"
#include "platform/file_service.h"

namespace lumivale {
namespace {

// The mask has to cover the whole name: "a.jpg.png" fails "*.jpg". A star may stand for nothing,
// as with ".jpg", but a question mark needs a character, so "a" fails "a?". For "abcab" and "*ab"
// the star has to reach past the first "ab" to the last one. "*.*" matches "nodot" although that
// name has no dot.
TEST(FileSearch, MasksMatchIgnoringCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a.jpg", "*.jpg", true},   {"B.JPG", "*.jpg", true},      {"x.Jpg", "*.JPG", true},
      {"a.jpeg", "*.jpg", false}, {"a.jpg.png", "*.jpg", false}, {"a.jpg.png", "*.png", true},
      {".jpg", "*.jpg", true},    {"jpg", "*.jpg", false},       {"ab", "a?", true},
      {"a", "a?", false},         {"anything", "*", true},       {"", "*", true},
      {"aXbXc", "a*b*c", true},   {"abcab", "*ab", true},        {"abca", "*ab", false},
      {"nodot", "*.*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

std::vector<std::string> Search(const std::string& path, int32_t attr) {
  std::vector<std::string> found;
  QSearchRec rec;
  int32_t r = FindFirst(path, attr, rec);
  while (r == 0) {
    found.push_back(rec.Name + ((rec.Attr & faDirectory) ? "/" : ""));
    r = FindNext(rec);
  }
  // Reached after a failed FindFirst too, so FindClose has to accept a record whose search found
  // nothing.
  FindClose(rec);
  // Byte order puts the dot before capitals and capitals before small letters.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(FileSearch, FindsFilesAndFoldersByPatternAndMask) {
  QHeadlessHost host;
  std::string dir = host.TempFolder();
  for (const char* f : {"one.jpg", "TWO.JPG", "three.png", "four.txt", ".hidden.jpg"})
    std::ofstream(dir + "/" + f) << "x";
  mkdir((dir + "/folder.jpg").c_str(), 0755);

  EXPECT_EQ(Search(dir + "/*.jpg", faAnyFile),
            (std::vector<std::string>{".hidden.jpg", "TWO.JPG", "folder.jpg/", "one.jpg"}));
  // Without the folder and hidden bits those entries are skipped.
  EXPECT_EQ(Search(dir + "/*.jpg", faArchive), (std::vector<std::string>{"TWO.JPG", "one.jpg"}));
  EXPECT_EQ(Search(dir + "/*.png", faAnyFile), (std::vector<std::string>{"three.png"}));
  EXPECT_TRUE(Search(dir + "/*.gif", faAnyFile).empty());

  QSearchRec rec;
  // A missing folder has its own result, 3; a folder without a match just has to give something
  // other than 0.
  EXPECT_EQ(FindFirst(dir + "/missing/*.jpg", faAnyFile, rec), 3);
  FindClose(rec);
  EXPECT_NE(FindFirst(dir + "/*.gif", faAnyFile, rec), 0);
  FindClose(rec);
  ASSERT_EQ(FindFirst(dir + "/three.png", faAnyFile, rec), 0);
  EXPECT_EQ(rec.Size, 1);
  EXPECT_EQ(rec.Attr & faDirectory, 0);
  FindClose(rec);

  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_TRUE(DirectoryExists(dir + "/folder.jpg"));
  EXPECT_FALSE(DirectoryExists(dir + "/one.jpg"));
  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_TRUE(FileExists(dir + "/one.jpg"));
  EXPECT_FALSE(FileExists(dir));
}

// A file service that takes a virtual second for each folder read, as a
// slow network folder would.
class QSlowFolders : public QHostFiles {
public:
  int32_t Reads = 0;
  bool FolderRead(QFolderHandle folder, std::string& name, QEntryKind& kind) override {
    ++Reads;
    Sleep(1000);
    return QHostFiles::FolderRead(folder, name, kind);
  }
};

TEST(FileSearch, GoesThroughTheInstalledFileServiceAlone) {
  QHeadlessHost host;
  QUseHost useHost(host);
  for (const char* f : {"a.jpg", "b.jpg", "c.png"})
    std::ofstream(host.TempFolder() + "/" + f) << "x";
  QSlowFolders slow;
  {
    QUseHost useSlow({.Files = &slow});
    // Only the file service is swapped: the clock it sleeps on is still the
    // headless one.
    EXPECT_EQ(Host().Clock, host.Services().Clock);
    EXPECT_EQ(Search(host.TempFolder() + "/*.jpg", faAnyFile),
              (std::vector<std::string>{"a.jpg", "b.jpg"}));
  }
  // ".", "..", three files and the end of the listing.
  EXPECT_EQ(slow.Reads, 6);
  EXPECT_EQ(host.Elapsed(), 6000u);
  EXPECT_EQ(Host().Files, DefaultServices().Files);
  // With the scope closed, a search no longer reaches slow, so its count stays at 6.
  Search(host.TempFolder() + "/*.jpg", faAnyFile);
  EXPECT_EQ(slow.Reads, 6);
}

TEST(FileService, FolderIdentitiesAndLinks) {
  QHeadlessHost host; // for its scratch folder; files stay the host's own
  const std::string root = host.TempFolder();
  ::mkdir((root + "/real").c_str(), 0755);
  ::mkdir((root + "/other").c_str(), 0755);
  std::ofstream(root + "/file.jpg") << "x";
  // Link targets are relative to the folder that holds the link; "gone" is never created.
  ASSERT_EQ(::symlink("real", (root + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (root + "/dangling.jpg").c_str()), 0);
  QFileService& files = FileService();
  QFolderIdentity real, viaLink, other, none;
  ASSERT_TRUE(files.FolderIdentity(root + "/real", real));
  ASSERT_TRUE(files.FolderIdentity(root + "/link/", viaLink));
  ASSERT_TRUE(files.FolderIdentity(root + "/other", other));
  EXPECT_EQ(real, viaLink);
  EXPECT_NE(real, other);
  EXPECT_FALSE(files.FolderIdentity(root + "/file.jpg", none));
  EXPECT_FALSE(files.FolderIdentity(root + "/missing", none));
  // A link is described by its target and marked; a dangling one by itself.
  QFileStatus status;
  ASSERT_TRUE(files.FolderEntryStatus(root + "/link", status));
  EXPECT_TRUE(status.Link);
  EXPECT_TRUE(status.Attr & faDirectory);
  ASSERT_TRUE(files.FolderEntryStatus(root + "/dangling.jpg", status));
  EXPECT_TRUE(status.Link);
  // status still has Link set from the dangling entry, so the call has to clear it.
  ASSERT_TRUE(files.FolderEntryStatus(root + "/real", status));
  EXPECT_FALSE(status.Link);
}

TEST(FileService, ReplaceWritesWholeFilesAndReplacesLinksWithoutFollowingThem) {
  QHeadlessHost host; // for its scratch folder; files stay the host's own
  const std::string root = host.TempFolder();
  QFileService& files = FileService();
  auto content = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto entries = [&root] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // A new file, then one shorter over it.
  ASSERT_TRUE(files.FileReplace(root + "/state", "a longer text", 13));
  ASSERT_TRUE(files.FileReplace(root + "/state", "short", 5));
  EXPECT_EQ(content(root + "/state"), "short");
  // A link is replaced by the file; its target keeps its content.
  std::ofstream(root + "/target") << "target";
  ASSERT_EQ(::symlink("target", (root + "/link").c_str()), 0);
  ASSERT_TRUE(files.FileReplace(root + "/link", "new", 3));
  struct stat st {};
  ASSERT_EQ(::lstat((root + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(content(root + "/link"), "new");
  EXPECT_EQ(content(root + "/target"), "target");
  // A folder is not replaced, nor is a file in a folder that is not there;
  // no temporary file stays behind either way.
  ::mkdir((root + "/folder").c_str(), 0755);
  EXPECT_FALSE(files.FileReplace(root + "/folder", "x", 1));
  EXPECT_FALSE(files.FileReplace(root + "/missing/state", "x", 1));
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "link", "state", "target"}));
}

} // namespace
} // namespace lumivale
