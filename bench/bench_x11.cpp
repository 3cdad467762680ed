// Frames pushed to an X server per second through the desktop backend, at
// 1920 x 1080 and 3840 x 2160 on a private Xvfb: whole 24-bit frames through
// shared memory and through plain image requests, dissolve frames that
// continue the last one with a change list, and whole transitions, also at
// 1366 and 1368 x 768 through the raster library. Real time includes the
// server's work; CPU time is this process's share of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dissolve_frames.h"
#include "platform/desktop/x11/x11_host.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "slideshow/dissolve.h"

extern char** environ;

namespace lumivale {
namespace {

constexpr int32_t ServerW = 3840, ServerH = 2160;

// The server and the backend, started once for the whole program.
struct QServer {
  pid_t Pid = -1;
  QX11Host Host;
  QWindowId Window = 0;
  QWindowId Small = 0;
  bool Ok = false;

  QServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd",   fd,          "-screen",
                                  "0",    "3840x2160x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&Pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (rc == 0 && poll(&p, 1, 15000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (rc != 0 || number.empty()) {
      std::fprintf(stderr, "bench_x11: Xvfb could not be started (tools/setup.sh installs it)\n");
      return;
    }
    std::string display = ":" + number;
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
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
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

// Takes the window's events as the show's message pump would.
void Pump(QServer& s) {
  QMessage m;
  while (s.Host.PeekMessage(m)) {
  }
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
    Pump(s);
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
    Pump(s);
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
      Pump(s);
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
  Pump(s);
  QRasterTransition transition(w, h);
  {
    QWindowDC dc(window);
    for (auto _ : state) transition.Run(dc.Get(), [&] { Pump(s); });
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
