// Frames drawn by the Windows backend at 1920 x 1080, the counterpart of
// bench_x11.cpp: whole 24-bit frames as the program's SetDIBitsToDevice
// hands them to the backend, the same frame through the system's own
// SetDIBitsToDevice onto the window's DC for comparison, and whole
// transitions as the show runs them without their frame delay (every step
// composed, then drawn with its change list, the first frame whole), also
// at 1366 and 1368 x 768 through the raster library, beside the same
// transition composed but not drawn. Each draw is followed by the
// message pump, which is where the system puts the window's pixels on the
// screen. Real time includes the display's work; CPU time is this
// process's share of it. Needs a screen of at least 1920 x 1080
// (tools/windows-bench.sh runs it under Wine on one).
#include <benchmark/benchmark.h>

#include <vector>

#include "dissolve_frames.h"
#include "platform/desktop/win32/win32_internal.h"
#include "platform/draw.h"
#include "platform/window.h"

namespace lumivale {
namespace {

constexpr int32_t FrameW = 1920, FrameH = 1080;

// The backend and a window of the frame's size, made once for the program.
struct QScreen {
  QWin32Host Host;
  QWindowId Window = 0;
  bool Ok = false;
  QScreen() {
    SetHost(&Host);
    Host.RegisterWindowClass("Bench", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return DefWindowProc(w, m, wp, lp);
    });
    Window = Host.CreateWindow("Bench", "bench", WS_VISIBLE, Bounds(0, 0, FrameW, FrameH), 0);
    QRect screen = Host.PrimaryMonitorRect();
    Ok = Window && RectWidth(screen) >= FrameW && RectHeight(screen) >= FrameH;
  }
  ~QScreen() { SetHost(nullptr); }
};

// The screen, or nullptr (and the benchmark marked failed) when it is too small.
QScreen* ScreenFor(benchmark::State& state) {
  static QScreen screen;
  if (screen.Ok) return &screen;
  state.SkipWithError("no 1920 x 1080 screen");
  return nullptr;
}

// Takes the window's messages as the show's message pump does.
void Pump(QScreen& s) {
  QMessage m;
  while (s.Host.PeekMessage(m)) s.Host.DispatchMessage(m);
}

void BM_FullFrame(benchmark::State& state) {
  QScreen* s = ScreenFor(state);
  if (!s) return;
  QNoiseFrame frame(FrameW, FrameH);
  QDC dc = GetDC(s->Window);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SetDIBitsToDevice(dc, 0, 0, FrameW, FrameH, 0, 0, 0, FrameH,
                                               frame.Bits.data(), &frame.Header, DIB_RGB_COLORS));
    Pump(*s);
  }
  ReleaseDC(s->Window, dc);
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SystemSetDIBitsToDevice(benchmark::State& state) {
  QScreen* s = ScreenFor(state);
  if (!s) return;
  QNoiseFrame frame(FrameW, FrameH);
  HWND w = Hwnd(s->Window);
  for (auto _ : state) {
    HDC dc = ::GetDC(w);
    benchmark::DoNotOptimize(
        ::SetDIBitsToDevice(dc, 0, 0, FrameW, FrameH, 0, 0, 0, FrameH, frame.Bits.data(),
                            reinterpret_cast<const BITMAPINFO*>(&frame.Header), DIB_RGB_COLORS));
    ::ReleaseDC(w, dc);
    Pump(*s);
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SystemSetDIBitsToDevice)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DissolveTransition(benchmark::State& state) {
  QScreen* s = ScreenFor(state);
  if (!s) return;
  QDissolveShow show(FrameW, FrameH);
  for (auto _ : state)
    show.Transition([&](const QDrawChanges* changes) {
      s->Host.DrawToWindow(s->Window, show.Draw, changes);
      Pump(*s);
    });
}
BENCHMARK(BM_DissolveTransition)->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole transition as the show draws it, through the raster library, on
// a window of the frame's size, at 1368 x 768, whose 24-bit rows are whole
// words, beside 1366 x 768, whose rows are not.
void BM_WidthTransition(benchmark::State& state) {
  QScreen* s = ScreenFor(state);
  if (!s) return;
  const int32_t w = int32_t(state.range(0)), h = 768;
  const QWindowId window =
      s->Host.CreateWindow("Bench", "bench", WS_VISIBLE, Bounds(0, 0, w, h), 0);
  Pump(*s);
  QRasterTransition transition(w, h);
  {
    QWindowDC dc(window);
    for (auto _ : state) transition.Run(dc.Get(), [&] { Pump(*s); });
  }
  s->Host.DestroyWindow(window);
}
BENCHMARK(BM_WidthTransition)->Apply(WidthTransitionArgs);

BENCHMARK(BM_DissolveCompose)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivale
