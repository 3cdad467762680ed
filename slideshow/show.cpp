// The show itself: the window taken over full screen, windows of their own
// over the other monitors, the catalogue, and the loop of slides with the
// pause between them.
#include <algorithm>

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

// The longest message wait of a show that has gone black. Input and close
// requests end it at once; its end only looks at the cursor in case a host
// let mouse travel pass without a message.
constexpr uint32_t BlackWaitMs = 60000;

std::vector<QRect> MonitorBounds() {
  std::vector<QRect> bounds;
  for (const QMonitorInfo& m : WindowService().Monitors()) bounds.push_back(m.Bounds);
  return bounds;
}

bool Overlap(const QRect& a, const QRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The monitors beside the primary that get windows of their own, in the
// host's order: none that overlaps the primary or one listed before it (a
// display mirroring another at another size, listed twice), which is left
// to the window already there.
std::vector<QRect> OtherMonitorBounds(const std::vector<QRect>& monitors) {
  std::vector<QRect> taken{WindowService().PrimaryMonitorRect()};
  for (const QRect& bounds : monitors)
    if (RectWidth(bounds) > 0 && RectHeight(bounds) > 0 &&
        std::none_of(taken.begin(), taken.end(),
                     [&](const QRect& t) { return Overlap(t, bounds); }))
      taken.push_back(bounds);
  taken.erase(taken.begin());
  return taken;
}

} // namespace

const char* const MonitorWindowClass = "TfrmMonitor";

QShowMonitor::~QShowMonitor() {
  RasterFree(CurrentPicture);
  RasterFree(NextPicture);
}

std::vector<QPhotoSaver::QShowScreen> QPhotoSaver::ShowScreens() {
  std::vector<QShowScreen> screens{
      {Form, ScreenWidth(), ScreenHeight(), &CurrentPicture, &NextPicture}};
  for (const auto& m : OtherMonitors)
    if (m->Window && MonitorMode != mmPrimary)
      screens.push_back({m->Window, RectWidth(m->Bounds), RectHeight(m->Bounds), &m->CurrentPicture,
                         &m->NextPicture});
  return screens;
}

int32_t QPhotoSaver::PhotosPerSlide() {
  return MonitorMode == mmEach ? int32_t(ShowScreens().size()) : 1;
}

void QPhotoSaver::CoverOtherMonitors() {
  QWindowService& host = WindowService();
  FShownMonitors = MonitorBounds();
  FDisplayChanged = false;
  // A record made by the desktop capture keeps its picture.
  std::vector<std::unique_ptr<QShowMonitor>> others;
  for (const QRect& bounds : OtherMonitorBounds(FShownMonitors)) {
    auto known = std::find_if(OtherMonitors.begin(), OtherMonitors.end(),
                              [&](const auto& m) { return m && m->Bounds == bounds; });
    others.push_back(known != OtherMonitors.end() ? std::move(*known)
                                                  : std::make_unique<QShowMonitor>());
    others.back()->Bounds = bounds;
  }
  OtherMonitors.swap(others);
  if (OtherMonitors.empty()) return;
  host.RegisterWindowClass(MonitorWindowClass,
                           [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
                             return MonitorWindowProc(w, m, wp, lp);
                           });
  const std::string caption = host.WindowCaption(Form);
  for (auto it = OtherMonitors.begin(); it != OtherMonitors.end();) {
    QShowMonitor& m = **it;
    if (MonitorMode == mmPrimary) { // covered black: no pictures and no work
      RasterFree(m.CurrentPicture);
      RasterFree(m.NextPicture);
    }
    m.Window = host.CreateWindow(MonitorWindowClass, caption, 0, m.Bounds, 0);
    if (m.Window && host.SetFullScreenOn(m.Window, m.Bounds)) {
      PaintMonitor(m);
      ++it;
      continue;
    }
    // A monitor that cannot be covered is left out of the show.
    if (m.Window) {
      const QWindowId window = m.Window;
      m.Window = 0;
      host.DestroyWindow(window);
    }
    it = OtherMonitors.erase(it);
  }
}

void QPhotoSaver::UncoverOtherMonitors() {
  QWindowService& host = WindowService();
  for (const auto& m : OtherMonitors)
    if (m->Window) {
      const QWindowId window = m->Window;
      m->Window = 0; // gone by the show's own hand
      host.DestroyWindow(window);
    }
  host.UnregisterWindowClass(MonitorWindowClass);
  FShownMonitors.clear();
}

void QPhotoSaver::PaintMonitor(QShowMonitor& monitor) {
  // A paint that fails draws nothing; the next frame or paint comes anyway.
  try {
    QWindowDC dc(monitor.Window);
    if (!dc.Get()) return;
    if (monitor.CurrentPicture.Width != 0) {
      RasterDraw(monitor.CurrentPicture, dc.Get(), 0, 0);
      return;
    }
  } catch (...) {
    return;
  }
  DrawBlack(monitor.Window);
}

void QPhotoSaver::DrawBlack(QWindowId window) {
  // A draw that fails draws nothing, like a failed paint.
  try {
    QRect client;
    QWindowDC dc(window);
    if (!dc.Get() || !WindowService().GetClientRect(window, client)) return;
    // One pixel stretched over the window.
    QScratchRaster black;
    RasterAlloc(black.raster, 1, 1, 24);
    RasterFillRect(black.raster, 0, 1, 0);
    QSourceRect all{0, 0, 1, 1};
    RasterDrawEx(black.raster, all, dc.Get(), 0, 0, RectWidth(client), RectHeight(client), 0);
  } catch (...) {
  }
}

intptr_t QPhotoSaver::MonitorWindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam) {
  auto monitor = std::find_if(OtherMonitors.begin(), OtherMonitors.end(),
                              [&](const auto& m) { return m->Window == window; });
  switch (message) {
  case WM_KEYDOWN:
  case WM_CLOSE:
    // A key or a close request on any monitor is the program's: the main
    // window hears of it as of its own.
    if (Form && WindowService().IsWindow(Form)) return SendMessage(Form, message, wParam, lParam);
    StopShow();
    return 0;
  case WM_PAINT:
    if (monitor != OtherMonitors.end()) PaintMonitor(**monitor);
    break;
  case WM_DISPLAYCHANGE:
    DisplayChanged();
    return 0;
  case WM_DESTROY:
    // Destroyed from outside while the show runs: the show ends.
    if (monitor != OtherMonitors.end()) {
      (*monitor)->Window = 0;
      if (Running) StopShow();
    }
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void QPhotoSaver::DisplayChanged() {
  if (FShownMonitors.empty() || MonitorBounds() == FShownMonitors) return;
  FDisplayChanged = true;
  if (Running) StopShow();
}

void QPhotoSaver::SleepUnlessStopped(uint32_t milliseconds) {
  const uint32_t start = GetTickCount();
  // A step asked for by a key is taken at once too.
  while (!StopRequested && FStep == stNone) {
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
  // The pieces of the other monitors, for a show that puts pictures there.
  OtherMonitors.clear();
  if (MonitorMode == mmPrimary) return;
  for (const QRect& bounds : OtherMonitorBounds(MonitorBounds())) {
    auto monitor = std::make_unique<QShowMonitor>();
    monitor->Bounds = bounds;
    QBitmap piece;
    CaptureScreenRect(piece, bounds);
    RasterFromBitmap(&piece, monitor->CurrentPicture);
    OtherMonitors.push_back(std::move(monitor));
  }
}

void QPhotoSaver::RunShow() {
  // The main window's controls are descriptions shown only by the settings
  // dialog, so there are no child windows to remove before taking over.
  WindowService().SetFullScreen(Form);
  struct Uncover {
    QPhotoSaver& saver;
    ~Uncover() { saver.UncoverOtherMonitors(); }
  } uncover{*this};
  CoverOtherMonitors();
  if (CurrentPicture.Width != 0) DrawOnWindow(Form, CurrentPicture);
  ProcessMessages();
  // No show on a 256-colour display; the desktop picture was all it drew.
  if (WindowIsOnPaletteDisplay(Form)) return;

  Running = true;
  StopRequested = false;
  SlideCount = 0;
  Paused = false;
  Black = false;
  FStep = stNone;
  FShown.clear();
  FShownAt = 0;
  // The minutes of photos count from here.
  const uint32_t started = GetTickCount();
  auto blackDue = [&] {
    return BlackAfter > 0 && GetTickCount() - started >= uint32_t(BlackAfter) * 60000u;
  };
  struct EndOfShow {
    QPhotoSaver& saver;
    ~EndOfShow() {
      saver.Running = false;
      SetLoadPoll(nullptr);
      saver.SaveRound();
    }
  } endOfShow{*this};
  // The monitors changed while the windows went up: the show ends at once.
  if (FDisplayChanged) StopShow();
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
  for (const QShowScreen& screen : ShowScreens()) {
    FitToScreen(*screen.Current, screen.Width, screen.Height);
    DrawOnWindow(screen.Window, *screen.Current);
  }
  do {
    NextSlide();
    ContinueCatalogue();
    if (SlideCount % RoundSaveSlides == 0) SaveRound(); // a killed show loses no more
    // The pause; a step asked for ends it, and while the show is paused
    // it lasts, then starts anew when the show resumes.
    QStopwatch pause;
    StopwatchStart(pause);
    double elapsed = 0;
    do {
      if (!ProcessMessages()) StopShow(); // the application is ending
      CheckMouse();
      if (Paused) StopwatchStart(pause);
      SleepUnlessStopped(50);
      elapsed = StopwatchElapsed(pause);
    } while (
        !((!Paused && elapsed > ImageDelay) || StopRequested || FStep != stNone || blackDue()));
    // The time of photos is over: a preparation or transition under way
    // when it came has finished first.
    if (!StopRequested && blackDue()) RestInBlack();
  } while (!StopRequested);
}

void QPhotoSaver::RestInBlack() {
  Black = true;
  Paused = false;
  for (const QShowScreen& screen : ShowScreens()) {
    RasterFree(*screen.Current);
    RasterFree(*screen.Next);
  }
  // Black once on every monitor (a paint draws it again); then nothing but
  // waits for a message, so that the monitors' and the system's own power
  // saving can take over.
  DrawBlack(Form);
  for (const auto& m : OtherMonitors)
    if (m->Window) PaintMonitor(*m);
  SaveRound();
  while (!StopRequested) {
    WaitForMessage(BlackWaitMs);
    if (!ProcessMessages()) StopShow(); // the application is ending
    CheckMouse();
  }
}

void QPhotoSaver::ReportError(const std::string& text) {
  if (OnShowError) {
    OnShowError(*this);
    return;
  }
  ShowCursor(true);
  const QPoint centre = PrimaryCentre();
  SetCursorPos(centre.X, centre.Y);
  ShowErrorMessage(text);
  StopShow();
}

void QPhotoSaver::NextSlide() {
  const bool back = FStep == stBack;
  const bool again = PrepareSlide(back);
  // The step this slide answers is taken, also one asked for while its
  // pictures were prepared; a step the other way ends its transition at
  // once.
  if (FStep == (back ? stBack : stNext)) FStep = stNone;
  RunTransition();
  for (const QShowScreen& screen : ShowScreens()) RasterCopy(*screen.Next, *screen.Current);
  // A slide shown again is not counted twice.
  if (!again) ++SlideCount;
}

} // namespace lumivale
