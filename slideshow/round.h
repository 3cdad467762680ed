// The round of the show remembered from one run to the next. A screen saver
// runs a few minutes at a time; so that every photo still comes once before
// any comes again, the photos shown in the current round, and the last one
// shown, are kept in a small state file of the user's own (the system
// service's StateFolder) and marked used in the photo picker when the next
// show lists them. The picker's order itself is left as it is.
//
// A photo is known by a 48-bit key of its path below the photos folder: it
// keeps its key wherever the photos folder is, a renamed or moved photo is
// a new one, and the file takes six bytes per photo. The file:
//
//   "LVRD"  version 1  flags (bit 0: a last photo)  two zero bytes
//   count (32 bits)  last photo's key (48 bits, zero when none)
//   count keys of 48 bits, in ascending order, none twice
//   check: the low 32 bits of RoundHash of every byte before it
//
// all numbers little-endian: 22 + 6 x count bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "slideshow/photosaver.h"

namespace lumivale {

// The state file's name in the state folder.
extern const char* const RoundFileName; // "round"
// The show writes the round every this many slides, so a show that is
// killed loses fewer than this many of them (they come again in the round).
constexpr int32_t RoundSaveSlides = 4;
// The most photos a state file names (12 MB); a round of more is not kept.
constexpr uint32_t RoundMaxPhotos = 1u << 21;
// The size of a state file of Count photos.
constexpr int64_t RoundFileSize(int64_t count) {
  return 22 + 6 * count;
}

// What a state file holds.
struct QRoundState {
  std::vector<uint64_t> Shown; // keys of the photos shown in the round, ascending, none twice
  bool HasLast = false;
  uint64_t Last = 0; // key of the photo shown last (0 without one)
  bool operator==(const QRoundState&) const = default;
};

// A 64-bit hash of Size bytes (FNV-1a, then mixed so every bit depends on all).
uint64_t RoundHash(const void* data, size_t size);
// The key of a photo: its path below the photos folder, hashed to 48 bits.
uint64_t RoundPhotoKey(std::string_view relativePath);

// The file's bytes for State (keys above 48 bits are cut to them). State
// must hold at most RoundMaxPhotos keys, ascending, none twice.
std::string RoundEncode(const QRoundState& state);
// State := what the bytes hold; false, with State empty, unless they are a
// whole state file of this version: its size, flags, order, key range and
// check are all verified.
bool RoundDecode(const void* data, size_t size, QRoundState& state);

// What was found where a state file belongs.
enum TRoundFile : uint8_t {
  rfMissing, // nothing there: a new round, and the file may be written
  rfRead,    // a state file, in State
  rfInvalid, // a plain file that is no state file (too large, foreign, corrupt): a new round,
             // and the file is replaced
  rfSpecial, // a folder, device, pipe or a link to one: never read, never replaced
};
// Reads the state file File. Only a plain file (links followed) of at most
// RoundFileSize(RoundMaxPhotos) bytes is read, so nothing there can block
// or fill the memory.
TRoundFile RoundReadFile(const std::string& file, QRoundState& state);

// The remembered round of one show: read when the show starts, applied to
// the catalogue as its photos are merged in, written every few slides and
// when the show ends.
class QRoundMemory {
public:
  // The round of StateFolder's state file for the photos of PhotoFolder
  // (with its trailing separator; every catalogue entry starts with it);
  // none when StateFolder is empty or its state file is a special file.
  static std::unique_ptr<QRoundMemory> Open(const std::string& stateFolder,
                                            const std::string& photoFolder);

  // True when the catalogue entry Photo was shown in the remembered round.
  bool Remembers(const std::string& photo) const;
  // The catalogue entries at the places Added of List (ascending) are new:
  // those of the remembered round are marked used in Picker, and the one
  // shown last becomes Picker's Last while the show has picked none.
  void Recall(const QStringList& list, const std::vector<int32_t>& added, QPicker& picker);
  // Called before each pick: when the picker's round is over, the next
  // pick starts a new one and the remembered round is done with.
  void Picking(const QPicker& picker);
  // Writes the round as Picker holds it over List (a photo counts as shown
  // from its pick, as in the picker's round). While WalkDone is false
  // some folders are still unlisted, and the remembered photos not met yet
  // are kept; once it is true they are gone from the library and dropped.
  // Nothing is written when the file would not change. Never raises: a
  // failed write leaves the file as it was.
  void Save(const QStringList& list, const QPicker& picker, bool walkDone) noexcept;

private:
  QRoundMemory(std::string file, std::string photoFolder) noexcept;
  uint64_t KeyOf(const std::string& photo) const;
  // The place of Key in FState.Shown, or -1.
  int64_t Find(uint64_t key) const;

  std::string FFile;
  std::string FPhotoFolder;
  QRoundState FState;       // the remembered round
  std::vector<bool> FFound; // FState.Shown[i] is in the catalogue
  bool FPicked = false;     // the show has picked a photo
  std::string FOnDisk;      // the file's bytes as last read or written
};

} // namespace lumivale
