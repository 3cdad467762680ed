// Frames pushed to an X server per second through the desktop backend, at
// 1920 x 1080 and 3840 x 2160 on a private Xvfb: whole 24-bit frames through
// shared memory and through plain image requests, dissolve frames that
// continue the last one with a change list, and whole transitions, also at
// 1366 and 1368 x 768 through the raster library. Real time includes the
// server's work; CPU time is this process's share of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dissolve_frames.h"
#include "platform/desktop/x11/x11_host.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "slideshow/dissolve.h"
#include "support/xvfb.h"

namespace lumivale {
namespace {

constexpr int32_t ServerW = 3840, ServerH = 2160;

// The server and the backend, started once for the whole program.
struct QServer {
  int Pid = -1;
  QX11Host Host;
  QWindowId Window = 0;
  QWindowId Small = 0;
  bool Ok = false;

  QServer() {
    std::string display = testing::StartXvfb("3840x2160x24", Pid);
    if (display.empty()) {
      std::fprintf(stderr, "bench_x11: Xvfb could not be started (tools/setup.sh installs it)\n");
      return;
    }
    if (!Host.Open(display.c_str())) return;
    SetHost(&Host);
    Host.RegisterWindowClass("Bench", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return DefWindowProc(w, m, wp, lp);
    });
    Window = Host.CreateWindow("Bench", "bench", 0, QRect{}, 0);
    Small = Host.CreateWindow("Bench", "bench", WS_VISIBLE, Bounds(0, 0, 1920, 1080), 0);
    Ok = Window && Small && Host.SetFullScreen(Window);
  }
  ~QServer() {
    SetHost(nullptr);
    Host.Close();
    testing::StopXvfb(Pid);
  }
};

QServer& Server() {
  static QServer server;
  return server;
}

// Makes sure the server has finished with every frame sent.
void Settle() {
  uint8_t px[4];
  QPixelTarget t{px, 1, 1, 4};
  Server().Host.ReadWindowPixels(Server().Host.GetDesktopWindow(), Bounds(0, 0, 1, 1), t);
}

void BM_FullFrame(benchmark::State& state) {
  QServer& s = Server();
  if (!s.Ok) {
    state.SkipWithError("no X server");
    return;
  }
  s.Host.SetSharedMemory(state.range(0) != 0);
  bool big = state.range(1) != 0;
  QWindowId window = big ? s.Window : s.Small;
  QNoiseFrame frame(big ? ServerW : 1920, big ? ServerH : 1080);
  QDibDraw d = frame.Request();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Host.DrawToWindow(window, d, nullptr));
    TakeMessages(s.Host);
  }
  Settle();
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(s.Host.SharedMemoryActive() ? "shared memory" : "plain requests");
}
BENCHMARK(BM_FullFrame)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"shm", "4k"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One dissolve frame from the middle of a transition, drawn again and again
// with its change list: 1/255 of the pixels, spread over the picture.
void BM_DissolveFrame(benchmark::State& state) {
  QServer& s = Server();
  if (!s.Ok) {
    state.SkipWithError("no X server");
    return;
  }
  s.Host.SetSharedMemory(state.range(0) != 0);
  bool big = state.range(1) != 0;
  QWindowId window = big ? s.Window : s.Small;
  QDissolveShow show(big ? ServerW : 1920, big ? ServerH : 1080);
  QDissolve dissolve = show.Start();
  for (int32_t level = 254; level >= 128; --level) dissolve.Step(level);
  s.Host.DrawToWindow(window, show.Draw, nullptr);
  QDrawChanges changes = DissolveChanges(dissolve);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Host.DrawToWindow(window, show.Draw, &changes));
    TakeMessages(s.Host);
  }
  Settle();
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(s.Host.SharedMemoryActive() ? "shared memory" : "plain requests");
}
BENCHMARK(BM_DissolveFrame)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"shm", "4k"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A whole 1920 x 1080 transition through shared memory, as the show runs it
// without its frame delay (the first frame whole).
void BM_DissolveTransition(benchmark::State& state) {
  QServer& s = Server();
  if (!s.Ok) {
    state.SkipWithError("no X server");
    return;
  }
  s.Host.SetSharedMemory(true);
  QDissolveShow show(1920, 1080);
  for (auto _ : state)
    show.Transition([&](const QDrawChanges* changes) {
      s.Host.DrawToWindow(s.Small, show.Draw, changes);
      TakeMessages(s.Host);
    });
  Settle();
  state.SetLabel(s.Host.SharedMemoryActive() ? "shared memory" : "plain requests");
}
BENCHMARK(BM_DissolveTransition)->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole transition as the show draws it, through the raster library, on
// a window of the frame's size, at two widths side by side: 1368 x 768,
// whose 24-bit rows are whole words, and 1366 x 768, whose rows are not.
void BM_WidthTransition(benchmark::State& state) {
  QServer& s = Server();
  if (!s.Ok) {
    state.SkipWithError("no X server");
    return;
  }
  s.Host.SetSharedMemory(true);
  const int32_t w = int32_t(state.range(0)), h = 768;
  const QWindowId window = s.Host.CreateWindow("Bench", "bench", WS_VISIBLE, Bounds(0, 0, w, h), 0);
  TakeMessages(s.Host);
  QRasterTransition transition(w, h);
  {
    QWindowDC dc(window);
    for (auto _ : state) transition.Run(dc.Get(), [&] { TakeMessages(s.Host); });
  }
  Settle();
  s.Host.DestroyWindow(window);
  state.SetLabel(s.Host.SharedMemoryActive() ? "shared memory" : "plain requests");
}
BENCHMARK(BM_WidthTransition)->Apply(WidthTransitionArgs);

// The same transition composed but not drawn, beside it.
BENCHMARK(BM_DissolveCompose)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivale
