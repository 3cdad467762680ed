/*
 * Gives the raster operations one way to agree on depth and buffers. OpSpecInit turns an operation
 * code into a table of working depths and a few flags; OpPrepare reads them to choose the
 * effective source and destination of the job and to allocate the result; the operation then fills
 * the destination, and OpFinish completes the record and releases the scratch. The same job must
 * pass through these steps in order, as its flags and scratch carry the decisions from OpPrepare
 * to OpFinish.
 */
#include "raster/opcore.h"

#include "foundation/errors.h"
#include "raster/convert.h"

namespace lumivale {

namespace {

// The slots must keep the order in which SetDepths fills WorkDepth; slot 5 takes every depth not
// listed.
int32_t DepthSlot(int32_t bits) {
  switch (bits) {
  case 8:
    return 0;
  case 15:
    return 1;
  case 16:
    return 2;
  case 24:
    return 3;
  case 32:
    return 4;
  default:
    return 5;
  }
}

void SetDepths(QOpSpec& spec, int32_t d8, int32_t d15, int32_t d16, int32_t d24, int32_t d32,
               int32_t other) {
  spec.WorkDepth[0] = d8;
  spec.WorkDepth[1] = d15;
  spec.WorkDepth[2] = d16;
  spec.WorkDepth[3] = d24;
  spec.WorkDepth[4] = d32;
  spec.WorkDepth[5] = other;
}

} // namespace

void OpSpecInit(QOpSpec& spec, int32_t code) {
  spec = QOpSpec{};
  spec.Code = code;
  // By default the work is done at 24 bits, or at 32 for a 32-bit source. Resizing keeps this
  // table; the other listed operations replace it.
  SetDepths(spec, 24, 24, 24, 24, 32, 24);
  switch (code) {
  case opMirror:
  case opCrop:
    SetDepths(spec, 8, 15, 16, 24, 32, 24);
    break;
  case opRotateHue:
    // An 8-bit source stays at 8 bits because only its palette is turned, while packed pixels are
    // widened to whole bytes per channel.
    SetDepths(spec, 8, 24, 24, 24, 32, 24);
    spec.PaletteMode = true;
    spec.Params[0] = QOpParam{-180, 180, 0};
    spec.ParamCount = 1;
    break;
  case opPasteKeyed:
    SetDepths(spec, 8, 15, 16, 24, 32, 24);
    spec.InPlace = false;
    spec.DestPolicy = dpConvert;
    break;
  case opResize:
    spec.InPlace = false;
    break;
  case opPaste:
    SetDepths(spec, 8, 15, 16, 24, 32, 24);
    spec.InPlace = false;
    spec.DestPolicy = dpLarger;
    break;
  default:
    break;
  }
}

void OpPrepare(const QOpSpec& spec, QOpJob& job, QRaster* source, QRaster* destination,
               int32_t width, int32_t height) {
  MonRun([&] {
    // Clear the job but keep its scratch record: it is zero already and a
    // block may be registered under it by an earlier step of this call.
    job.Src = job.Dst = nullptr;
    job.FreeScratch = job.SwapScratch = job.PaletteActive = job.CopyPalette = false;
    job.SrcRowBytes = job.SrcBytes = job.DstRowBytes = job.DstBytes = 0;
    job.Width = width;
    job.Height = height;
    job.SrcCount = job.DstCount = job.ElementBytes = 0;
    job.SrcData = job.DstData = nullptr;
    if (!spec.InPlace && destination == nullptr) {
      MonSetError(ieCannotInitFunction);
      return;
    }
    // Without a source the job keeps null pointers, and OpFinish then returns at once.
    if (source == nullptr) return;

    int32_t f = spec.WorkDepth[DepthSlot(source->BitsPerPixel)];
    if (destination != nullptr) {
      // The shallower side gives way: an 8-bit source on a 24-bit destination raises f to 24 and
      // is itself converted below, whereas a 24-bit source on an 8-bit destination converts the
      // destination.
      if (spec.DestPolicy == dpLarger && destination->BitsPerPixel != f) {
        if (destination->BitsPerPixel < f)
          RasterConvert(*destination, *destination, f);
        else
          f = destination->BitsPerPixel;
      } else if (spec.DestPolicy == dpConvert && destination->BitsPerPixel != f) {
        RasterConvert(*destination, *destination, f);
      }
    }

    if (source->BitsPerPixel != f) {
      // The converted source lives in the scratch, so the destination may be the caller's source
      // record without input and output sharing a buffer.
      RasterConvert(*source, job.Scratch, f);
      job.Src = &job.Scratch;
      job.FreeScratch = true;
      job.Dst = destination;
    } else if (spec.InPlace || source != destination) {
      job.Src = source;
      job.Dst = destination;
    } else {
      // An operation that cannot run in place but was given one record writes into the scratch,
      // which OpFinish swaps into that record.
      RasterAlloc(job.Scratch, width, height, f);
      job.FreeScratch = true;
      job.SwapScratch = true;
      job.Src = source;
      job.Dst = &job.Scratch;
    }

    // A raster of a depth the library does not know cannot be brought to
    // the working depth (its conversion is a plain copy); the passes would
    // then read pixels of the wrong size.
    if (job.Src->BitsPerPixel != f ||
        (spec.DestPolicy != dpNone && destination != nullptr && destination->BitsPerPixel != f)) {
      MonSetError(ieCannotInitFunction);
      return;
    }

    QRaster& s = *job.Src;
    if (job.Dst != nullptr && job.Src != job.Dst) {
      RasterAlloc(*job.Dst, width, height, f);
      RasterSetFormat(*job.Dst, width, height, f);
    }
    QRaster& d = job.Dst != nullptr ? *job.Dst : s;

    job.SrcRowBytes = s.Width * s.BytesPerPixel;
    job.SrcBytes = job.SrcRowBytes * s.Height;
    job.DstRowBytes = width * d.BytesPerPixel;
    job.DstBytes = job.DstRowBytes * height;
    // In palette mode the pass sees 256 entries of 3 bytes instead of pixels, so an 8-bit picture
    // of 1000 x 800 costs 256 steps rather than 800000.
    if (spec.PaletteMode && s.BitsPerPixel == 8) {
      job.SrcCount = job.DstCount = 256;
      job.ElementBytes = 3;
      job.SrcData = s.Palette;
      job.DstData = d.Palette;
      job.PaletteActive = true;
    } else {
      job.SrcCount = s.Width * s.Height;
      job.DstCount = width * height;
      job.ElementBytes = s.BytesPerPixel;
      job.SrcData = s.Pixels;
      job.DstData = d.Pixels;
    }
    job.CopyPalette = s.BitsPerPixel == 8;
  });
}

void OpFinish(QOpJob& job) {
  MonRun([&] {
    if (job.Src == nullptr || job.Dst == nullptr) return;
    // The pass has written only half of an 8-bit result: after a palette pass the indices are
    // still to be copied, after a pixel pass the palette. This must come before the swap and the
    // release, while Src and Dst still name input and output.
    if (job.PaletteActive)
      RasterCopyPixels(*job.Src, *job.Dst);
    else if (job.CopyPalette)
      RasterCopyPalette(*job.Src, *job.Dst);
    // When the scratch is exchanged into the caller's record, that record
    // holds the result from here on.
    QRaster* result = job.Dst;
    if (job.SwapScratch) {
      RasterSwap(*job.Src, job.Scratch);
      result = job.Src;
    }
    if (job.FreeScratch) RasterFree(job.Scratch);
    // An in-place operation may yield a smaller picture in the same buffer, so the size is set
    // here.
    result->Width = job.Width;
    result->Height = job.Height;
  });
}

} // namespace lumivale
