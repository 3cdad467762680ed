// The operation core shared by the geometric operations of the raster
// library (resize, mirror, hue rotation, paste, keyed paste, crop): a
// description of each operation (QOpSpec), the per-call working state
// (QOpJob), and the two steps around every operation body: OpPrepare decides
// the working depth, converts inputs, lets a raster be its own destination
// and allocates the result; OpFinish moves the result into place.
#pragma once

#include <cstdint>

#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "raster/raster.h"

namespace lumivale {

// Fills Spec for the operation Code (opMirror ... opPaste).
struct QOpSpec;
void OpSpecInit(QOpSpec& spec, int32_t code);

// Prepares Job for one call: Source and Destination may be the same record;
// Width x Height is the size of the result. Destination nullptr is allowed
// only for operations that run in place (else EMon ieCannotInitFunction).
// Raises EMon.
struct QOpJob;
void OpPrepare(const QOpSpec& spec, QOpJob& job, QRaster* source, QRaster* destination,
               int32_t width, int32_t height);

// Finishes Job: pixel indices or palette passed on, the scratch exchanged
// into the caller's record and released, the result sized to the target.
void OpFinish(QOpJob& job);

// Runs Body as a monitored operation writing Destination. When the
// operation fails and its frame has released the destination's block, the
// record is emptied instead of being left naming freed memory; the EMon
// then goes on to the caller.
template <class F> void RasterOperation(QRaster& destination, F&& body);

enum : int32_t {
  opMirror = 12,
  opRotateHue = 16,
  opPasteKeyed = 38,
  opResize = 40,
  opCrop = 41,
  opPaste = 43,
};

enum TDestPolicy : int32_t {
  dpNone = 0,
  dpConvert = 1, // the destination is converted to the working depth
  dpLarger = 2,  // work at the larger of source and destination depth
};

struct QOpParam {
  double Minimum = 0;
  double Maximum = 0;
  double Default = 0;
};

struct QOpSpec {
  int32_t Code = 0;
  // Working depth for sources of 8, 15, 16, 24, 32 bits and any other.
  int32_t WorkDepth[6] = {};
  bool InPlace = true;
  bool PaletteMode = false;
  TDestPolicy DestPolicy = dpNone;
  QOpParam Params[16];
  int32_t ParamCount = 0;
};

struct QOpJob {
  QRaster* Src = nullptr; // effective source: the caller's record or Scratch
  QRaster* Dst = nullptr; // effective destination
  QRaster Scratch;
  bool FreeScratch = false;
  bool SwapScratch = false;
  bool PaletteActive = false;
  bool CopyPalette = false;
  int32_t SrcRowBytes = 0;
  int32_t SrcBytes = 0;
  int32_t DstRowBytes = 0;
  int32_t DstBytes = 0;
  int32_t Width = 0; // target size
  int32_t Height = 0;
  // Element view: the pixels, or the 256 palette entries in palette mode.
  int32_t SrcCount = 0;
  int32_t DstCount = 0;
  int32_t ElementBytes = 0;
  uint8_t* SrcData = nullptr;
  uint8_t* DstData = nullptr;
};

template <class F> void RasterOperation(QRaster& destination, F&& body) {
  try {
    MonRun(body);
  } catch (...) {
    if (destination.Pixels != nullptr && destination.ForeignBuffer == 0 &&
        !MemIsTracked(destination.Pixels))
      RasterInit(destination);
    throw;
  }
}

} // namespace lumivale
