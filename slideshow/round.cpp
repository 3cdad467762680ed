/*
 * Carries the set of photos already shown across runs, as a small checked byte string in a state
 * file. Opening decodes that file into a sorted key list; as the catalogue grows, entries found in
 * the list are marked used in the picker, and saving builds a fresh list from the picker's marks.
 * The list and its found flags run in parallel, so they must change together. Picking has to be
 * told before the pick itself, while the picker still shows that its round has run out.
 */
#include "slideshow/round.h"

#include <algorithm>
#include <cstring>

#include "platform/file_service.h"

namespace lumivale {

const char* const RoundFileName = "round";

namespace {

constexpr char RoundMagic[4] = {'L', 'V', 'R', 'D'};
constexpr uint8_t RoundVersion = 1;
constexpr uint8_t RoundHasLast = 1;
constexpr uint64_t KeyMask = (uint64_t(1) << 48) - 1;

// Lowest byte first: 0x0102 in two bytes gives 02 01. Bits above the given bytes are dropped,
// which is how the 64-bit hash is cut to a 32-bit check.
void PutNumber(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(uint8_t(value >> (8 * i)));
}

uint64_t GetNumber(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  // Widened before the shift, since a byte promotes only to int, too narrow for the shift by 40 of
  // a six-byte key.
  for (int i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
  return value;
}

} // namespace

// Both the keys and the file's check come from here, so any change to the steps or constants makes
// existing state files fail their check and starts a new round.
uint64_t RoundHash(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  // FNV leaves its high bits depending little on the last bytes; the
  // finaliser of MurmurHash3 spreads every byte over the whole word.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

uint64_t RoundPhotoKey(std::string_view relativePath) {
  return RoundHash(relativePath.data(), relativePath.size()) & KeyMask;
}

std::string RoundEncode(const QRoundState& state) {
  std::string out(RoundMagic, sizeof RoundMagic);
  out.reserve(size_t(RoundFileSize(int64_t(state.Shown.size()))));
  out += char(RoundVersion);
  out += char(state.HasLast ? RoundHasLast : 0);
  PutNumber(out, 0, 2);
  PutNumber(out, state.Shown.size(), 4);
  PutNumber(out, state.HasLast ? state.Last & KeyMask : 0, 6);
  for (uint64_t key : state.Shown) PutNumber(out, key & KeyMask, 6);
  PutNumber(out, RoundHash(out.data(), out.size()), 4);
  return out;
}

bool RoundDecode(const void* data, size_t size, QRoundState& state) {
  state = QRoundState();
  const auto* in = static_cast<const uint8_t*>(data);
  // The size is tested first, so a short input stops the chain before any header byte is read.
  if (size < size_t(RoundFileSize(0)) || std::memcmp(in, RoundMagic, sizeof RoundMagic) != 0 ||
      in[4] != RoundVersion || (in[5] & ~RoundHasLast) != 0 || in[6] != 0 || in[7] != 0)
    return false;
  const uint64_t count = GetNumber(in + 8, 4);
  // Two keys need exactly 22 + 12 = 34 bytes. Tying the count to the real size keeps the reads
  // below in bounds and the reserve small.
  if (count > RoundMaxPhotos || size != size_t(RoundFileSize(int64_t(count)))) return false;
  if (GetNumber(in + size - 4, 4) != (RoundHash(in, size - 4) & 0xFFFFFFFFu)) return false;
  QRoundState read;
  read.HasLast = (in[5] & RoundHasLast) != 0;
  read.Last = GetNumber(in + 12, 6);
  if (!read.HasLast && read.Last != 0) return false;
  read.Shown.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) {
    // The keys start after 4 + 1 + 1 + 2 + 4 + 6 = 18 bytes; with two keys they lie at 18 and 24,
    // and the check at 30.
    const uint64_t key = GetNumber(in + 18 + 6 * i, 6);
    // Strictly ascending order is what the binary search in Find relies on.
    if (!read.Shown.empty() && key <= read.Shown.back()) return false;
    read.Shown.push_back(key);
  }
  state = std::move(read);
  return true;
}

TRoundFile RoundReadFile(const std::string& file, QRoundState& state) {
  state = QRoundState();
  QFileService& files = FileService();
  QFileStatus status;
  if (!files.FileStatus(file, status)) return rfMissing;
  if (!status.Regular) return rfSpecial;
  const int64_t bound = RoundFileSize(RoundMaxPhotos);
  if (status.Size > bound) return rfInvalid;
  const QFileHandle handle = files.FileOpen(file, QFileAccess::Read);
  if (handle == NoFile) return rfInvalid;
  // One byte past the bound tells a file that grew since its status.
  std::string bytes(size_t(std::max<int64_t>(status.Size, 0) + 1), '\0');
  const int64_t got = files.FileRead(handle, bytes.data(), int64_t(bytes.size()));
  files.FileClose(handle);
  if (got > bound || got < 0) return rfInvalid;
  bytes.resize(size_t(got));
  return RoundDecode(bytes.data(), bytes.size(), state) ? rfRead : rfInvalid;
}

QRoundMemory::QRoundMemory(std::string file, std::string photoFolder) noexcept
    : FFile(std::move(file)), FPhotoFolder(std::move(photoFolder)) {}

std::unique_ptr<QRoundMemory> QRoundMemory::Open(const std::string& stateFolder,
                                                 const std::string& photoFolder) {
  if (stateFolder.empty()) return nullptr;
  // The name is appended as is, so the folder must come with its trailing separator.
  std::unique_ptr<QRoundMemory> memory(new QRoundMemory(stateFolder + RoundFileName, photoFolder));
  switch (RoundReadFile(memory->FFile, memory->FState)) {
  case rfSpecial:
    return nullptr;
  case rfRead:
    // Decoding accepts only the exact form that encoding produces, so this gives back the file's
    // own bytes.
    memory->FOnDisk = RoundEncode(memory->FState);
    break;
  default:
    break; // a new round; the file is written at the first save
  }
  memory->FFound.assign(memory->FState.Shown.size(), false);
  return memory;
}

uint64_t QRoundMemory::KeyOf(const std::string& photo) const {
  std::string_view relative(photo);
  // With the folder "/p/", "/p/a/1.jpg" is hashed as "a/1.jpg"; a path outside the folder is
  // hashed whole.
  if (relative.compare(0, FPhotoFolder.size(), FPhotoFolder) == 0)
    relative.remove_prefix(FPhotoFolder.size());
  return RoundPhotoKey(relative);
}

int64_t QRoundMemory::Find(uint64_t key) const {
  const auto& shown = FState.Shown;
  auto at = std::lower_bound(shown.begin(), shown.end(), key);
  return at != shown.end() && *at == key ? at - shown.begin() : -1;
}

bool QRoundMemory::Remembers(const std::string& photo) const {
  return Find(KeyOf(photo)) >= 0;
}

void QRoundMemory::Recall(const QStringList& list, const std::vector<int32_t>& added,
                          QPicker& picker) {
  for (int32_t place : added) {
    const uint64_t key = KeyOf(list[size_t(place)]);
    const int64_t at = Find(key);
    // Once Picking has emptied the remembered round nothing is found here, so photos merged in
    // later stay unused in the new round.
    if (at >= 0) {
      picker.SetUsed(place, true);
      FFound[size_t(at)] = true;
    }
    // So that the first photo of this show is not the last of the one before.
    if (!FPicked && FState.HasLast && key == FState.Last) picker.Last = place;
  }
}

void QRoundMemory::Picking(const QPicker& picker) {
  FPicked = true;
  // An empty picker has nothing remaining either, but no round of it has ended, so the remembered
  // one is kept.
  if (picker.Remaining <= 0 && picker.Count() > 0) {
    FState.Shown.clear();
    FFound.clear();
  }
}

void QRoundMemory::Save(const QStringList& list, const QPicker& picker, bool walkDone) noexcept {
  try {
    QRoundState now;
    const int32_t count = std::min(picker.Count(), int32_t(list.size()));
    for (int32_t i = 0; i < count; ++i)
      if (picker.IsUsed(i)) now.Shown.push_back(KeyOf(list[size_t(i)]));
    // If A, B and C are remembered and only A and B have been listed so far, C is carried over
    // from the old list.
    if (!walkDone)
      for (size_t i = 0; i < FFound.size(); ++i)
        if (!FFound[i]) now.Shown.push_back(FState.Shown[i]);
    std::sort(now.Shown.begin(), now.Shown.end());
    // Equal keys, as from two paths with the same hash, would make the next decode refuse the
    // whole file.
    now.Shown.erase(std::unique(now.Shown.begin(), now.Shown.end()), now.Shown.end());
    // A library too large to remember has its rounds start with every show.
    if (now.Shown.size() > RoundMaxPhotos) now.Shown.clear();
    // PickNone fails this test, being above any count; the old last photo is then kept only while
    // nothing has been picked.
    if (picker.Last >= 0 && picker.Last < count) {
      now.HasLast = true;
      now.Last = KeyOf(list[size_t(picker.Last)]);
    } else if (!FPicked) {
      now.HasLast = FState.HasLast;
      now.Last = FState.Last;
    }
    std::string bytes = RoundEncode(now);
    // Without a valid file FOnDisk is empty, which no encoding is, so the first save does write.
    if (bytes == FOnDisk) return;
    if (FileService().FileReplace(FFile, bytes.data(), int64_t(bytes.size())))
      FOnDisk = std::move(bytes);
  } catch (...) {
    // Out of memory for the keys: the file keeps the round it had.
  }
}

} // namespace lumivale
