// What a camera or phone records beside its picture in the EXIF block of
// the file (JPEG APP1 "Exif", PNG eXIf, WebP EXIF, HEIF's Exif item, a TIFF
// file itself): the orientation, one tag of the first directory stored as a
// SHORT, a LONG or a signed LONG; and the day it was taken, the date of
// DateTimeOriginal in the Exif directory. Every offset is checked against
// the block before it is followed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dates.h"

namespace lumivale {

// Bytes of a block, or of a file that holds one, read at offsets.
class QByteSource {
public:
  virtual ~QByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies Count bytes from Offset into Out; false unless all of them lie
  // inside and could be read.
  virtual bool Read(uint64_t offset, void* out, size_t count) const = 0;
};

// A block in memory.
class QMemorySource : public QByteSource {
public:
  QMemorySource(const uint8_t* data, size_t size) : FData(data), FSize(data ? size : 0) {}
  uint64_t Size() const override { return FSize; }
  bool Read(uint64_t offset, void* out, size_t count) const override;

private:
  const uint8_t* FData;
  size_t FSize;
};

// The bytes [Offset, Offset + Size) of another source, cut at its end.
class QSourceRange : public QByteSource {
public:
  QSourceRange(const QByteSource& source, uint64_t offset, uint64_t size);
  uint64_t Size() const override { return FSize; }
  bool Read(uint64_t offset, void* out, size_t count) const override;

private:
  const QByteSource& FSource;
  uint64_t FOffset, FSize;
};

// The orientation numbers of the tag: 1 the picture as stored, 2 mirrored
// left-right, 3 turned half round, 4 mirrored top-bottom, 5 mirrored along
// the main diagonal, 6 to be turned a quarter clockwise, 7 mirrored along the
// other diagonal, 8 to be turned a quarter anticlockwise.
constexpr int32_t OrientationAsStored = 1;
constexpr int32_t OrientationCount = 8;

// The orientation (1 to 8) that the EXIF block Data[0..Size) records; 1 when
// it records none, records a value outside 1 to 8, or is broken. The block
// starts at its byte-order mark ("II" or "MM"), or at the "Exif" name and
// its two padding bytes that JPEG files put before it.
int32_t ExifOrientation(const uint8_t* data, size_t size);

// The day the picture was taken as the EXIF block records it: the date of
// DateTimeOriginal (tag 0x9003, ASCII "yyyy:mm:dd hh:mm:ss", also with '-',
// '/' or '.' between the date's parts) in the Exif directory that tag
// 0x8769 of the first directory points to. False when the block records
// none, records no real day ("0000:00:00", blanks) or is broken. The block
// starts as for ExifOrientation.
bool ExifDateTaken(const QByteSource& block, QDate& date);
bool ExifDateTaken(const uint8_t* data, size_t size, QDate& date);

} // namespace lumivale
