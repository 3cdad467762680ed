// The dissolve of 255 frames from the current picture to the next one, and
// the calibration that keeps a transition near eight seconds.
#include <cmath>

#include "foundation/primitives.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "raster/convert.h"
#include "raster/fit.h"
#include "raster/output.h"
#include "slideshow/dissolve.h"
#include "slideshow/photosaver.h"

namespace lumivale {

int32_t FrameDelay = 5;

namespace {

constexpr int32_t TransitionFrames = 255;
constexpr double TargetSeconds = 8.0;
constexpr double ToleranceSeconds = 0.8;

} // namespace

void QPhotoSaver::RunTransition() {
  QScratchRaster mask, frame;
  QRaster& m = mask.raster;
  QRaster& f = frame.raster;
  try {
    // A stop asked for while the picture was prepared (a key, the mouse, a
    // close request that no loop has handled yet) ends the show here, before
    // the mask is made: no frame would be drawn anyway.
    if (!ProcessMessages()) StopShow(); // the application is ending
    CheckMouse();
    if (StopRequested) return;
    // Both pictures must match in size and depth for the frames to be
    // composed; they only differ when the screen changed size during the
    // show, and then the current picture is fitted anew.
    if (CurrentPicture.Width != NextPicture.Width || CurrentPicture.Height != NextPicture.Height ||
        CurrentPicture.BitsPerPixel != NextPicture.BitsPerPixel) {
      if (CurrentPicture.Width != 0 && CurrentPicture.BitsPerPixel != NextPicture.BitsPerPixel)
        RasterConvert(CurrentPicture, CurrentPicture, NextPicture.BitsPerPixel);
      FitToScreen(CurrentPicture, NextPicture.Width, NextPicture.Height);
    }
    BuildMask(m);
    RasterAlloc(f, NextPicture.Width, NextPicture.Height, NextPicture.BitsPerPixel);
    int32_t frames = 0;
    QStopwatch watch;
    StopwatchStart(watch);
    QDissolve dissolve(CurrentPicture.Pixels, NextPicture.Pixels, m.Pixels, f.Pixels,
                       int64_t(f.Width) * f.Height, f.BytesPerPixel);
    {
      QWindowDC dc(Form); // released also when a frame raises
      for (int32_t level = TransitionFrames; level > 0 && !StopRequested;) {
        --level;
        dissolve.Step(level);
        if (dc.Get()) {
          // The window is told which pixels changed since the previous frame,
          // so that a backend keeping its own copy converts only those.
          QDrawChanges changes = DissolveChanges(dissolve);
          RasterDraw(f, dc.Get(), 0, 0, dissolve.WholeFrame() ? nullptr : &changes);
        }
        if (!ProcessMessages()) StopShow(); // the application is ending
        CheckMouse();
        // However long the delay (the calibration after a stopped transition
        // can make it most of a second), a stop ends it at once.
        SleepUnlessStopped(uint32_t(FrameDelay));
        ++frames;
      }
    }
    RasterFree(f);
    RasterFree(m);
    double elapsed = StopwatchElapsed(watch);
    // Without a frame there is nothing to measure (the show is ending).
    if (frames == 0 || std::fabs(elapsed - TargetSeconds) <= ToleranceSeconds) return;
    double work = elapsed * 1000.0 - double(int64_t(FrameDelay) * frames);
    int32_t delay = RoundInt((8000.0 - work) / frames);
    FrameDelay = delay < 0 ? 0 : delay;
  } catch (...) {
    StopShow();
  }
}

} // namespace lumivale
