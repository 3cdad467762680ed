#include "input/codecs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "input/png_reader.h"
#include "platform/library.h"

namespace lumivale {
namespace {

// The format lists are process-wide: each test works on them and puts them back.
class FormatLists : public ::testing::Test {
protected:
  void SetUp() override { Save(); }
  void TearDown() override { Restore(); }

private:
  void Save() {
    std::memcpy(FSaved[0], ReadableFormats, sizeof ReadableFormats);
    std::memcpy(FSaved[1], ReadableFormatsWork1, sizeof ReadableFormats);
    std::memcpy(FSaved[2], ReadableFormatsWork2, sizeof ReadableFormats);
    std::memcpy(FSavedW[0], WritableFormats, sizeof WritableFormats);
    std::memcpy(FSavedW[1], WritableFormatsWork1, sizeof WritableFormats);
    std::memcpy(FSavedW[2], WritableFormatsWork2, sizeof WritableFormats);
  }
  void Restore() {
    std::memcpy(ReadableFormats, FSaved[0], sizeof ReadableFormats);
    std::memcpy(ReadableFormatsWork1, FSaved[1], sizeof ReadableFormats);
    std::memcpy(ReadableFormatsWork2, FSaved[2], sizeof ReadableFormats);
    std::memcpy(WritableFormats, FSavedW[0], sizeof WritableFormats);
    std::memcpy(WritableFormatsWork1, FSavedW[1], sizeof WritableFormats);
    std::memcpy(WritableFormatsWork2, FSavedW[2], sizeof WritableFormats);
  }
  QFileFormat FSaved[3][ReadableFormatCount];
  QFileFormat FSavedW[3][WritableFormatCount];
};

bool Lists(const QFileFormat* list, int32_t count, int32_t number) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i].Number == number) return true;
  return false;
}

bool IsZero(const QFileFormat& f) {
  static const QFileFormat zero{};
  return std::memcmp(&f, &zero, sizeof f) == 0;
}

TEST(CodecBinding, EntryPointsAreLookedUpByName) {
  // The system's C library, which every host has.
#ifdef _WIN32
  QLibrary library = LoadLibrary("msvcrt.dll");
#else
  QLibrary library = LoadLibrary("libc.so.6");
#endif
  ASSERT_NE(library, nullptr);
  bool ok = true;
  EXPECT_NE(BindEntryPoint(library, ok, "malloc"), nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(BindEntryPoint(library, ok, "NoSuchLumivaleEntry"), nullptr);
  EXPECT_FALSE(ok);
  EXPECT_NE(BindEntryPoint(library, ok, "free"), nullptr);
  EXPECT_FALSE(ok); // once false, it stays false
  FreeLibrary(library);

  bool noLibrary = true;
  EXPECT_EQ(BindEntryPoint(nullptr, noLibrary, "malloc"), nullptr);
  EXPECT_FALSE(noLibrary);
}

TEST_F(FormatLists, RemovalClearsTheSelectedListsAndTheirFirstCopies) {
  std::memcpy(ReadableFormatsWork1, ReadableFormats, sizeof ReadableFormats);
  std::memcpy(ReadableFormatsWork2, ReadableFormats, sizeof ReadableFormats);
  std::memcpy(WritableFormatsWork1, WritableFormats, sizeof WritableFormats);
  std::memcpy(WritableFormatsWork2, WritableFormats, sizeof WritableFormats);
  ASSERT_TRUE(Lists(ReadableFormats, ReadableFormatCount, ffPng));
  ASSERT_TRUE(Lists(WritableFormats, WritableFormatCount, ffPng));
  // Bindings made earlier in the process may have removed formats already.
  int zerosBefore = 0;
  for (const QFileFormat& f : ReadableFormats) zerosBefore += IsZero(f);

  FormatListRemove(ffPng, 1);
  EXPECT_FALSE(Lists(ReadableFormats, ReadableFormatCount, ffPng));
  EXPECT_FALSE(Lists(ReadableFormatsWork1, ReadableFormatCount, ffPng));
  EXPECT_TRUE(Lists(ReadableFormatsWork2, ReadableFormatCount, ffPng));
  EXPECT_TRUE(Lists(WritableFormats, WritableFormatCount, ffPng));

  // BMP (3): no binding removes it, on any host.
  FormatListRemove(3, 2);
  EXPECT_TRUE(Lists(ReadableFormats, ReadableFormatCount, 3));
  EXPECT_FALSE(Lists(WritableFormats, WritableFormatCount, 3));
  EXPECT_FALSE(Lists(WritableFormatsWork1, WritableFormatCount, 3));
  EXPECT_TRUE(Lists(WritableFormatsWork2, WritableFormatCount, 3));

  // The removed record is all zeros; a number in no list changes nothing.
  int zeros = 0;
  for (const QFileFormat& f : ReadableFormats) zeros += IsZero(f);
  EXPECT_EQ(zeros, zerosBefore + 1);
  QFileFormat before[ReadableFormatCount];
  std::memcpy(before, ReadableFormats, sizeof before);
  FormatListRemove(22, 3);
  EXPECT_EQ(std::memcmp(before, ReadableFormats, sizeof before), 0);
}

TEST_F(FormatLists, StartUpClearsTheFormatsOfMissingLibraries) {
  CodecBindingsRelease();
  CodecBindingsInit();
  // The media libraries are never installed; the picture codec libraries
  // are (tools/setup.sh) and keep their formats. The Windows build looks
  // for them by the same names and finds none: their formats go too.
#ifdef _WIN32
  constexpr bool pictureCodecs = false;
#else
  constexpr bool pictureCodecs = true;
#endif
  for (TCodecLibrary library : {clVideoReader, clMpeg, clKrx, clVorbis, clJpeg})
    EXPECT_FALSE(BindingAvailable(CodecBinding(library))) << CodecLibraryFileName(library);
  for (TCodecLibrary library : {clTiff, clWebp, clHeif, clGif})
    EXPECT_EQ(BindingAvailable(CodecBinding(library)), pictureCodecs)
        << CodecLibraryFileName(library);
  EXPECT_FALSE(VideoReaderAvailable);
  for (int32_t number : {ffTiff, ffWebp, ffHeif, ffAvif, ffGif})
    EXPECT_EQ(Lists(ReadableFormatsWork2, ReadableFormatCount, number), pictureCodecs) << number;
  for (int32_t number : {ffMpeg, ffMpegAudio, ffAc3, ffKrx, ffOggVorbis, ffJpeg}) {
    SCOPED_TRACE(number);
    for (const QFileFormat* list : {ReadableFormats, ReadableFormatsWork1, ReadableFormatsWork2})
      EXPECT_FALSE(Lists(list, ReadableFormatCount, number));
    for (const QFileFormat* list : {WritableFormats, WritableFormatsWork1, WritableFormatsWork2})
      EXPECT_FALSE(Lists(list, WritableFormatCount, number));
  }
  // PNG is bound on the first read, not at start-up; the linked libpng stays.
  EXPECT_TRUE(PngBind());
  for (const QFileFormat* list : {ReadableFormats, ReadableFormatsWork1, ReadableFormatsWork2})
    EXPECT_TRUE(Lists(list, ReadableFormatCount, ffPng));
  for (int32_t other : {1, 2, 3, 5, 6, 12, 23})
    EXPECT_TRUE(Lists(ReadableFormatsWork2, ReadableFormatCount, other)) << other;

  CodecBindingsRelease();
  for (int32_t i = 0; i < CodecLibraryCount; ++i)
    EXPECT_EQ(CodecBinding(static_cast<TCodecLibrary>(i)).Handle, nullptr);
}

} // namespace
} // namespace lumivale
