#include "input/exif.h"

#include <cstring>

namespace lumivale {

namespace {

// The block's numbers in its own byte order.
struct QExifReader {
  const uint8_t* Data;
  size_t Size;
  bool BigEndian;

  bool Has(size_t offset, size_t count) const { return offset <= Size && count <= Size - offset; }
  uint32_t U16(size_t at) const {
    return BigEndian ? uint32_t(Data[at]) << 8 | Data[at + 1]
                     : uint32_t(Data[at + 1]) << 8 | Data[at];
  }
  uint32_t U32(size_t at) const {
    return BigEndian ? U16(at) << 16 | U16(at + 2) : U16(at + 2) << 16 | U16(at);
  }
};

constexpr uint32_t OrientationTag = 0x0112;
// The entry types an orientation is found stored as: most cameras write a
// SHORT, some a LONG or a signed LONG.
constexpr uint32_t TypeShort = 3;
constexpr uint32_t TypeLong = 4;
constexpr uint32_t TypeSignedLong = 9;
constexpr size_t EntryBytes = 12;

} // namespace

int32_t ExifOrientation(const uint8_t* data, size_t size) {
  if (!data) return OrientationAsStored;
  // JPEG's APP1 segment names the block first; some PNG writers copy that
  // name into eXIf as well.
  if (size >= 6 && std::memcmp(data, "Exif", 4) == 0 && data[4] == 0) {
    data += 6;
    size -= 6;
  }
  if (size < 8) return OrientationAsStored;
  QExifReader r{data, size, false};
  if (data[0] == 'M' && data[1] == 'M')
    r.BigEndian = true;
  else if (data[0] != 'I' || data[1] != 'I')
    return OrientationAsStored;
  if (r.U16(2) != 42) return OrientationAsStored;

  // The first directory: a count, then that many 12-byte entries. A count
  // that runs past the block is cut at its end.
  const size_t directory = r.U32(4);
  if (!r.Has(directory, 2)) return OrientationAsStored;
  const size_t count = r.U16(directory);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = directory + 2 + i * EntryBytes;
    if (!r.Has(entry, EntryBytes)) break;
    if (r.U16(entry) != OrientationTag) continue;
    // One value, held in the entry itself (a short in its first two bytes).
    // A signed long below 0 reads as a huge unsigned one: out of range.
    const uint32_t type = r.U16(entry + 2);
    if (r.U32(entry + 4) != 1) return OrientationAsStored;
    uint32_t value = 0;
    if (type == TypeShort)
      value = r.U16(entry + 8);
    else if (type == TypeLong || type == TypeSignedLong)
      value = r.U32(entry + 8);
    return value >= 1 && value <= uint32_t(OrientationCount) ? int32_t(value) : OrientationAsStored;
  }
  return OrientationAsStored;
}

} // namespace lumivale
