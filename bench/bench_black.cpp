// The processor time of a show that has gone black (BlackAfter) beside a
// show of photos, in one run, on X11 and on Wayland: the program shows the
// sample photos at 1920 x 1080 on two private Xvfb servers and two private
// headless sways at the same time, on each kind one show with BlackAfter=1
// and one without. Once the black ones have drawn their black screens (a
// minute in, or at the end of the transition then under way), all are
// measured over the same LUMIVALE_BLACK_SECONDS seconds (default 30): the
// CPU time of the program and of its display server, and the program's
// wake-ups (the times its threads left the processor). Without sway the
// Wayland shows are left out.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/x11/x11_foreign.h"
#include "process_cpu.h"
#include "support/child.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "support/sway_session.h"
#include "support/xvfb.h"

namespace lumivale {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t ScreenW = 1920, ScreenH = 1080;

// One show: its data folder (the sample photos and transitions, a pause of
// two seconds and the lines Options of config.ini's [Main]), its own
// display server (Xvfb, or a headless sway for Wayland), and the program
// showing it.
class QShow {
public:
  QShow(bool wayland, const std::string& options) {
    for (const char* folder : {"photos", "transitions"})
      FOk = FOk && symlink((std::string(LUMIVALE_SAMPLES) + "/" + folder).c_str(),
                           FData.Path(folder).c_str()) == 0;
    std::ofstream(FData.Path("config.ini")) << "[Main]\nImageDelay=2\n" << options;
    std::ofstream(FData.Path("system.ini"))
        << "[Software\\Lumivale]\nBaseFolder=" << FData.Root() << "\n";
    if (wayland) {
      FSway = std::make_unique<testing::QSwaySession>();
      FOk = FOk && FSway->Start(ScreenW, ScreenH);
    } else {
      FXvfb = std::make_unique<testing::QXvfb>("1920x1080x24");
      testing::QScopedEnvironment env;
      env.Set("DISPLAY", FXvfb->Display());
      FOk = FOk && !FXvfb->Display().empty() && FReader.Connect();
    }
  }
  ~QShow() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  bool Ok() const { return FOk; }
  // Starts the program on the show's server, in an environment of its own.
  bool Start() {
    if (!FOk) return false;
    testing::QScopedEnvironment env;
    if (FSway) {
      env.Set("WAYLAND_DISPLAY", FSway->Socket());
      env.Unset("DISPLAY");
    } else {
      env.Set("DISPLAY", FXvfb->Display());
      env.Unset("WAYLAND_DISPLAY");
    }
    env.Set("LUMIVALE_SYSTEM_SETTINGS", FData.Path("system.ini"));
    env.Set("XDG_RUNTIME_DIR", FData.Root());
    env.Set("XDG_STATE_HOME", FData.Path("state"));
    FPid = testing::StartProgram({LUMIVALE_PROGRAM, "/s"});
    return FPid > 0;
  }
  // True when a grid of 8 x 6 points of the server's screen is all black
  // (the Wayland shows read once through a screenshot).
  bool ScreenIsBlack() {
    testing::QScreenshot shot;
    if (FSway && !FSway->Screenshot(shot)) return false;
    for (int gy = 0; gy < 6; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        const int32_t x = gx * ScreenW / 8 + 37, y = gy * ScreenH / 6 + 29;
        uint32_t rgb = 1;
        if (FSway)
          rgb = x < shot.Width && y < shot.Height ? shot.Pixel(x, y) : 1;
        else if (!FReader.ScreenPixel(x, y, rgb))
          return false;
        if (rgb != 0) return false;
      }
    return true;
  }
  bool Running() const { return FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0; }
  int Pid() const { return FPid; }
  int ServerPid() const { return FSway ? FSway->Pid() : FXvfb->Pid(); }

private:
  std::unique_ptr<testing::QXvfb> FXvfb;
  std::unique_ptr<testing::QSwaySession> FSway;
  QForeignWindow FReader; // the Xvfb's screen, read
  testing::QScratchDir FData;
  int FPid = -1;
  bool FOk = true;
};

struct QCost {
  double Program = 0, Server = 0; // CPU seconds
  long WakeUps = 0;
};

QCost CostNow(const QShow& show) {
  return {CpuSeconds(show.Pid()), CpuSeconds(show.ServerPid()), ContextSwitches(show.Pid())};
}

// The shows of one display system: photos, and black after a minute.
struct QPair {
  const char* Name;
  std::unique_ptr<QShow> Photos, Black;
  QCost PhotosBefore, BlackBefore;
  double BlackAt = -1; // seconds from the start; -1 until it went black
};

int Run(int seconds) {
  std::vector<QPair> pairs;
  for (bool wayland : {false, true}) {
    QPair pair{wayland ? "Wayland (headless sway)" : "X11 (Xvfb)",
               std::make_unique<QShow>(wayland, ""),
               std::make_unique<QShow>(wayland, "BlackAfter=1\n"), {}, {}};
    if (wayland && !(pair.Photos->Ok() && pair.Black->Ok())) {
      std::fprintf(stderr, "bench_black: no headless sway, the Wayland shows are left out\n");
      continue;
    }
    if (!pair.Black->Start() || !pair.Photos->Start()) {
      std::fprintf(stderr, "bench_black: the %s shows could not be started (the samples?)\n",
                   pair.Name);
      return 1;
    }
    pairs.push_back(std::move(pair));
  }
  const Clock::time_point start = Clock::now();
  // The server's screen is black before the show draws: first the photos,
  // then a minute and the transition under way then. The screens are read
  // twice a second until then.
  std::vector<bool> shown(pairs.size(), false);
  for (bool waiting = true; waiting && Clock::now() - start < std::chrono::seconds(150);) {
    waiting = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (pairs[i].BlackAt >= 0) continue;
      const bool isBlack = pairs[i].Black->ScreenIsBlack();
      if (shown[i] && isBlack)
        pairs[i].BlackAt = std::chrono::duration<double>(Clock::now() - start).count();
      shown[i] = shown[i] || !isBlack;
      waiting = waiting || pairs[i].BlackAt < 0;
    }
    if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  for (const QPair& pair : pairs)
    if (pair.BlackAt < 0 || !pair.Black->Running() || !pair.Photos->Running()) {
      std::fprintf(stderr, "bench_black: the show on %s did not go black\n", pair.Name);
      return 1;
    }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (QPair& pair : pairs)
    pair.PhotosBefore = CostNow(*pair.Photos), pair.BlackBefore = CostNow(*pair.Black);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));

  std::printf("the show at %d x %d, the sample photos with a pause of 2 s, over the same %d s:\n",
              ScreenW, ScreenH, seconds);
  auto line = [&](const char* name, const QCost& before, const QCost& after) {
    const double program = after.Program - before.Program, server = after.Server - before.Server;
    const long wakeUps = after.WakeUps - before.WakeUps;
    std::printf("  %-22s program %6.2f s (%5.2f%%), display server %6.2f s (%5.2f%%), "
                "%6ld wake-ups (%.2f a second)\n",
                name, program, 100 * program / seconds, server, 100 * server / seconds, wakeUps,
                double(wakeUps) / seconds);
  };
  bool stayed = true;
  for (QPair& pair : pairs) {
    const QCost photosAfter = CostNow(*pair.Photos), blackAfter = CostNow(*pair.Black);
    std::printf("%s (the black screen came %.1f s after the start):\n", pair.Name, pair.BlackAt);
    line("photos", pair.PhotosBefore, photosAfter);
    line("black after 1 minute", pair.BlackBefore, blackAfter);
    if (!pair.Black->ScreenIsBlack() || !pair.Black->Running()) {
      std::fprintf(stderr, "bench_black: the black show on %s did not stay black\n", pair.Name);
      stayed = false;
    }
  }
  return stayed ? 0 : 1;
}

} // namespace
} // namespace lumivale

int main() {
  const char* seconds = std::getenv("LUMIVALE_BLACK_SECONDS");
  const int s = seconds ? std::atoi(seconds) : 30;
  return lumivale::Run(s > 0 ? s : 30);
}
