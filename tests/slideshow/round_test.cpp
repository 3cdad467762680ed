// The round that lasts across shows: its state file read and written, and
// short shows on the headless backend that go on with the round the shows
// before them left.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "show_fixture.h"
#include "slideshow/round.h"

namespace lumivale::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts a right check after a change to the bytes before it.
std::string Rechecked(std::string bytes) {
  const uint64_t check = RoundHash(bytes.data(), bytes.size() - 4);
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + size_t(i)] = char(uint8_t(check >> (8 * i)));
  return bytes;
}

TEST(RoundFile, OnlyAWholeStateFileOfThisVersionIsRead) {
  const QRoundState state{
      {0x000000000001ull, 0x123456789ABCull, 0xFFFFFFFFFFFFull}, true, 0x123456789ABCull};
  const std::string good = RoundEncode(state);
  ASSERT_EQ(good.size(), size_t(RoundFileSize(3)));
  auto with = [&good](size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  const std::string swapped = [&] { // the first two keys in the wrong order
    std::string b = good;
    std::swap_ranges(b.begin() + 18, b.begin() + 24, b.begin() + 24);
    return Rechecked(b);
  }();
  struct Case {
    const char* What;
    std::string Bytes;
    bool Read;
  } cases[] = {
      {"a whole file", good, true},
      {"an empty round", RoundEncode(QRoundState()), true},
      {"nothing", "", false},
      {"one byte short", good.substr(0, good.size() - 1), false},
      {"one byte more", good + '\0', false},
      {"the header alone", good.substr(0, 18), false},
      {"another program's file", Rechecked(with(0, 'X')), false},
      {"another version", Rechecked(with(4, 2)), false},
      {"an unknown flag", Rechecked(with(5, 3)), false},
      {"a reserved byte set", Rechecked(with(7, 1)), false},
      {"a count beyond the bytes", Rechecked(with(8, 4)), false},
      {"a last photo without its flag", Rechecked(with(5, 0)), false},
      {"keys out of order", swapped, false},
      {"a key twice", Rechecked(good.substr(0, 24) + good.substr(18, 6) + good.substr(30)), false},
      {"a flipped bit", with(20, char(good[20] ^ 0x10)), false},
      {"a wrong check", with(good.size() - 1, char(good.back() ^ 1)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    QRoundState read{{7}, true, 7};
    ASSERT_EQ(RoundDecode(c.Bytes.data(), c.Bytes.size(), read), c.Read);
    if (c.Read)
      EXPECT_EQ(RoundEncode(read), c.Bytes); // one spelling for each round
    else
      EXPECT_EQ(read, QRoundState()); // nothing of a bad file is kept
  }
}

TEST(RoundFile, OnlyPlainFilesAreReadAndNothingThereBlocks) {
  QHeadlessHost host; // a scratch folder; the files stay the host's own
  const std::string folder = host.TempFolder() + PathDelim;
  const std::string valid = RoundEncode({{1, 2, 3}, false, 0});
  WriteFile(folder + "valid", std::vector<uint8_t>(valid.begin(), valid.end()));
  std::ofstream(folder + "text") << "[Main]\nImageDelay=6\n";
  fs::create_directory(folder + "folder");
  // Larger than any state file: refused by its size, never read.
  std::ofstream(folder + "huge").close();
  fs::resize_file(folder + "huge", uint64_t(RoundFileSize(RoundMaxPhotos)) + 1);
  struct Case {
    const char* Name;
    TRoundFile Found;
  } cases[] = {
      {"missing", rfMissing}, {"valid", rfRead},     {"text", rfInvalid},
      {"huge", rfInvalid},    {"folder", rfSpecial},
#ifndef _WIN32
      {"fifo", rfSpecial},    {"zeros", rfSpecial},  {"dangling", rfMissing},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((folder + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder + "zeros").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (folder + "dangling").c_str()), 0);
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QRoundState state{{9}, true, 9};
    EXPECT_EQ(RoundReadFile(folder + c.Name, state), c.Found);
    const QRoundState expected =
        c.Found == rfRead ? QRoundState{{1, 2, 3}, false, 0} : QRoundState();
    EXPECT_EQ(state, expected);
  }
}

// Short shows of one library, each by a saver of its own as each run of the
// program has, with a state folder of the test's own.
class Rounds : public ShowTest {
protected:
  Rounds() {
    state = dir.Path("state");
    fs::create_directory(state);
    host.SetStateFolder(state);
  }
  // A photo whose first pixel has the blue Blue, which tells it on screen.
  void Photo(const std::string& name, uint8_t blue) {
    fs::create_directories(fs::path(JoinPath(photos, name)).parent_path());
    WritePhoto(JoinPath(photos, name), 64, 48, blue);
  }
  // One show that ends at the first frame of its slide number Slides; the
  // blues of its photos in order. OnSlide runs at the first frame of each.
  std::vector<uint32_t> Run(int slides, bool resume = true,
                            const std::function<void(int slide)>& onSlide = nullptr) {
    QPhotoSaver saver(form);
    saver.SetPhotoFolder(photos);
    saver.ImageDelay = 1;
    saver.HueRotationEnabled = false;
    saver.MirrorEnabled = false;
    saver.ResumeRound = resume;
    saver.CaptureDesktop();
    std::vector<uint32_t> shown;
    host.left.clear(); // draws are counted from the start of this show
    host.workPerDraw = [&](int draw) {
      if (draw > 2 && (draw - 3) % 255 == 0) {
        shown.push_back(saver.NextPicture.Pixels[0]);
        if (onSlide) onSlide(int(shown.size()));
        if (int(shown.size()) == slides) saver.StopShow();
      }
      return 0u;
    };
    saver.OnShow(saver);
    host.workPerDraw = [](int) { return 0u; };
    EXPECT_EQ(int(shown.size()), slides);
    return shown;
  }
  std::string StateFile() const { return JoinPath(state, RoundFileName); }
  // The keys of the state file's round (empty when it cannot be read).
  std::vector<uint64_t> StateKeys() const {
    QRoundState round;
    EXPECT_EQ(RoundReadFile(StateFile(), round), rfRead);
    return round.Shown;
  }
  // The keys of photos named below the photos folder, ascending.
  static std::vector<uint64_t> Keys(const std::vector<std::string>& names) {
    std::vector<uint64_t> keys;
    for (std::string name : names) {
      std::replace(name.begin(), name.end(), '/', PathDelim);
      keys.push_back(RoundPhotoKey(name));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  std::string state;
};

std::string Name(uint32_t blue) {
  return "p" + std::to_string(blue) + ".png";
}

TEST_F(Rounds, EveryPhotoComesOnceAcrossShortShowsWhileTheLibraryChanges) {
  std::set<uint32_t> library;
  for (uint32_t blue = 10; blue <= 120; blue += 10) {
    Photo(Name(blue), uint8_t(blue));
    library.insert(blue);
  }
  std::vector<std::vector<uint32_t>> runs{Run(3), Run(3)};
  // Between two shows one photo shown and one still to come go, two come.
  const uint32_t goneShown = runs[0][0];
  uint32_t goneUnshown = 10;
  while (std::count(runs[0].begin(), runs[0].end(), goneUnshown) ||
         std::count(runs[1].begin(), runs[1].end(), goneUnshown))
    goneUnshown += 10;
  for (uint32_t blue : {goneShown, goneUnshown}) {
    fs::remove(JoinPath(photos, Name(blue)));
    library.erase(blue);
  }
  for (uint32_t blue : {130u, 140u}) {
    Photo(Name(blue), uint8_t(blue));
    library.insert(blue);
  }
  runs.push_back(Run(3));
  // The state names what this round has shown of the library as it is now.
  std::vector<std::string> names;
  for (size_t r = 0; r < runs.size(); ++r)
    for (uint32_t blue : runs[r])
      if (blue != goneShown) names.push_back(Name(blue));
  EXPECT_EQ(StateKeys(), Keys(names));
  EXPECT_LE(fs::file_size(StateFile()), uint64_t(RoundFileSize(int64_t(library.size()))));
  while (runs.size() < 9) runs.push_back(Run(3));

  std::vector<uint32_t> all;
  for (size_t r = 0; r < runs.size(); ++r) {
    if (r > 0) {
      EXPECT_NE(runs[r].front(), runs[r - 1].back()) << "show " << r;
    }
    all.insert(all.end(), runs[r].begin(), runs[r].end());
  }
  // The first round: the six before the change, then the seven of the
  // library that were still to come; the second round: the library once.
  const std::set<uint32_t> first(all.begin(), all.begin() + 13);
  const std::set<uint32_t> second(all.begin() + 13, all.begin() + 25);
  EXPECT_EQ(first.size(), 13u);
  std::set<uint32_t> expected = library;
  expected.insert(goneShown);
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, library);
  EXPECT_EQ(StateKeys().size(), 2u); // two slides into the third round

  // A library that changed completely: a new round of its photos alone.
  for (uint32_t blue : library) fs::remove(JoinPath(photos, Name(blue)));
  for (uint32_t blue : {200u, 210u, 220u}) Photo(Name(blue), uint8_t(blue));
  const std::vector<uint32_t> fresh = Run(2);
  EXPECT_EQ(StateKeys(), Keys({Name(fresh[0]), Name(fresh[1])}));
}

TEST_F(Rounds, AKilledShowLosesOnlyTheSlidesSinceTheStateWasLastWritten) {
  std::set<uint32_t> library;
  for (uint32_t blue = 10; blue <= 80; blue += 10) {
    Photo(Name(blue), uint8_t(blue));
    library.insert(blue);
  }
  // The state as it was when the fifth slide began is all a show killed
  // then would have left.
  std::string written;
  const std::vector<uint32_t> killed = Run(6, true, [&](int slide) {
    if (slide == 5) written = ReadAll(StateFile());
  });
  fs::remove(StateFile());
  std::ofstream(StateFile(), std::ios::binary) << written;
  EXPECT_EQ(StateKeys().size(), size_t(RoundSaveSlides));
  // The next show brings the four that were still to come at that point.
  const std::vector<uint32_t> next = Run(4);
  std::set<uint32_t> rest = library;
  for (int i = 0; i < RoundSaveSlides; ++i) rest.erase(killed[size_t(i)]);
  EXPECT_EQ(std::set<uint32_t>(next.begin(), next.end()), rest);
}

TEST_F(Rounds, ABadStateFileStartsANewRoundAndASpecialOneIsLeftAlone) {
  for (uint32_t blue : {10u, 20u, 30u, 40u}) Photo(Name(blue), uint8_t(blue));
  // A round of three that a corrupt copy must not bring back.
  const std::string three = RoundEncode({Keys({Name(10), Name(20), Name(30)}), false, 0});
  struct Case {
    const char* What;
    std::function<void(const std::string& path)> Make;
    bool Replaced;
  } cases[] = {
      {"text", [](const std::string& p) { std::ofstream(p) << "not a round"; }, true},
      {"truncated",
       [&three](const std::string& p) {
         std::ofstream(p, std::ios::binary) << three.substr(0, three.size() - 1);
       },
       true},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, false},
#ifndef _WIN32
      {"a fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(StateFile());
    c.Make(StateFile());
    const fs::file_status before = fs::symlink_status(StateFile());
    const std::vector<uint32_t> shown = Run(2);
    if (c.Replaced) {
      EXPECT_EQ(StateKeys(), Keys({Name(shown[0]), Name(shown[1])}));
    } else {
      EXPECT_EQ(fs::symlink_status(StateFile()).type(), before.type());
      // and no file beside it
      EXPECT_EQ(std::distance(fs::directory_iterator(state), fs::directory_iterator()), 1);
    }
  }
}

TEST_F(Rounds, WithTheSettingOffOrNoStateFolderEveryShowStartsAfresh) {
  // Two photos come in turn, the first first: a show that goes on with the
  // round starts with the other one.
  Photo("a.png", 10);
  Photo("b.png", 20);
  EXPECT_EQ(Run(1), std::vector<uint32_t>{10});
  EXPECT_EQ(Run(1), std::vector<uint32_t>{20});
  const std::string before = ReadAll(StateFile());
  EXPECT_EQ(Run(1, false), std::vector<uint32_t>{10});
  EXPECT_EQ(ReadAll(StateFile()), before); // neither read nor written
  host.SetStateFolder("");
  EXPECT_EQ(Run(1), std::vector<uint32_t>{10});
  EXPECT_EQ(ReadAll(StateFile()), before);
}

TEST_F(Rounds, AShowListsPastWhatTheRoundHasShownAndKeepsWhatItHasNotListed) {
  // The round has shown top.png, and deep.png three folders down; a/ has
  // one still to come. On a slow disk the show lists photos/ (0.6 s) and
  // must go on to a/ rather than start a new round with top.png; it ends
  // before a/b/ is listed, and deep.png stays remembered all the same.
  Photo("top.png", 10);
  Photo("a/next.png", 20);
  Photo("a/b/deep.png", 30);
  const std::string round =
      RoundEncode({Keys({"top.png", "a/b/deep.png"}), true, RoundPhotoKey("top.png")});
  std::ofstream(StateFile(), std::ios::binary) << round;
  QHeadlessSlowFolders slow(host, 600);
  QUseHost useSlow({.Files = &slow});
  EXPECT_EQ(Run(1), std::vector<uint32_t>{20});
  EXPECT_EQ(slow.Opened(), 2);
  EXPECT_EQ(StateKeys(), Keys({"top.png", "a/next.png", "a/b/deep.png"}));
}

} // namespace
} // namespace lumivale::testing
