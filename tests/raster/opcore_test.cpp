#include "raster/opcore.h"

#include "helpers.h"
#include "raster/quantize.h"

namespace lumivale {
namespace {

using test::ExpectFailure;
using test::Img;

TEST(OpCore, DescriptionsOfTheOperations) {
  struct Case {
    int32_t code;
    int32_t depths[6];
    bool inPlace, paletteMode;
    TDestPolicy policy;
  };
  const Case cases[] = {
      {opMirror, {8, 15, 16, 24, 32, 24}, true, false, dpNone},
      {opRotateHue, {8, 24, 24, 24, 32, 24}, true, true, dpNone},
      {opPasteKeyed, {8, 15, 16, 24, 32, 24}, false, false, dpConvert},
      {opResize, {24, 24, 24, 24, 32, 24}, false, false, dpNone},
      {opCrop, {8, 15, 16, 24, 32, 24}, true, false, dpNone},
      {opPaste, {8, 15, 16, 24, 32, 24}, false, false, dpLarger},
  };
  for (const Case& c : cases) {
    QOpSpec spec;
    OpSpecInit(spec, c.code);
    EXPECT_EQ(spec.Code, c.code);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(spec.WorkDepth[i], c.depths[i]) << c.code << " " << i;
    EXPECT_EQ(spec.InPlace, c.inPlace) << c.code;
    EXPECT_EQ(spec.PaletteMode, c.paletteMode) << c.code;
    EXPECT_EQ(spec.DestPolicy, c.policy) << c.code;
  }
  QOpSpec hue;
  OpSpecInit(hue, opRotateHue);
  ASSERT_EQ(hue.ParamCount, 1);
  EXPECT_EQ(hue.Params[0].Minimum, -180);
  EXPECT_EQ(hue.Params[0].Maximum, 180);
}

TEST(OpCore, AnOperationThatCannotRunInPlaceNeedsADestination) {
  Img src(2, 2, 24);
  QOpSpec spec;
  OpSpecInit(spec, opResize);
  QOpJob job;
  ExpectFailure(ieCannotInitFunction, [&] { OpPrepare(spec, job, &src.r, nullptr, 4, 4); });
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
  EXPECT_EQ(job.Dst, &job.Scratch);
  EXPECT_TRUE(job.SwapScratch);
  EXPECT_EQ(job.DstRowBytes, 9);
  std::memset(job.Dst->Pixels, 7, 9);
  OpFinish(job);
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
