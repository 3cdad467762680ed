// The show itself: the window taken over full screen, the catalogue, and
// the loop of slides with the pause between them.
#include "foundation/msgdlg.h"
#include "foundation/primitives.h"
#include "input/picture.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "raster/fit.h"
#include "raster/output.h"
#include "slideshow/photosaver.h"

namespace lumivale {

namespace {

// Draws Raster on the window at (0, 0).
void DrawOnWindow(QWindowId window, QRaster& raster) {
  QDC dc = GetDC(window);
  if (!dc) return;
  RasterDraw(raster, dc, 0, 0);
  ReleaseDC(window, dc);
}

bool WindowIsOnPaletteDisplay(QWindowId window) {
  QDC dc = GetDC(window);
  if (!dc) return false;
  bool palette = IsPaletteDevice(dc);
  ReleaseDC(window, dc);
  return palette;
}

} // namespace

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
    bool& running;
    ~EndOfShow() { running = false; }
  } endOfShow{Running};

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
    QStopwatch pause;
    StopwatchStart(pause);
    double elapsed = 0;
    do {
      if (!ProcessMessages()) StopShow(); // the application is ending
      CheckMouse();
      if (!StopRequested) Sleep(50);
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
