// When a photo was taken, from what its file tells: the date its camera
// recorded in the EXIF block, else a date in its file name ("2019-07-14",
// "IMG_20190714_101500", "PXL_20190714_..."), else the day the file was
// last changed, in the user's time zone.
#pragma once

#include <string>

#include "platform/dates.h"

namespace lumivale {

// The date the EXIF block of a picture file records (ExifDateTaken), the
// block found by the file's content: a JPEG's first APP1 "Exif" segment
// before its scan, a PNG's eXIf chunk before its image data, a WebP's EXIF
// chunk, the Exif item of a HEIF or AVIF file, or a TIFF file itself.
// False for a file without one, of another kind, or that cannot be read.
bool PictureExifDate(const std::string& fileName, QDate& date);

// The first date that the name (the part after the last folder separator)
// holds, as a run of exactly 8 digits yyyymmdd (or 12 or 14 with the time
// of day after it) or as yyyy-mm-dd with '-', '_' or '.' between the parts,
// standing apart from other digits, of a real day in the years 1900 to 2099.
bool FileNameDate(const std::string& fileName, QDate& date);

// The day the photo FileName was taken: PictureExifDate, else FileNameDate,
// else the day of its modification time in the user's zone
// (QSystemService::LocalDate). False when there is none of them.
bool PhotoDate(const std::string& fileName, QDate& date);

} // namespace lumivale
