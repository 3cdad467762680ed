#include "input/photo_date.h"

#include <cstring>

#include "input/exif.h"
#include "platform/file_service.h"
#include "platform/system.h"

namespace lumivale {

namespace {

// An open regular file read at offsets through the file service; empty
// (Size 0) when it cannot be opened.
class QFileSource : public QByteSource {
public:
  explicit QFileSource(const std::string& fileName) {
    QFileService& files = FileService();
    QFileStatus status;
    if (!files.FileStatus(fileName, status) || !status.Regular || status.Size <= 0) return;
    FFile = files.FileOpen(fileName, QFileAccess::Read);
    if (FFile != NoFile) FSize = uint64_t(status.Size);
  }
  ~QFileSource() override {
    if (FFile != NoFile) FileService().FileClose(FFile);
  }
  QFileSource(const QFileSource&) = delete;
  QFileSource& operator=(const QFileSource&) = delete;

  uint64_t Size() const override { return FSize; }
  bool Read(uint64_t offset, void* out, size_t count) const override {
    if (offset > FSize || count > FSize - offset || offset > uint64_t(INT64_MAX)) return false;
    QFileService& files = FileService();
    return files.FileSeek(FFile, int64_t(offset), QSeekFrom::Start) &&
           files.FileRead(FFile, out, int64_t(count)) == int64_t(count);
  }

private:
  QFileHandle FFile = NoFile;
  uint64_t FSize = 0;
};

// A file names its segments, chunks and boxes at most this many times
// before its EXIF block: beyond that it is taken to have none.
constexpr int MaxParts = 4096;

uint32_t Big16(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}
uint32_t Big32(const uint8_t* p) {
  return Big16(p) << 16 | Big16(p + 2);
}
uint32_t Little32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint64_t BigN(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// JPEG: the segments from the start of the image to its scan.
bool JpegExif(const QByteSource& file, QDate& date) {
  uint64_t at = 2;
  for (int part = 0; part < MaxParts; ++part) {
    uint8_t marker[4];
    if (!file.Read(at, marker, 4) || marker[0] != 0xFF) return false;
    if (marker[1] == 0xFF) { // a fill byte before the marker
      ++at;
      continue;
    }
    // The scan, the end of the image, or a marker that has no length.
    if (marker[1] == 0xDA || marker[1] == 0xD9 || marker[1] == 0x01 ||
        (marker[1] >= 0xD0 && marker[1] <= 0xD7))
      return false;
    const uint32_t length = Big16(marker + 2);
    if (length < 2) return false;
    uint8_t name[6];
    if (marker[1] == 0xE1 && length >= 8 && file.Read(at + 4, name, 6) &&
        std::memcmp(name, "Exif\0\0", 6) == 0)
      return ExifDateTaken(QSourceRange(file, at + 4, length - 2), date);
    at += 2 + length;
  }
  return false;
}

// PNG: the chunks before the image data.
bool PngExif(const QByteSource& file, QDate& date) {
  uint64_t at = 8;
  for (int part = 0; part < MaxParts; ++part) {
    uint8_t head[8];
    if (!file.Read(at, head, 8)) return false;
    const uint32_t length = Big32(head);
    if (length > 0x7FFFFFFFu || std::memcmp(head + 4, "IDAT", 4) == 0 ||
        std::memcmp(head + 4, "IEND", 4) == 0)
      return false;
    if (std::memcmp(head + 4, "eXIf", 4) == 0)
      return ExifDateTaken(QSourceRange(file, at + 8, length), date);
    at += 12 + uint64_t(length);
  }
  return false;
}

// WebP: the chunks of its RIFF container, each padded to an even length.
bool WebpExif(const QByteSource& file, QDate& date) {
  uint64_t at = 12;
  for (int part = 0; part < MaxParts; ++part) {
    uint8_t head[8];
    if (!file.Read(at, head, 8)) return false;
    const uint64_t length = Little32(head + 4);
    if (std::memcmp(head, "EXIF", 4) == 0)
      return ExifDateTaken(QSourceRange(file, at + 8, length), date);
    at += 8 + length + (length & 1);
  }
  return false;
}

// An ISO base media file box: its type and where its contents lie.
struct QBox {
  char Type[4] = {};
  uint64_t Body = 0; // the offset of its contents
  uint64_t End = 0;  // the offset just past it
};

// The box at At, which ends by Limit; false when there is none or it runs
// past Limit.
bool ReadBox(const QByteSource& file, uint64_t at, uint64_t limit, QBox& box) {
  uint8_t head[16];
  if (at >= limit || limit - at < 8 || !file.Read(at, head, 8)) return false;
  uint64_t size = Big32(head);
  std::memcpy(box.Type, head + 4, 4);
  box.Body = at + 8;
  if (size == 1) { // a 64-bit size follows
    if (limit - at < 16 || !file.Read(at + 8, head + 8, 8)) return false;
    size = BigN(head + 8, 8);
    box.Body = at + 16;
  } else if (size == 0) { // to the end
    size = limit - at;
  }
  if (size < box.Body - at || size > limit - at) return false;
  box.End = at + size;
  return true;
}

// The first box of Type among the boxes in [At, Limit).
bool FindBox(const QByteSource& file, uint64_t at, uint64_t limit, const char* type, QBox& box) {
  for (int part = 0; part < MaxParts && ReadBox(file, at, limit, box); ++part) {
    if (std::memcmp(box.Type, type, 4) == 0) return true;
    at = box.End;
  }
  return false;
}

// A cursor over the contents of a box.
struct QBoxReader {
  const QByteSource& File;
  uint64_t At, End;
  bool Ok = true;
  uint64_t Take(int bytes) {
    uint8_t b[8];
    if (bytes == 0) return 0;
    if (!Ok || bytes > 8 || End - At < uint64_t(bytes) || !File.Read(At, b, size_t(bytes))) {
      Ok = false;
      return 0;
    }
    At += uint64_t(bytes);
    return BigN(b, bytes);
  }
};

// HEIF and AVIF: the meta box lists the items (iinf), the Exif item among
// them, and where each item's bytes lie in the file (iloc). The item's bytes
// start with the offset of the block after them.
bool HeifExif(const QByteSource& file, QDate& date) {
  QBox meta, iinf, iloc;
  if (!FindBox(file, 0, file.Size(), "meta", meta)) return false;
  const uint64_t children = meta.Body + 4; // after its version and flags
  if (!FindBox(file, children, meta.End, "iinf", iinf) ||
      !FindBox(file, children, meta.End, "iloc", iloc))
    return false;

  QBoxReader info{file, iinf.Body, iinf.End};
  const uint64_t infoVersion = info.Take(1);
  info.Take(3);
  const uint64_t items = info.Take(infoVersion == 0 ? 2 : 4);
  uint64_t exifItem = 0;
  bool found = false;
  uint64_t at = info.At;
  QBox infe;
  for (uint64_t i = 0; info.Ok && i < items && i < MaxParts && !found; ++i) {
    if (!ReadBox(file, at, iinf.End, infe) || std::memcmp(infe.Type, "infe", 4) != 0) break;
    QBoxReader entry{file, infe.Body, infe.End};
    const uint64_t version = entry.Take(1);
    entry.Take(3);
    if (version >= 2) {
      const uint64_t id = entry.Take(version == 2 ? 2 : 4);
      entry.Take(2);                                  // protection index
      if (entry.Take(4) == 0x45786966u && entry.Ok) { // "Exif"
        exifItem = id;
        found = true;
      }
    }
    at = infe.End;
  }
  if (!found) return false;

  QBoxReader loc{file, iloc.Body, iloc.End};
  const uint64_t version = loc.Take(1);
  loc.Take(3);
  const uint64_t sizes = loc.Take(1), more = loc.Take(1);
  const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15);
  const int baseSize = int(more >> 4), indexSize = version >= 1 ? int(more & 15) : 0;
  const uint64_t count = loc.Take(version < 2 ? 2 : 4);
  for (uint64_t i = 0; loc.Ok && i < count && i < MaxParts; ++i) {
    const uint64_t id = loc.Take(version < 2 ? 2 : 4);
    const uint64_t method = version >= 1 ? loc.Take(2) & 15 : 0;
    loc.Take(2); // data reference
    const uint64_t base = loc.Take(baseSize);
    const uint64_t extents = loc.Take(2);
    uint64_t offset = 0, length = 0;
    for (uint64_t e = 0; loc.Ok && e < extents && e < MaxParts; ++e) {
      loc.Take(indexSize);
      const uint64_t o = loc.Take(offsetSize), l = loc.Take(lengthSize);
      if (e == 0) offset = o, length = l;
    }
    if (id != exifItem) continue;
    // Only an item that lies in one piece of the file itself.
    if (!loc.Ok || method != 0 || extents != 1 || base > UINT64_MAX / 2 || offset > UINT64_MAX / 2)
      return false;
    const QSourceRange item(file, base + offset, length ? length : UINT64_MAX);
    uint8_t skip[4];
    if (!item.Read(0, skip, 4)) return false;
    return ExifDateTaken(QSourceRange(item, 4 + uint64_t(Big32(skip)), UINT64_MAX), date);
  }
  return false;
}

} // namespace

bool PictureExifDate(const std::string& fileName, QDate& date) {
  const QFileSource file(fileName);
  uint8_t head[12];
  if (!file.Read(0, head, sizeof head)) return false;
  if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return JpegExif(file, date);
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return PngExif(file, date);
  if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
    return WebpExif(file, date);
  if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)
    return ExifDateTaken(file, date);
  if (std::memcmp(head + 4, "ftyp", 4) == 0) return HeifExif(file, date);
  return false;
}

bool FileNameDate(const std::string& fileName, QDate& date) {
  const size_t slash = fileName.find_last_of(std::string("/") + PathDelim);
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t n = name.size();
  auto digit = [&](size_t i) { return i < n && name[i] >= '0' && name[i] <= '9'; };
  auto number = [&](size_t i, size_t count) {
    int32_t v = 0;
    for (size_t k = 0; k < count; ++k) v = v * 10 + (name[i + k] - '0');
    return v;
  };
  auto accept = [&](QDate day) {
    if (day.Year < 1900 || day.Year > 2099 || !DateValid(day)) return false;
    date = day;
    return true;
  };
  for (size_t i = 0; i < n; ++i) {
    if (!digit(i) || (i > 0 && digit(i - 1))) continue;
    size_t run = 0;
    while (digit(i + run)) ++run;
    if ((run == 8 || run == 12 || run == 14) &&
        accept({number(i, 4), number(i + 4, 2), number(i + 6, 2)}))
      return true;
    // yyyy-mm-dd: four digits, a separator, two, the same separator, two.
    if (run == 4 && i + 10 <= n) {
      const char sep = name[i + 4];
      if ((sep == '-' || sep == '_' || sep == '.') && digit(i + 5) && digit(i + 6) &&
          name[i + 7] == sep && digit(i + 8) && digit(i + 9) && !digit(i + 10) &&
          accept({number(i, 4), number(i + 5, 2), number(i + 8, 2)}))
        return true;
    }
    i += run - 1;
  }
  return false;
}

bool PhotoDate(const std::string& fileName, QDate& date) {
  if (PictureExifDate(fileName, date) || FileNameDate(fileName, date)) return true;
  QFileStatus status;
  if (!FileService().FileStatus(fileName, status) || status.Time == 0) return false;
  const QDate day = SystemService().LocalDate(status.Time);
  if (!DateValid(day)) return false;
  date = day;
  return true;
}

} // namespace lumivale
