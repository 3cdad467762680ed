// Fitting a picture to the screen: scaled with its aspect ratio kept and
// centred on a faint noise background that is the same for every picture of
// the same fitted size, or on a blurred, darkened copy of itself; or, for a
// picture of nearly the screen's shape, scaled to cover the screen and
// cropped.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace lumivale {

// What fills the screen around a fitted picture.
enum TBackground : int32_t {
  bgNoise, // the faint noise of RasterFillNoise(0, 16)
  bgBlur,  // the picture itself, blurred and darkened (RasterFillBlurred);
           // a picture that fits as 32 bits keeps the noise
};

// How FitToScreen fits a picture; the defaults fit every picture on noise.
struct QFitOptions {
  TBackground Background = bgNoise;
  // A picture whose shape is within FillScreenTolerance of the screen's is
  // cropped to fill it (RasterCropToFill) instead of getting thin bands.
  bool FillScreen = false;
};

// How far, in per cent, a picture's shape (width / height) may lie from the
// screen's, either way, to fill the screen.
constexpr int32_t FillScreenTolerance = 10;

// Makes Raster exactly Width x Height: fitted with its aspect ratio kept and
// centred on the background Options name; with FillScreen, a picture whose
// shape is within FillScreenTolerance of the target's is scaled to cover it
// and cropped. An empty raster becomes pure noise, one of that size already
// is left alone. A 32-bit picture with transparent pixels is laid over the
// noise, whatever the options, and comes back with 24 bits, whatever its
// size. Raises EMon.
void FitToScreen(QRaster& raster, int32_t width, int32_t height, const QFitOptions& options = {});

// True when the shapes of a SourceWidth x SourceHeight picture and a
// TargetWidth x TargetHeight one differ by at most Percent: the larger of
// the two ratios width / height is at most (100 + Percent) / 100 times the
// smaller. Sizes below 1 have no shape: false.
bool ShapesWithin(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                  int32_t targetHeight, int32_t percent);

// The smallest size (Width, Height), proportions kept (rounded), at which a
// SourceWidth x SourceHeight picture covers the target: one side equals the
// target's, the other is at least as long. (X, Y) is where the centred
// target lies in it: the top-left pixel of the crop. A source size below 1
// gives the target itself at (0, 0).
void CoverRect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
               int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// Makes a non-empty Raster exactly Width x Height by scaling it to cover
// that size (CoverRect) and cutting away the centred rest. Meant for a
// picture of nearly the target's shape: the scaled picture is as much
// larger than the target as the shapes differ. The result has 24 bits, or
// 32 for a 32-bit raster. Raises EMon. Target := Source so made (Source
// unchanged unless it is Target).
void RasterCropToFill(QRaster& source, QRaster& target, int32_t width, int32_t height);
inline void RasterCropToFill(QRaster& raster, int32_t width, int32_t height) {
  RasterCropToFill(raster, raster, width, height);
}

// Background := Width x Height, 24 bits: the centred part of Picture (24
// bits, not empty) that has the target's shape, scaled to an eighth of the
// target's size, blurred, darkened to BlurFillLevel / 256 and scaled up.
// Raises EMon: ieFormatNotSupported for another picture.
void RasterFillBlurred(QRaster& picture, QRaster& background, int32_t width, int32_t height);

// The brightness (of 256) that RasterFillBlurred leaves.
constexpr int32_t BlurFillLevel = 112;

// One screen beside the first of FitToScreens: the raster the picture is
// fitted into and its size.
struct QFitTarget {
  QRaster* Raster = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};

// One picture for several screens: each of Others (none of them Raster)
// gets the picture fitted to its size, then Raster itself is fitted to
// Width x Height, each exactly as FitToScreen fits a copy of the picture
// with the same Options; no copy of it at its own size is made. Raises
// EMon.
void FitToScreens(QRaster& raster, int32_t width, int32_t height,
                  const std::vector<QFitTarget>& others, const QFitOptions& options = {});

// Fills every byte of the pixel buffer with Base + a shared-stream draw below
// Range (Base clamped to 0..255, Range to 0..256 - Base); the same size
// always gets the same noise, and the shared stream is left as it was.
void RasterFillNoise(QRaster& raster, int32_t base, int32_t range);

} // namespace lumivale
