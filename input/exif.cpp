#include "input/exif.h"

#include <algorithm>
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
constexpr uint32_t ExifDirectoryTag = 0x8769;
constexpr uint32_t DateTimeOriginalTag = 0x9003;
constexpr uint32_t TypeAscii = 2;
constexpr uint32_t TypeDirectory = 13;
// The entry types an orientation is found stored as: most cameras write a
// SHORT, some a LONG or a signed LONG.
constexpr uint32_t TypeShort = 3;
constexpr uint32_t TypeLong = 4;
constexpr uint32_t TypeSignedLong = 9;
constexpr size_t EntryBytes = 12;

} // namespace

bool QMemorySource::Read(uint64_t offset, void* out, size_t count) const {
  if (offset > FSize || count > FSize - offset) return false;
  if (count > 0) std::memcpy(out, FData + offset, count);
  return true;
}

QSourceRange::QSourceRange(const QByteSource& source, uint64_t offset, uint64_t size)
    : FSource(source), FOffset(std::min(offset, source.Size())),
      FSize(std::min(size, source.Size() - FOffset)) {}

bool QSourceRange::Read(uint64_t offset, void* out, size_t count) const {
  if (offset > FSize || count > FSize - offset) return false;
  return FSource.Read(FOffset + offset, out, count);
}

namespace {

// The entry of Tag in the directory at Offset of a block in the given byte
// order: its 12 bytes into Entry. A count that runs past the block is cut
// at its end.
bool FindEntry(const QByteSource& block, bool bigEndian, uint64_t offset, uint32_t tag,
               uint8_t* entry) {
  uint8_t countBytes[2];
  if (!block.Read(offset, countBytes, 2)) return false;
  const QExifReader count{countBytes, 2, bigEndian};
  const uint64_t entries = count.U16(0);
  // The entries are read a few dozen at a time.
  uint8_t chunk[48 * EntryBytes];
  for (uint64_t first = 0; first < entries;) {
    const uint64_t at = offset + 2 + first * EntryBytes;
    const uint64_t fit = at < block.Size() ? (block.Size() - at) / EntryBytes : 0;
    const uint64_t n = std::min<uint64_t>({entries - first, sizeof chunk / EntryBytes, fit});
    if (n == 0 || !block.Read(at, chunk, size_t(n * EntryBytes))) return false;
    const QExifReader r{chunk, size_t(n * EntryBytes), bigEndian};
    for (uint64_t i = 0; i < n; ++i)
      if (r.U16(size_t(i * EntryBytes)) == tag) {
        std::memcpy(entry, chunk + i * EntryBytes, EntryBytes);
        return true;
      }
    first += n;
  }
  return false;
}

bool Digits(const char* text, int count, int32_t& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool DateSeparator(char c) {
  return c == ':' || c == '-' || c == '/' || c == '.';
}

// Where the block of Source starts (after the name "Exif\0\0" that JPEG's
// APP1 segment gives it first, and some PNG writers copy into eXIf), its
// byte order and the offset of its first directory; false when it does
// not begin as a TIFF header.
bool ExifHeader(const QByteSource& source, uint64_t& start, bool& bigEndian,
                uint32_t& firstDirectory) {
  uint8_t name[6];
  const bool named = source.Read(0, name, 6) && std::memcmp(name, "Exif", 4) == 0 && name[4] == 0;
  start = named ? 6 : 0;
  uint8_t head[8];
  if (!source.Read(start, head, 8)) return false;
  QExifReader r{head, 8, false};
  if (head[0] == 'M' && head[1] == 'M')
    r.BigEndian = true;
  else if (head[0] != 'I' || head[1] != 'I')
    return false;
  if (r.U16(2) != 42) return false;
  bigEndian = r.BigEndian;
  firstDirectory = r.U32(4);
  return true;
}

} // namespace

int32_t ExifOrientation(const uint8_t* data, size_t size) {
  if (!data) return OrientationAsStored;
  const QMemorySource source(data, size);
  uint64_t start = 0;
  bool big = false;
  uint32_t first = 0;
  if (!ExifHeader(source, start, big, first)) return OrientationAsStored;
  const QSourceRange block(source, start, UINT64_MAX);
  uint8_t entry[EntryBytes];
  if (!FindEntry(block, big, first, OrientationTag, entry)) return OrientationAsStored;
  // One value, held in the entry itself (a short in its first two bytes).
  // A signed long below 0 reads as a huge unsigned one: out of range.
  const QExifReader r{entry, EntryBytes, big};
  const uint32_t type = r.U16(2);
  if (r.U32(4) != 1) return OrientationAsStored;
  uint32_t value = 0;
  if (type == TypeShort)
    value = r.U16(8);
  else if (type == TypeLong || type == TypeSignedLong)
    value = r.U32(8);
  return value >= 1 && value <= uint32_t(OrientationCount) ? int32_t(value) : OrientationAsStored;
}

bool ExifDateTaken(const QByteSource& source, QDate& date) {
  uint64_t start = 0;
  bool big = false;
  uint32_t first = 0;
  if (!ExifHeader(source, start, big, first)) return false;
  const QSourceRange block(source, start, UINT64_MAX);

  // The first directory points to the Exif directory with a LONG (or an
  // IFD, the type newer writers use for pointers).
  uint8_t entry[EntryBytes];
  if (!FindEntry(block, big, first, ExifDirectoryTag, entry)) return false;
  const QExifReader pointer{entry, EntryBytes, big};
  const uint32_t pointerType = pointer.U16(2);
  if ((pointerType != TypeLong && pointerType != TypeDirectory) || pointer.U32(4) != 1)
    return false;
  if (!FindEntry(block, big, pointer.U32(8), DateTimeOriginalTag, entry)) return false;
  // "yyyy:mm:dd hh:mm:ss" and its terminating zero: longer than the four
  // bytes an entry holds, so stored at the offset it gives.
  const QExifReader taken{entry, EntryBytes, big};
  if (taken.U16(2) != TypeAscii || taken.U32(4) < 10) return false;
  char text[10];
  if (!block.Read(taken.U32(8), text, sizeof text)) return false;
  QDate day;
  if (!Digits(text, 4, day.Year) || !DateSeparator(text[4]) || !Digits(text + 5, 2, day.Month) ||
      !DateSeparator(text[7]) || !Digits(text + 8, 2, day.Day) || !DateValid(day))
    return false;
  date = day;
  return true;
}

bool ExifDateTaken(const uint8_t* data, size_t size, QDate& date) {
  return ExifDateTaken(QMemorySource(data, size), date);
}

} // namespace lumivale
