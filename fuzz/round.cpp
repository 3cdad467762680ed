// The harness of the show's state file: the round remembered between runs,
// read from any bytes, applied to a small catalogue and written back.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "slideshow/catalogue.h"
#include "slideshow/round.h"

namespace lumivale {

const char* const RoundFuzzPhotos[RoundFuzzPhotoCount] = {"a.jpg", "b.jpg", "c/d.png",
                                                          "e.jpg", "f.png", "g/h/i.jpg"};

namespace {

void CheckRound(const uint8_t* data, size_t size) {
  // The bytes alone: a round that reads is one the rules allow, and has
  // one spelling; one that does not leaves nothing behind.
  QRoundState state;
  const bool read = RoundDecode(data, size, state);
  if (read) {
    FuzzCheck(size == size_t(RoundFileSize(int64_t(state.Shown.size()))),
              "the size fits the count");
    FuzzCheck(std::adjacent_find(state.Shown.begin(), state.Shown.end(),
                                 [](uint64_t a, uint64_t b) { return a >= b; }) ==
                  state.Shown.end(),
              "the keys ascend, none twice");
    for (uint64_t key : state.Shown) FuzzCheck(key >> 48 == 0, "a key has 48 bits");
    FuzzCheck(state.HasLast || state.Last == 0, "no last photo has no key");
    const std::string again = RoundEncode(state);
    FuzzCheck(again.size() == size && std::memcmp(again.data(), data, size) == 0,
              "a round reads back to its own bytes");
  } else {
    FuzzCheck(state == QRoundState(), "a refused file leaves an empty round");
  }

  // As the state file of a show over a small library: the photos it names
  // are marked used, the last one becomes the picker's last, and the file
  // the show writes is a state file of the round the picker holds.
  const std::string folder = FuzzScratchPath("state/");
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + RoundFileName;
  FuzzWriteFile(file, data, size);
  std::unique_ptr<QRoundMemory> memory = QRoundMemory::Open(folder, "/photos/");
  FuzzCheck(memory != nullptr, "a plain file is read and may be replaced");
  QStringList list, found;
  for (const char* name : RoundFuzzPhotos) found.push_back(std::string("/photos/") + name);
  QPicker picker;
  picker.SetCount(0);
  std::vector<int32_t> added;
  CatalogueMerge(list, found, &picker, &added);
  memory->Recall(list, added, picker);
  std::vector<uint64_t> used;
  for (size_t i = 0; i < list.size(); ++i) {
    const uint64_t key = RoundPhotoKey(list[i].substr(8));
    const bool remembered = std::binary_search(state.Shown.begin(), state.Shown.end(), key);
    FuzzCheck(picker.IsUsed(int32_t(i)) == remembered, "exactly the remembered photos are used");
    if (remembered) used.push_back(key);
    if (state.HasLast && key == state.Last)
      FuzzCheck(picker.Last == int32_t(i), "the last photo is the picker's last");
  }
  FuzzCheck(picker.Remaining == int32_t(list.size() - used.size()), "the round counts them");
  memory->Save(list, picker, true);
  QRoundState written;
  FuzzCheck(RoundReadFile(file, written) == rfRead, "the show leaves a state file");
  std::sort(used.begin(), used.end());
  FuzzCheck(written.Shown == used, "it names the photos of the library the round has shown");
  std::remove(file.c_str());
}

} // namespace

int FuzzRoundReader(const uint8_t* data, size_t size) {
  CheckRound(data, size);
  // Once more with the check that the last four bytes would need, so that
  // the rules behind it are fuzzed too rather than the hash alone.
  if (size >= 4) {
    std::vector<uint8_t> rechecked(data, data + size);
    const uint64_t check = RoundHash(data, size - 4);
    for (size_t i = 0; i < 4; ++i) rechecked[size - 4 + i] = uint8_t(check >> (8 * i));
    CheckRound(rechecked.data(), size);
  }
  return 0;
}

} // namespace lumivale
