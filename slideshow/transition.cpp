// The dissolve of 255 frames from the current picture to the next one, and
// the calibration that keeps a transition near eight seconds.
#include <cmath>
#include <memory>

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
  // The primary's dissolve and, in the same frames, those of the other
  // monitors: each its own mask, frame and window.
  const std::vector<QShowScreen> screens = ShowScreens();
  struct QScreenFrames {
    QScratchRaster mask, frame;
    std::unique_ptr<QDissolve> dissolve;
    std::unique_ptr<QWindowDC> dc;
  };
  std::unique_ptr<QScreenFrames[]> each(new QScreenFrames[screens.size()]);
  try {
    // A stop asked for while the pictures were prepared (a key, the mouse,
    // a close request that no loop has handled yet) ends the show here,
    // before the masks are made: no frame would be drawn anyway.
    if (!ProcessMessages()) StopShow(); // the application is ending
    CheckMouse();
    if (StopRequested) return;
    for (size_t i = 0; i < screens.size(); ++i) {
      QRaster& current = *screens[i].Current;
      const QRaster& next = *screens[i].Next;
      // Both pictures must match in size and depth for the frames to be
      // composed; they only differ when the screen changed size during the
      // show, and then the current picture is fitted anew.
      if (current.Width != next.Width || current.Height != next.Height ||
          current.BitsPerPixel != next.BitsPerPixel) {
        if (current.Width != 0 && current.BitsPerPixel != next.BitsPerPixel)
          RasterConvert(current, current, next.BitsPerPixel);
        FitToScreen(current, next.Width, next.Height);
      }
      BuildMask(each[i].mask.raster, current, *screens[i].Next);
      RasterAlloc(each[i].frame.raster, next.Width, next.Height, next.BitsPerPixel);
    }
    int32_t frames = 0;
    QStopwatch watch;
    StopwatchStart(watch);
    for (size_t i = 0; i < screens.size(); ++i) {
      QRaster& f = each[i].frame.raster;
      each[i].dissolve = std::make_unique<QDissolve>(
          screens[i].Current->Pixels, screens[i].Next->Pixels, each[i].mask.raster.Pixels, f.Pixels,
          int64_t(f.Width) * f.Height, f.BytesPerPixel);
      // Released also when a frame raises.
      each[i].dc = std::make_unique<QWindowDC>(screens[i].Window);
    }
    int32_t level = TransitionFrames;
    while (level > 0 && !StopRequested && FStep == stNone) {
      --level;
      for (size_t i = 0; i < screens.size(); ++i) {
        QDissolve& dissolve = *each[i].dissolve;
        dissolve.Step(level);
        if (QDC dc = each[i].dc->Get()) {
          // The window is told which pixels changed since the previous
          // frame, so that a backend keeping its own copy converts only
          // those.
          QDrawChanges changes = DissolveChanges(dissolve);
          RasterDraw(each[i].frame.raster, dc, 0, 0, dissolve.WholeFrame() ? nullptr : &changes);
        }
      }
      if (!ProcessMessages()) StopShow(); // the application is ending
      CheckMouse();
      // However long the delay (the calibration after a stopped transition
      // can make it most of a second), a stop ends it at once.
      SleepUnlessStopped(uint32_t(FrameDelay));
      ++frames;
    }
    // A step asked for by a key ends the transition at once on its last
    // frame, the new pictures whole; being cut short, it tells nothing of
    // the frame delay.
    const bool stepped = level > 0 && !StopRequested;
    if (stepped)
      for (size_t i = 0; i < screens.size(); ++i)
        if (QDC dc = each[i].dc->Get()) RasterDraw(*screens[i].Next, dc, 0, 0);
    for (size_t i = 0; i < screens.size(); ++i) {
      each[i].dc.reset();
      each[i].dissolve.reset();
      RasterFree(each[i].frame.raster);
      RasterFree(each[i].mask.raster);
    }
    double elapsed = StopwatchElapsed(watch);
    // Without a frame there is nothing to measure (the show is ending).
    if (frames == 0 || stepped || std::fabs(elapsed - TargetSeconds) <= ToleranceSeconds) return;
    double work = elapsed * 1000.0 - double(int64_t(FrameDelay) * frames);
    int32_t delay = RoundInt((8000.0 - work) / frames);
    FrameDelay = delay < 0 ? 0 : delay;
  } catch (...) {
    StopShow();
  }
}

} // namespace lumivale
