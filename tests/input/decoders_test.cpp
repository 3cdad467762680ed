// The decoder table: each signature claims its own format's files only,
// rows decide in table order, and a row that is not available (its library
// missing) takes neither files nor names; rows whose extensions the system
// tells fit in after the fixed ones without taking theirs.
#include "input/decoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "input/picture.h"
#include "platform/picture_service.h"

namespace lumivale {
namespace {

// The system's own decoders differ between hosts (Windows has some, Linux
// none): the tests of the program's rows put a picture service without any
// in their place.
QPictureService NoSystemDecoders;

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(DecoderTable, EachSignatureClaimsItsOwnFormatOnly) {
  struct {
    std::string Head;
    TPictureKind Kind;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0", pkJpeg},
      {std::string("\x89PNG\r\n\x1A\n", 8), pkPng},
      {"GIF89a", pkGif},
      {"GIF87a", pkGif},
      {std::string("RIFF\x10\0\0\0WEBPVP8L", 16), pkWebp},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), pkNone},
      {std::string("II*\0", 4), pkTiff},
      {std::string("MM\0*", 4), pkTiff},
      {std::string("II+\0", 4), pkTiff}, // big TIFF
      {std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0",
                   16),
       pkHeif},
      // A compatible brand counts only within the ftyp box.
      {std::string("\0\0\0\x1C"
                   "ftypxxxx\0\0\0\0mif1avif",
                   24),
       pkHeif},
      {std::string("\0\0\0\x14"
                   "ftypxxxx\0\0\0\0mp41avif",
                   24),
       pkNone},
      {std::string("\0\0\0\x14"
                   "ftypisom\0\0\0\0mp41",
                   20),
       pkNone},
      {"\xFF\xD8", pkNone}, // too short to tell
      {"BM", pkNone},
      {"", pkNone},
  };
  QUseHost use({.Pictures = &NoSystemDecoders});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Head);
    const auto head = Bytes(c.Head);
    for (const QDecoder& row : Decoders())
      EXPECT_EQ(row.Signature(head.data(), head.size()), row.Kind == c.Kind) << row.Kind;
    // Through the program's choice: the kind, while its decoder can run.
    const QDecoder* row = DecoderOfKind(c.Kind);
    const TPictureKind expected = row && DecoderAvailable(*row) ? c.Kind : pkNone;
    EXPECT_EQ(PictureKindOfContent(head.data(), head.size()), expected);
  }
}

TEST(DecoderTable, EveryKindHasOneRowWithALoaderAndItsNames) {
  for (TPictureKind kind : {pkJpeg, pkPng, pkTiff, pkGif, pkWebp, pkHeif, pkSystem}) {
    const QDecoder* row = DecoderOfKind(kind);
    ASSERT_NE(row, nullptr) << kind;
    EXPECT_NE(row->Load, nullptr);
    // The system's row has the names the system tells, the others their own.
    EXPECT_EQ(row->Extensions[0] == '.', kind != pkSystem) << kind;
    EXPECT_EQ(row->SystemExtensions != nullptr, kind == pkSystem) << kind;
  }
  EXPECT_EQ(DecoderOfKind(pkNone), nullptr);
  EXPECT_EQ(Decoders()[0].Kind, pkJpeg);
  EXPECT_EQ(Decoders()[1].Kind, pkPng);
  EXPECT_EQ(Decoders().back().Kind, pkSystem);
  QUseHost use({.Pictures = &NoSystemDecoders});
  EXPECT_EQ(PictureKindOfName("/a/b.JFIF"), pkJpeg);
  EXPECT_EQ(PictureKindOfName("C:\\a\\b.Png"), pkPng);
  EXPECT_EQ(PictureKindOfName("/a.png/b"), pkNone); // a folder's extension is not the file's
  EXPECT_EQ(PictureKindOfName("/a/b.jpeg.bmp"), pkNone);
  EXPECT_EQ(PictureKindOfName("/a/b."), pkNone);
}

// A row as the system's own decoders would make one: its names come from
// the system, and its signature takes every file.
std::vector<std::string> SystemNames;
void ListSystemNames(std::vector<std::string>& extensions) {
  extensions.insert(extensions.end(), SystemNames.begin(), SystemNames.end());
}
bool AnyFile(const uint8_t*, size_t size) {
  return size > 0;
}
bool BitmapFile(const uint8_t* head, size_t size) {
  return size >= 2 && head[0] == 'B' && head[1] == 'M';
}

TEST(DecoderTable, LaterRowsTakeOnlyWhatEarlierOnesLeave) {
  const QDecoder& jpeg = *DecoderOfKind(pkJpeg);
  const QDecoder& png = *DecoderOfKind(pkPng);
  // A row whose library is never installed claims bitmaps before the
  // system's row: it is passed over.
  const QDecoder missing{pkGif, BitmapFile, ".bmp.mpg", nullptr, clMpeg, jpeg.Load};
  const QDecoder system{pkNone, AnyFile, "", ListSystemNames, clNoLibrary, jpeg.Load};
  const QDecoder table[] = {jpeg, png, missing, system};
  SystemNames = {".BMP", ".Jpg", ".png", "ico", ".", ".dib"};

  const auto jpegHead = Bytes("\xFF\xD8\xFF\xE1");
  const auto bitmapHead = Bytes("BM\x36\0");
  EXPECT_EQ(DecoderOfContent(table, jpegHead.data(), jpegHead.size()), &table[0]);
  EXPECT_EQ(DecoderOfContent(table, bitmapHead.data(), bitmapHead.size()), &table[3]);
  EXPECT_EQ(DecoderOfContent(table, bitmapHead.data(), 0), nullptr);

  EXPECT_EQ(DecoderOfName(table, "/p/a.JPG"), &table[0]);
  EXPECT_EQ(DecoderOfName(table, "/p/a.png"), &table[1]);
  EXPECT_EQ(DecoderOfName(table, "/p/a.bmp"), &table[3]);
  EXPECT_EQ(DecoderOfName(table, "/p/a.DIB"), &table[3]);
  EXPECT_EQ(DecoderOfName(table, "/p/a.mpg"), nullptr);
  EXPECT_EQ(DecoderOfName(table, "/p/a.ico"), nullptr); // told without its dot

  // Each name once, for the first row that has it, in table order.
  const std::vector<std::string> names = {".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".bmp", ".dib"};
  EXPECT_EQ(DecoderExtensions(table), names);
  // The system's answer is asked at every listing.
  SystemNames.clear();
  EXPECT_EQ(DecoderExtensions(table).size(), 5u);
  EXPECT_EQ(DecoderOfName(table, "/p/a.bmp"), nullptr);
}

} // namespace
} // namespace lumivale
