// A photo folder as people fill it: good photos of every kind mixed with
// corrupt, truncated and empty files, folders and pipes named like pictures,
// headers claiming huge pictures, and files that change while a show runs.
// Plus the measurements the long-running tests take of the process.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumivale::testing {

class QHostileFolder {
public:
  // Fills Folder (which exists) with the mix.
  explicit QHostileFolder(const std::string& folder);

  // Changes the folder in one of several ways (a photo vanishes, turns into
  // garbage, is cut short, becomes a folder or a pipe, a broken file turns
  // good, a header starts to claim a huge picture); Step picks the way.
  // Every few steps everything is put back as it was.
  void Mutate(int32_t step);
  // Puts every entry back as it was made.
  void Restore();

  // Names of the entries that hold a loadable photo when unchanged.
  const std::vector<std::string>& GoodNames() const { return FGood; }
  size_t EntryCount() const { return FEntries.size(); }
  int32_t Mutations() const { return FMutations; }

private:
  struct Entry {
    enum Kind { File, Folder, Pipe, Link } What = File;
    std::vector<uint8_t> Bytes; // File: the content; Link: the target
  };
  void Make(const std::string& name, const Entry& e);
  void Remove(const std::string& name);

  std::string FFolder;
  std::map<std::string, Entry> FEntries;
  std::vector<std::string> FGood;
  int32_t FMutations = 0;
};

// A PNG file whose header claims Width x Height (with a valid checksum)
// followed by a little image data.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height, int colorType);
// A JPEG file whose frame header claims Width x Height.
std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height);

// Bytes of the heap in use (0 when a sanitizer or memory checker replaces
// the allocator and the figure means nothing).
uint64_t HeapInUse();
// The most bytes of heap in use at once since HeapResetPeak (0 where
// HeapInUse gives 0), and the start of a new measurement.
uint64_t HeapPeakSinceReset();
void HeapResetPeak();
// Resident set size now, in bytes (0 under a sanitizer, whose quarantine
// holds on to released memory and makes the figure mean nothing).
uint64_t ResidentBytes();

} // namespace lumivale::testing
