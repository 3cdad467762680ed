// Frames pushed to a Wayland compositor through the desktop backend, at
// 1920 x 1080 on a private headless sway with its software renderer: whole
// 24-bit frames, dissolve frames that continue the last one with a change
// list, and whole transitions, beside the same transition composed but not
// drawn. CPU time is this process's share of the work; real time also holds
// the waits for the compositor to release a buffer. tools/wayland-bench.sh
// sets the figures beside the X11 backend's (bench_x11 on Xvfb).
//
// After the table, the whole show: the program shows the sample photos for
// LUMIVALE_SHOW_SECONDS seconds (default 30; 0 leaves it out) on the
// compositor and then on Xvfb, both 1920 x 1080, and the CPU time it and
// the display server took is printed for each.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dissolve_frames.h"
#include "platform/desktop/wayland/wayland_host.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "process_cpu.h"
#include "slideshow/dissolve.h"
#include "support/fixtures.h"
#include "support/sway_session.h"
#include "support/xvfb.h"

extern char** environ;

namespace lumivale {
namespace {

constexpr int32_t ScreenW = 1920, ScreenH = 1080;

// The compositor and the backend, started once for the whole program, with
// a full-screen window on the output.
struct QServer {
  testing::QSwaySession Session;
  QWaylandHost Host;
  QWindowId Window = 0;
  bool Ok = false;

  QServer() {
    if (!Session.Start(ScreenW, ScreenH)) {
      std::fprintf(stderr, "bench_wayland: %s\n", Session.Failure().c_str());
      return;
    }
    if (!Host.Open(Session.Socket().c_str())) return;
    SetHost(&Host);
    Host.RegisterWindowClass("Bench", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return DefWindowProc(w, m, wp, lp);
    });
    Window = Host.CreateWindow("Bench", "bench", 0, QRect{}, 0);
    if (!Window || !Host.SetFullScreen(Window)) return;
    for (int i = 0; i < 250 && !Host.WindowMapped(Window); ++i) {
      QMessage m;
      Host.WaitMessage(m, 20);
    }
    Ok = Host.WindowMapped(Window);
  }
  ~QServer() {
    SetHost(nullptr);
    Host.Close();
  }
};

QServer& Server() {
  static QServer server;
  return server;
}

void BM_FullFrame(benchmark::State& state) {
  QServer& s = Server();
  if (!s.Ok) {
    state.SkipWithError("no compositor");
    return;
  }
  QNoiseFrame frame(ScreenW, ScreenH);
  QDibDraw d = frame.Request();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Host.DrawToWindow(s.Window, d, nullptr));
    TakeMessages(s.Host);
  }
  s.Host.Sync();
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// One dissolve frame from the middle of a transition, drawn again and again
// with its change list: 1/255 of the pixels, spread over the picture. Each
// draw goes into another buffer than the last, which catches up with the
// frame it missed as well.
void BM_DissolveFrame(benchmark::State& state) {
  QServer& s = Server();
  if (!s.Ok) {
    state.SkipWithError("no compositor");
    return;
  }
  QDissolveShow show(ScreenW, ScreenH);
  QDissolve dissolve = show.Start();
  for (int32_t level = 254; level >= 128; --level) dissolve.Step(level);
  s.Host.DrawToWindow(s.Window, show.Draw, nullptr);
  QDrawChanges changes = DissolveChanges(dissolve);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Host.DrawToWindow(s.Window, show.Draw, &changes));
    TakeMessages(s.Host);
  }
  s.Host.Sync();
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DissolveFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole 1920 x 1080 transition, as the show runs it without its frame
// delay (the first frame whole).
void BM_DissolveTransition(benchmark::State& state) {
  QServer& s = Server();
  if (!s.Ok) {
    state.SkipWithError("no compositor");
    return;
  }
  QDissolveShow show(ScreenW, ScreenH);
  for (auto _ : state)
    show.Transition([&](const QDrawChanges* changes) {
      s.Host.DrawToWindow(s.Window, show.Draw, changes);
      TakeMessages(s.Host);
    });
  s.Host.Sync();
}
BENCHMARK(BM_DissolveTransition)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same transition composed but not drawn, beside it.
BENCHMARK(BM_DissolveCompose)->Unit(benchmark::kMillisecond);

// --- the whole show -----------------------------------------------------------

struct QShowCpu {
  double Program = -1; // CPU seconds of the program
  double Server = -1;  // and of the display server meanwhile
};

// Runs the program's show for Seconds in the environment Env (this
// process's with those variables set, and those named with no value
// removed), then ends it with SIGTERM.
QShowCpu MeasureShow(const std::vector<std::string>& env, int serverPid, int seconds) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& v : env) replaced = replaced || v.substr(0, v.find('=')) == name;
    if (!replaced) vars.push_back(entry);
  }
  for (const std::string& v : env)
    if (v.find('=') != std::string::npos) vars.push_back(v);
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = LUMIVALE_PROGRAM, show = "/s";
  char* argv[] = {program.data(), show.data(), nullptr};
  QShowCpu cpu;
  const double serverBefore = CpuSeconds(serverPid);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return cpu;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  cpu.Program = CpuSeconds(pid);
  cpu.Server = CpuSeconds(serverPid) - serverBefore;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return cpu;
}

void ReportShowCpu(int seconds) {
  // A data folder of the sample photos and transitions, with a pause of
  // two seconds between them.
  testing::QScratchDir data;
  for (const char* folder : {"photos", "transitions"})
    if (symlink((std::string(LUMIVALE_SAMPLES) + "/" + folder).c_str(),
                data.Path(folder).c_str()) != 0)
      return;
  std::ofstream(data.Path("config.ini")) << "[Main]\nImageDelay=2\n";
  std::ofstream(data.Path("system.ini"))
      << "[Software\\Lumivale]\nBaseFolder=" << data.Root() << "\n";
  const std::vector<std::string> common = {"LUMIVALE_SYSTEM_SETTINGS=" + data.Path("system.ini"),
                                           "XDG_RUNTIME_DIR=" + data.Root()};
  QServer& s = Server();
  if (!s.Ok) return;
  std::vector<std::string> wayland = common;
  wayland.insert(wayland.end(), {"WAYLAND_DISPLAY=" + s.Session.Socket(), "DISPLAY"});
  const QShowCpu onWayland = MeasureShow(wayland, s.Session.Pid(), seconds);
  testing::QXvfb xvfb(std::to_string(ScreenW) + "x" + std::to_string(ScreenH) + "x24");
  QShowCpu onX11;
  if (!xvfb.Display().empty()) {
    std::vector<std::string> x11 = common;
    x11.insert(x11.end(), {"DISPLAY=" + xvfb.Display(), "WAYLAND_DISPLAY"});
    onX11 = MeasureShow(x11, xvfb.Pid(), seconds);
  }
  std::printf("\nthe whole show, %d s of the sample photos at %d x %d (pause 2 s), CPU time:\n",
              seconds, ScreenW, ScreenH);
  const char* line = "  %-24s program %6.2f s (%4.1f%%), display server %6.2f s (%4.1f%%)\n";
  std::printf(line, "Wayland (headless sway)", onWayland.Program, 100 * onWayland.Program / seconds,
              onWayland.Server, 100 * onWayland.Server / seconds);
  std::printf(line, "X11 (Xvfb)", onX11.Program, 100 * onX11.Program / seconds, onX11.Server,
              100 * onX11.Server / seconds);
}

} // namespace
} // namespace lumivale

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const char* seconds = std::getenv("LUMIVALE_SHOW_SECONDS");
  const int showSeconds = seconds ? std::atoi(seconds) : 30;
  if (showSeconds > 0) lumivale::ReportShowCpu(showSeconds);
  benchmark::Shutdown();
  return 0;
}
