/*
 * Encodes small valid pictures, spoils some by cutting them or overwriting the sides in their
 * headers, and lays them out on disk beside noise, folders, pipes and a broken link. The
 * constructor collects everything in the FEntries table, then has Restore write it. Mutate changes
 * the disk and leaves the table alone, which is what lets a later Restore undo any run of changes.
 * Both write through Make, which clears the name first.
 */
#include "hostile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/fixtures.h"

namespace lumivale::testing {

namespace {

// Bit by bit: 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied without a branch.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

void PutBig32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x >> 24);
  v[at + 1] = uint8_t(x >> 16);
  v[at + 2] = uint8_t(x >> 8);
  v[at + 3] = uint8_t(x);
}

std::vector<uint8_t> Rgb(uint32_t w, uint32_t h) {
  return TestCardRgb(w, h);
}

std::vector<uint8_t> PngOf(uint32_t w, uint32_t h, int colorType, int depth) {
  QPngPicture s;
  s.Width = w;
  s.Height = h;
  s.ColorType = colorType;
  s.BitDepth = depth;
  s.Rows.resize(PngRowBytes(s) * h);
  for (size_t i = 0; i < s.Rows.size(); ++i) s.Rows[i] = uint8_t(i * 7 + i / 13);
  if (colorType == 3)
    for (int i = 0; i < (1 << depth); ++i)
      s.Palette.insert(s.Palette.end(), {uint8_t(i * 16), uint8_t(200 - i), uint8_t(i * 3)});
  return EncodePng(s);
}

std::vector<uint8_t> JpegOf(uint32_t w, uint32_t h, int components, bool progressive) {
  QJpegPicture s;
  s.Width = w;
  s.Height = h;
  s.Components = components;
  s.Progressive = progressive;
  std::vector<uint8_t> rgb = Rgb(w, h);
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (int c = 0; c < components; ++c) s.Pixels.push_back(rgb[i * 3 + size_t(c % 3)]);
  return EncodeJpeg(s);
}

std::vector<uint8_t> Garbage(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // Takes the high byte because the low bits of such a generator repeat after a few steps. The
  // same seed gives the same bytes on every run.
  for (auto& b : v) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  return v;
}

std::vector<uint8_t> Half(std::vector<uint8_t> v) {
  v.resize(v.size() / 2);
  return v;
}

} // namespace

std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height, int colorType) {
  std::vector<uint8_t> v = PngOf(4, 4, colorType, 8);
  // Signature (8), IHDR length (4), "IHDR" (4): the sides start at 16; the
  // checksum over type and data follows the 13 data bytes.
  PutBig32(v, 16, width);
  PutBig32(v, 20, height);
  // The sum covers offsets 12 to 28, so it must be taken after both sides are in place; a stale
  // one could get the file refused before its size is looked at.
  PutBig32(v, 29, Crc32(&v[12], 17));
  return v;
}

std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height) {
  std::vector<uint8_t> v = JpegOf(8, 8, 3, false);
  // Looks for the baseline frame marker, FF C0. Two length bytes and one precision byte follow it,
  // then the height at +5 and the width at +7, the reverse of PNG's order. The bound keeps i + 8
  // inside the file.
  for (size_t i = 0; i + 9 < v.size(); ++i)
    if (v[i] == 0xFF && v[i + 1] == 0xC0) {
      v[i + 5] = uint8_t(height >> 8);
      v[i + 6] = uint8_t(height);
      v[i + 7] = uint8_t(width >> 8);
      v[i + 8] = uint8_t(width);
      break;
    }
  return v;
}

QHostileFolder::QHostileFolder(const std::string& folder) : FFolder(folder) {
  auto file = [](std::vector<uint8_t> bytes) { return Entry{Entry::File, std::move(bytes)}; };
  const std::pair<const char*, std::vector<uint8_t>> good[] = {
      {"g1.png", PngOf(80, 60, 2, 8)},
      {"g2.jpg", JpegOf(50, 90, 3, false)},
      {"g3.png", PngOf(33, 17, 0, 1)},
      {"g4.png", PngOf(20, 20, 3, 4)},
      {"g5.png", PngOf(40, 30, 6, 16)},
      {"g6.jpg", JpegOf(30, 30, 1, false)},
      {"g7.jpg", JpegOf(16, 16, 4, false)},
      {"G8.JPG", JpegOf(70, 20, 3, true)},
      {"g9.png", PngOf(9, 120, 4, 8)},
      {"g10.jpg.png", JpegOf(12, 12, 3, false)},
      // The content decides the decoder, and every JPEG name is listed.
      {"png_inside.jpg", PngOf(10, 10, 2, 8)},
      {"photo.jpeg", JpegOf(8, 8, 3, false)},
  };
  for (const auto& [name, bytes] : good) {
    FEntries[name] = file(bytes);
    FGood.push_back(name);
  }
  FEntries["corrupt.jpg"] = file(Garbage(700, 1));
  std::vector<uint8_t> badPng = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  std::vector<uint8_t> tail = Garbage(300, 2);
  badPng.insert(badPng.end(), tail.begin(), tail.end());
  FEntries["corrupt.png"] = file(badPng);
  FEntries["cut.png"] = file(Half(PngOf(64, 64, 2, 8)));
  FEntries["cut.jpg"] = file(Half(JpegOf(64, 64, 3, false)));
  FEntries["empty.jpg"] = file({});
  FEntries["empty.png"] = file({});
  FEntries["folder.jpg"] = Entry{Entry::Folder, {}};
  FEntries["folder.png"] = Entry{Entry::Folder, {}};
  FEntries["pipe.png"] = Entry{Entry::Pipe, {}};
  FEntries["pipe.jpg"] = Entry{Entry::Pipe, {}};
  std::string nowhere = folder + "/no/such/picture.jpg";
  FEntries["dangling.jpg"] =
      Entry{Entry::Link, std::vector<uint8_t>(nowhere.begin(), nowhere.end())};
  // At three bytes a pixel, 30000 x 30000 needs 2,700,000,000 bytes, more than an int32_t holds.
  // The 25000 x 25000 grey picture needs 625,000,000 at one byte a pixel, which still fits.
  FEntries["huge.png"] = file(PngClaiming(30000, 30000, 2));
  FEntries["wide.png"] = file(PngClaiming(INT32_MAX, 1, 0));
  FEntries["big_grey.png"] = file(PngClaiming(25000, 25000, 0));
  FEntries["huge.jpg"] = file(JpegClaiming(30000, 30000));
  FEntries["big.jpg"] = file(JpegClaiming(20000, 20000));
  FEntries["notes.txt"] = file({'h', 'i'});
  Restore();
}

void QHostileFolder::Remove(const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove_all(FFolder + "/" + name, ignored);
}

// The old entry has to go first: mkdir, mkfifo and symlink fail on a name that exists, and opening
// a leftover pipe for writing would wait for a reader.
void QHostileFolder::Make(const std::string& name, const Entry& e) {
  Remove(name);
  const std::string path = FFolder + "/" + name;
  switch (e.What) {
  case Entry::File:
    WriteFile(path, e.Bytes);
    break;
  case Entry::Folder:
    ::mkdir(path.c_str(), 0755);
    break;
  case Entry::Pipe:
    ::mkfifo(path.c_str(), 0644);
    break;
  case Entry::Link:
    (void)!::symlink(std::string(e.Bytes.begin(), e.Bytes.end()).c_str(), path.c_str());
    break;
  }
}

void QHostileFolder::Restore() {
  for (const auto& [name, e] : FEntries) Make(name, e);
}

// The step picks the photo by its remainder over the good names and the change by its remainder
// over 9. Step 13, with 12 good names, takes g2.jpg and makes it a pipe. Changes pile up until a
// remainder of 8, as at steps 8 and 17, restores everything.
void QHostileFolder::Mutate(int32_t step) {
  ++FMutations;
  const std::string& victim = FGood[size_t(step) % FGood.size()];
  switch (step % 9) {
  case 0:
    Remove(victim);
    break; // vanishes
  case 1:
    Make(victim, Entry{Entry::File, Garbage(400, uint32_t(step))});
    break; // garbage
  case 2:
    // Cuts the original bytes from the table, not what the disk holds now, so repeated cuts do not
    // shrink the photo further.
    Make(victim, Entry{Entry::File, Half(FEntries[victim].Bytes)});
    break; // cut short
  case 3:
    Make(victim, Entry{Entry::Folder, {}});
    break; // a folder now
  case 4:
    Make(victim, Entry{Entry::Pipe, {}});
    break; // a pipe now
  case 5:
    Make("corrupt.png", FEntries["g1.png"]);
    break; // bad turns good
  case 6:
    Make(victim, Entry{Entry::File, PngClaiming(29000, 29000, 0)});
    break; // huge header
  case 7:
    Make(victim, Entry{Entry::File, {}});
    break; // emptied
  default:
    Restore();
    break;
  }
}

} // namespace lumivale::testing
