// The show itself: the window taken over full screen, the catalogue, and
// the loop of slides with the pause between them.
#include "foundation/msgdlg.h"
#include "foundation/primitives.h"
#include "input/picture.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "raster/fit.h"
#include "raster/output.h"
#include "slideshow/photosaver.h"
#include "slideshow/round.h"

namespace lumivale {

namespace {

// Draws Raster on the window at (0, 0).
void DrawOnWindow(QWindowId window, QRaster& raster) {
  QWindowDC dc(window);
  if (dc.Get()) RasterDraw(raster, dc.Get(), 0, 0);
}

bool WindowIsOnPaletteDisplay(QWindowId window) {
  QWindowDC dc(window);
  return dc.Get() && IsPaletteDevice(dc.Get());
}

// How often, at most, a picture load in progress looks for a stop.
constexpr uint32_t LoadPollMs = 10;

} // namespace

void QPhotoSaver::SleepUnlessStopped(uint32_t milliseconds) {
  const uint32_t start = GetTickCount();
  while (!StopRequested) {
    const uint32_t passed = GetTickCount() - start;
    if (passed >= milliseconds || !WaitForMessage(milliseconds - passed)) return;
    if (!ProcessMessages()) StopShow(); // the application is ending
    CheckMouse();
  }
}

void QPhotoSaver::CaptureDesktop() {
  QBitmap bitmap;
  CaptureScreen(bitmap, false);
  RasterFromBitmap(&bitmap, CurrentPicture);
}

void QPhotoSaver::RunShow() {
  // The main window's controls are descriptions shown only by the settings
  // dialog, so there are no child windows to remove before taking over.
  WindowService().SetFullScreen(Form);
  if (CurrentPicture.Width != 0) DrawOnWindow(Form, CurrentPicture);
  ProcessMessages();
  // No show on a 256-colour display; the desktop picture was all it drew.
  if (WindowIsOnPaletteDisplay(Form)) return;

  Running = true;
  StopRequested = false;
  SlideCount = 0;
  struct EndOfShow {
    QPhotoSaver& saver;
    ~EndOfShow() {
      saver.Running = false;
      SetLoadPoll(nullptr);
      saver.SaveRound();
    }
  } endOfShow{*this};
  // A photo being decoded hears of a stop too: the messages are handled and
  // the mouse checked every few milliseconds of the load, and a stop ends
  // the load (the photo then gives way to the stand-in, which is never
  // shown, as the transition draws nothing once a stop is requested).
  SetLoadPoll([this, last = GetTickCount() - LoadPollMs]() mutable {
    const uint32_t now = GetTickCount();
    if (!StopRequested && now - last >= LoadPollMs) {
      last = now;
      if (!ProcessMessages()) StopShow();
      CheckMouse();
    }
    return StopRequested;
  });

  StartCatalogue();
  if (StopRequested) return; // asked to end while the folders were listed
  if (PhotoList.empty()) {
    ReportError("No pictures in the photo folder (\"" + PhotoFolder + "\")");
    return;
  }
  ResetMouseOrigin(DefaultMouseThreshold);
  FitToScreen(CurrentPicture, ScreenWidth(), ScreenHeight());
  DrawOnWindow(Form, CurrentPicture);
  do {
    NextSlide();
    ContinueCatalogue();
    if (SlideCount % RoundSaveSlides == 0) SaveRound(); // a killed show loses no more
    QStopwatch pause;
    StopwatchStart(pause);
    double elapsed = 0;
    do {
      if (!ProcessMessages()) StopShow(); // the application is ending
      CheckMouse();
      SleepUnlessStopped(50);
      elapsed = StopwatchElapsed(pause);
    } while (!(elapsed > ImageDelay || StopRequested));
  } while (!StopRequested);
}

void QPhotoSaver::ReportError(const std::string& text) {
  if (OnShowError) {
    OnShowError(*this);
    return;
  }
  ShowCursor(true);
  SetCursorPos(ScreenWidth() / 2, ScreenHeight() / 2);
  ShowErrorMessage(text);
  StopShow();
}

void QPhotoSaver::NextSlide() {
  PrepareNextPicture();
  RunTransition();
  RasterCopy(NextPicture, CurrentPicture);
  ++SlideCount;
}

} // namespace lumivale
