// The processor time of a show that has gone black (BlackAfter) beside a
// show of photos, in one run: the program shows the sample photos on two
// private Xvfb servers at 1920 x 1080 at the same time, one with
// BlackAfter=1 and one without. Once the first has drawn its black screen
// (a minute in, or at the end of the transition then under way), both are
// measured over the same LUMIVALE_BLACK_SECONDS seconds (default 30): the
// CPU time of the program and of its display server, and the program's
// wake-ups (the times its threads left the processor).
//
//   build-rel/bench/bench_black
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/desktop/x11/x11_foreign.h"
#include "process_cpu.h"
#include "support/child.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "support/xvfb.h"

namespace lumivale {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t ScreenW = 1920, ScreenH = 1080;

// One show: its data folder (the sample photos and transitions, a pause of
// two seconds and the lines Options of config.ini's [Main]), its own Xvfb,
// and the program showing it.
class QShow {
public:
  explicit QShow(const std::string& options) : FServer("1920x1080x24") {
    for (const char* folder : {"photos", "transitions"})
      FOk = FOk && symlink((std::string(LUMIVALE_SAMPLES) + "/" + folder).c_str(),
                           FData.Path(folder).c_str()) == 0;
    std::ofstream(FData.Path("config.ini")) << "[Main]\nImageDelay=2\n" << options;
    std::ofstream(FData.Path("system.ini"))
        << "[Software\\Lumivale]\nBaseFolder=" << FData.Root() << "\n";
    FOk = FOk && !FServer.Display().empty();
  }
  ~QShow() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  // Starts the program on the show's server, in an environment of its own.
  bool Start() {
    if (!FOk) return false;
    testing::QScopedEnvironment env;
    Environment(env);
    env.Set("LUMIVALE_SYSTEM_SETTINGS", FData.Path("system.ini"));
    env.Set("XDG_RUNTIME_DIR", FData.Root());
    env.Set("XDG_STATE_HOME", FData.Path("state"));
    FPid = testing::StartProgram({LUMIVALE_PROGRAM, "/s"});
    return FPid > 0;
  }
  // DISPLAY names the show's server (and no Wayland display another).
  void Environment(testing::QScopedEnvironment& env) const {
    env.Set("DISPLAY", FServer.Display());
    env.Unset("WAYLAND_DISPLAY");
  }
  bool Running() const { return FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0; }
  int Pid() const { return FPid; }
  int ServerPid() const { return FServer.Pid(); }

private:
  testing::QXvfb FServer;
  testing::QScratchDir FData;
  int FPid = -1;
  bool FOk = true;
};

// True when a grid of 8 x 6 points of the screen Reader sees is all black.
bool ScreenIsBlack(QForeignWindow& reader) {
  for (int gy = 0; gy < 6; ++gy)
    for (int gx = 0; gx < 8; ++gx) {
      uint32_t rgb = 1;
      if (!reader.ScreenPixel(gx * ScreenW / 8 + 37, gy * ScreenH / 6 + 29, rgb) || rgb != 0)
        return false;
    }
  return true;
}

struct QCost {
  double Program = 0, Server = 0; // CPU seconds
  long WakeUps = 0;
};

QCost CostNow(const QShow& show) {
  return {CpuSeconds(show.Pid()), CpuSeconds(show.ServerPid()), ContextSwitches(show.Pid())};
}

int Run(int seconds) {
  QShow photos(""), black("BlackAfter=1\n");
  QForeignWindow reader;
  {
    testing::QScopedEnvironment env;
    black.Environment(env);
    if (!black.Start() || !photos.Start() || !reader.Connect()) {
      std::fprintf(stderr, "bench_black: the shows could not be started (Xvfb, the samples?)\n");
      return 1;
    }
  }
  const Clock::time_point start = Clock::now();
  // The server's screen is black before the show draws: first the photos,
  // then a minute and the transition under way then. The screen is read
  // twice a second until then.
  for (bool shown = false; Clock::now() - start < std::chrono::seconds(150);) {
    const bool isBlack = ScreenIsBlack(reader);
    if (shown && isBlack) break;
    shown = shown || !isBlack;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const double blackAt = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ScreenIsBlack(reader) || !black.Running() || !photos.Running()) {
    std::fprintf(stderr, "bench_black: the show did not go black\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const QCost photosBefore = CostNow(photos), blackBefore = CostNow(black);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const QCost photosAfter = CostNow(photos), blackAfter = CostNow(black);
  const bool stillBlack = ScreenIsBlack(reader) && black.Running();

  std::printf("the show at %d x %d on Xvfb, the sample photos with a pause of 2 s, over the same "
              "%d s\n(the black screen came %.1f s after the start):\n",
              ScreenW, ScreenH, seconds, blackAt);
  auto line = [&](const char* name, const QCost& before, const QCost& after) {
    const double program = after.Program - before.Program, server = after.Server - before.Server;
    const long wakeUps = after.WakeUps - before.WakeUps;
    std::printf("  %-22s program %6.2f s (%5.2f%%), display server %6.2f s (%5.2f%%), "
                "%6ld wake-ups (%.2f a second)\n",
                name, program, 100 * program / seconds, server, 100 * server / seconds, wakeUps,
                double(wakeUps) / seconds);
  };
  line("photos", photosBefore, photosAfter);
  line("black after 1 minute", blackBefore, blackAfter);
  if (!stillBlack) {
    std::fprintf(stderr, "bench_black: the black show did not stay black\n");
    return 1;
  }
  return 0;
}

} // namespace
} // namespace lumivale

int main() {
  const char* seconds = std::getenv("LUMIVALE_BLACK_SECONDS");
  const int s = seconds ? std::atoi(seconds) : 30;
  return lumivale::Run(s > 0 ? s : 30);
}
