// The orientation a camera or phone records for its picture in the EXIF
// block of the file (JPEG APP1 "Exif", PNG eXIf, WebP EXIF). Only that one
// tag of the first directory is read, stored as a SHORT, a LONG or a signed
// LONG; every offset is checked against the block before it is followed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivale {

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

} // namespace lumivale
