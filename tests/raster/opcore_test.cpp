/*
 * Exercises the frame around raster operations: OpPrepare checks the request and sets up the job's
 * source and destination, the caller writes the pixels, and OpFinish puts the result in place. The
 * refusal tests also rely on ExpectFailure to see that a rejected job leaves no tracked block
 * behind. The last test runs the palette quantiser on a source without a size.
 */
#include "raster/opcore.h"

#include "helpers.h"
#include "raster/quantize.h"

namespace lumivale {
namespace {

using test::ExpectFailure;
using test::Img;

TEST(OpCore, OnlyOperationsThatRunInPlaceMayGoWithoutADestination) {
  Img src(2, 2, 24);
  const struct {
    int32_t Code;
    bool InPlace;
  } cases[] = {{opMirror, true},      {opRotateHue, true}, {opCrop, true},
               {opPasteKeyed, false}, {opResize, false},   {opPaste, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    QOpSpec spec;
    OpSpecInit(spec, c.Code);
    QOpJob job;
    if (c.InPlace) {
      OpPrepare(spec, job, &src.r, nullptr, 2, 2);
      EXPECT_EQ(job.Src, &src.r);
      // Dst stays null for in-place work, so code that uses the job has to take Src as the target
      // too.
      EXPECT_EQ(job.Dst, nullptr);
      OpFinish(job);
    } else {
      ExpectFailure(ieCannotInitFunction, [&] { OpPrepare(spec, job, &src.r, nullptr, 4, 4); });
    }
  }
}

TEST(OpCore, UnknownDepthsCannotBeWorkedOn) {
  // A 12-bit record would otherwise reach the passes as 2-byte pixels.
  Img odd(3, 3, 16);
  RasterSetFormat(odd.r, 3, 3, 12);
  Img rgb(3, 3, 24);
  for (int code : {opMirror, opRotateHue, opResize, opCrop}) {
    QOpSpec spec;
    OpSpecInit(spec, code);
    QOpJob job;
    Img dst;
    ExpectFailure(ieCannotInitFunction, [&] { OpPrepare(spec, job, &odd.r, &dst.r, 3, 3); });
  }
  QOpSpec paste;
  OpSpecInit(paste, opPaste);
  QOpJob job;
  // Here the source is a valid 24-bit raster and the destination has the unknown depth, so the
  // destination's depth must be checked as well.
  ExpectFailure(ieCannotInitFunction, [&] { OpPrepare(paste, job, &rgb.r, &odd.r, 3, 3); });
}

TEST(OpCore, OneRecordWithoutInPlaceWorksThroughTheScratch) {
  Img src(2, 2, 24);
  src.pattern(1);
  QOpSpec spec;
  OpSpecInit(spec, opPaste);
  QOpJob job;
  const uint8_t* pixels = src.r.Pixels;
  OpPrepare(spec, job, &src.r, &src.r, 3, 1);
  EXPECT_EQ(job.Src, &src.r);
  // The result is built in the job's own scratch while the source pixels stay readable;
  // SwapScratch tells OpFinish to exchange the two.
  EXPECT_EQ(job.Dst, &job.Scratch);
  EXPECT_TRUE(job.SwapScratch);
  // Rows carry no padding: 3 pixels of 3 bytes make 9.
  EXPECT_EQ(job.DstRowBytes, 9);
  std::memset(job.Dst->Pixels, 7, 9);
  OpFinish(job);
  // The scratch was allocated while the old pixels were still held, so a changed address shows
  // that the block was swapped in and not copied over.
  EXPECT_NE(src.r.Pixels, pixels);
  EXPECT_EQ(src.r.Width, 3);
  EXPECT_EQ(src.r.Height, 1);
  EXPECT_EQ(src.bytes(), std::vector<uint8_t>(9, 7));
  EXPECT_EQ(job.Scratch.Pixels, nullptr);
}

TEST(OpCore, QuantiserStepFailuresStayInsideTheStep) {
  // A source that claims a depth but has no size: the mapping step cannot
  // allocate its destination, which ends that step only.
  QRaster src;
  src.BitsPerPixel = 24;
  Img dst;
  const int32_t blocks = MemBlockCount();
  EXPECT_NO_THROW(PaletteOptimize(src, dst.r, 0));
  EXPECT_EQ(MemBlockCount(), blocks);
  EXPECT_EQ(QuantArea(), nullptr);
  EXPECT_EQ(MonDepth(), 0);
}

} // namespace
} // namespace lumivale
