/*
 * Exercises the storage side of rasters: allocation, format changes, copy, swap, free and palette
 * filling. Two things are checked together, the fields of the record and the global table of
 * memory blocks, so that a correct-looking record with a lost or doubled table row still fails.
 * Table counts are compared with a value taken earlier in the same test, never with a fixed
 * number. Bare records that receive their own pixels are freed by the test before it ends.
 */
#include "raster/raster.h"

#include "helpers.h"

namespace lumivale {
namespace {

using test::ExpectFailure;
using test::Img;

TEST(RasterStorage, AllocSetsFieldsAndRegistersTheBlockUnderPixels) {
  QRaster r;
  r.ResolutionX = 72;
  r.ForeignBuffer = 1;
  r.Palette[5] = 9;
  const int32_t before = MemBlockCount();
  RasterAllocNamed(r, 3, 2, 15, 7, "photo");
  EXPECT_EQ(MemBlockCount(), before + 1);
  // 3 x 2 pixels at 2 bytes each; a depth of 15 bits occupies a full 2 bytes.
  EXPECT_EQ(r.Size, 12);
  EXPECT_EQ(r.Width, 3);
  EXPECT_EQ(r.Height, 2);
  EXPECT_EQ(r.BytesPerPixel, 2);
  EXPECT_EQ(r.BitsPerPixel, 15);
  EXPECT_EQ(r.ResolutionX, 0);
  EXPECT_EQ(r.ForeignBuffer, 0);
  // Allocation clears the resolution and the foreign flag but must leave the palette as the caller
  // set it.
  EXPECT_EQ(r.Palette[5], 9);
  const MemEntry& row = MemBlockAt(MemBlockCount() - 1);
  // The table stores the address of the Pixels field, not of the block, so a row is tied to one
  // particular record.
  EXPECT_EQ(row.Owner, reinterpret_cast<void**>(&r.Pixels));
  EXPECT_EQ(row.Description, "C:7:(ImgAlloc):photo");
  RasterFree(r);
  RasterAlloc(r, 1, 1, 24);
  EXPECT_EQ(MemBlockAt(MemBlockCount() - 1).Description, "C:0:(ImgAlloc):");
  RasterFree(r);
  EXPECT_EQ(MemBlockCount(), before);
}

TEST(RasterStorage, ReallocationKeepsTheLeadingBytesAndTheTableRow) {
  Img img(100, 100, 24);
  img.pattern(3);
  // 7500 bytes is 50 x 50 x 3, the whole of the smaller image and the first quarter of the old
  // 30000.
  const std::vector<uint8_t> first(img.r.Pixels, img.r.Pixels + 7500);
  const int32_t before = MemBlockCount();
  RasterAlloc(img.r, 50, 50, 24);
  EXPECT_EQ(MemBlockCount(), before);
  EXPECT_EQ(img.r.Size, 7500);
  EXPECT_EQ(std::vector<uint8_t>(img.r.Pixels, img.r.Pixels + 7500), first);
}

TEST(RasterStorage, BadSizesFailWithTheMemoryCategory) {
  struct Case {
    int32_t w, h, bits;
  };
  // Two negative sides multiply to a positive 9, so each side needs its own check. 30000 x 30000 x
  // 3 and 65536 x 32768 (exactly 2^31) do not fit a signed 32-bit size, and a depth of 0 gives
  // pixels without bytes.
  for (const Case c : {Case{0, 5, 24}, Case{5, 0, 8}, Case{-3, -3, 24}, Case{30000, 30000, 24},
                       Case{65536, 32768, 8}, Case{1, 1, 0}}) {
    QRaster r;
    ExpectFailure(meInvalidRequest, [&] { RasterAlloc(r, c.w, c.h, c.bits); });
    EXPECT_EQ(r.Pixels, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(r.Width, 0);
  }
  // Outside any frame the checked size still raises rather than returning.
  EXPECT_THROW(RasterCheckedSize(50000, 50000, 1), EMon);
  // Just under the signed 32-bit limit of 2147483647, so this size must still be accepted.
  EXPECT_EQ(RasterCheckedSize(30000, 17895, 4), 2147400000);
  QRaster zero;
  EXPECT_THROW(RasterAlloc(zero, 0, 4, 24), EMon);
  EXPECT_EQ(zero.Size, 0);
}

TEST(RasterStorage, ValidityInitAndFree) {
  QRaster r;
  EXPECT_FALSE(RasterIsValid(r));
  RasterAlloc(r, 2, 2, 8);
  EXPECT_TRUE(RasterIsValid(r));
  RasterFree(r);
  EXPECT_FALSE(RasterIsValid(r));
  // The comparison covers the whole record, so free has to clear the palette and every other
  // field, not just the pointer.
  const QRaster zero;
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);

  // A foreign buffer counts as valid and is never released.
  uint8_t buffer[16] = {};
  QRaster f;
  f.Pixels = buffer;
  f.ForeignBuffer = 1;
  EXPECT_TRUE(RasterIsValid(f));
  const int32_t before = MemBlockCount();
  RasterFree(f);
  EXPECT_EQ(MemBlockCount(), before);
  EXPECT_EQ(f.Pixels, nullptr);
}

TEST(RasterStorage, SetFormatRecomputesSizeOnlyForForeignBuffers) {
  Img img(4, 4, 24);
  RasterSetFormat(img.r, 2, 3, 16);
  // Still the 4 x 4 x 3 bytes of the owned block, although the new format needs only 12.
  EXPECT_EQ(img.r.Size, 48);
  EXPECT_EQ(img.r.BytesPerPixel, 2);
  EXPECT_EQ(img.r.Width, 2);
  uint8_t buffer[64];
  QRaster f;
  f.Pixels = buffer;
  f.ForeignBuffer = 1;
  RasterSetFormat(f, 2, 3, 24);
  EXPECT_EQ(f.Size, 18);
}

TEST(RasterStorage, LineBytesHasNoPadding) {
  Img img(3, 1, 24);
  // 3 pixels x 3 bytes; rows padded to 4 bytes would give 12.
  EXPECT_EQ(RasterLineBytes(img.r), 9);
  RasterSetFormat(img.r, 3, 1, 15);
  EXPECT_EQ(RasterLineBytes(img.r), 6);
}

TEST(RasterStorage, CopyIsDeepAndPassesOnlyAn8BitPalette) {
  Img a(2, 1, 8, {1, 2});
  a.r.Palette[0] = 11;
  a.r.ResolutionX = 300;
  Img b(1, 1, 24);
  RasterCopy(a.r, b.r);
  EXPECT_NE(a.r.Pixels, b.r.Pixels);
  EXPECT_EQ(b.bytes(), test::V({1, 2}));
  EXPECT_EQ(b.r.BitsPerPixel, 8);
  EXPECT_EQ(b.r.ResolutionX, 300);
  EXPECT_EQ(b.r.Palette[0], 11);

  Img c(1, 1, 24, {7, 8, 9});
  // A marker value: a 24-bit source must not overwrite the palette already in the destination.
  b.r.Palette[0] = 42;
  RasterCopy(c.r, b.r);
  EXPECT_EQ(b.bytes(), test::V({7, 8, 9}));
  EXPECT_EQ(b.r.Palette[0], 42);

  // The same record is left alone.
  const std::vector<uint8_t> before = c.bytes();
  const int32_t blocks = MemBlockCount();
  RasterCopy(c.r, c.r);
  EXPECT_EQ(c.bytes(), before);
  EXPECT_EQ(MemBlockCount(), blocks);
}

TEST(RasterStorage, CopyOfAnEmptyRasterFailsWithoutLeaving) {
  QRaster empty;
  Img b(2, 2, 24);
  ExpectFailure(meInvalidRequest, [&] { RasterCopy(empty, b.r); });
}

TEST(RasterStorage, SwapExchangesRecordsAndOwnership) {
  QRaster a, b;
  RasterAlloc(a, 2, 2, 24);
  RasterAlloc(b, 5, 1, 8);
  a.Palette[0] = 1;
  b.Palette[0] = 2;
  // These are plain copies for comparison and share the pixel pointers, so they must not be freed.
  const QRaster oldA = a, oldB = b;
  RasterSwap(a, b);
  EXPECT_EQ(std::memcmp(&a, &oldB, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&b, &oldA, sizeof b), 0);
  const int32_t before = MemBlockCount();
  RasterFree(a);
  RasterFree(b);
  // Both frees find their rows only if the swap also exchanged the owners in the table.
  EXPECT_EQ(MemBlockCount(), before - 2);
}

TEST(RasterStorage, SwapWithAnUntrackedRecordFailsAndChangesNothing) {
  Img a(2, 2, 24);
  QRaster empty;
  const QRaster oldA = a.r;
  ExpectFailure(meManagerFault, [&] { RasterSwap(a.r, empty); });
  EXPECT_EQ(std::memcmp(&a.r, &oldA, sizeof oldA), 0);
  EXPECT_EQ(empty.Pixels, nullptr);
}

TEST(RasterStorage, GreyPaletteAndPaletteEntries) {
  uint8_t pal[768];
  GreyPalette(pal);
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(pal[3 * i + k], i);

  // Entries are 4 bytes apart here, and the 99 in each fourth byte must be skipped.
  const uint8_t quads[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  PaletteCopyEntries(false, 4, 2, pal, quads);
  EXPECT_EQ(test::V({pal[0], pal[1], pal[2], pal[3], pal[4], pal[5]}), test::V({1, 2, 3, 4, 5, 6}));
  PaletteCopyEntries(true, 3, 1, pal, quads);
  EXPECT_EQ(test::V({pal[0], pal[1], pal[2]}), test::V({3, 2, 1}));
  // 16-bit words 0RRRRRGGGGGBBBBB: red 31, green 1, blue 2.
  const uint16_t word = (31 << 10) | (1 << 5) | 2;
  const uint8_t words[2] = {uint8_t(word), uint8_t(word >> 8)};
  PaletteCopyEntries(false, 2, 1, pal, words);
  // Five-bit values are shifted up by 3, so 31 becomes 248 rather than 255.
  EXPECT_EQ(test::V({pal[0], pal[1], pal[2]}), test::V({248, 8, 16}));
  PaletteCopyEntries(true, 2, 1, pal, words);
  EXPECT_EQ(test::V({pal[0], pal[1], pal[2]}), test::V({16, 8, 248}));
  EXPECT_EQ(pal[3], 4); // entry 1 untouched
}

TEST(RasterStorage, PaletteEntriesNeverWritePastThePalette) {
  // One guard byte follows the 768 of the palette; 300 entries would write 900 bytes if the count
  // were not cut to 256.
  uint8_t pal[769];
  pal[768] = 0xAB;
  std::vector<uint8_t> table(300 * 3, 7);
  PaletteCopyEntries(false, 3, 300, pal, table.data());
  EXPECT_EQ(pal[767], 7);
  EXPECT_EQ(pal[768], 0xAB);
}

} // namespace
} // namespace lumivale
