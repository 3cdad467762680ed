/*
 * Runs programs as child processes, times how fast they end, and compares sampled screen pixels
 * with the colours expected there. A QProgramData has to exist before the program starts, as its
 * constructor writes the settings file and points the environment at its folder. The pid from a
 * start then goes to one of the waiting functions, which reaps the child, so it must not be waited
 * for again. The pixel checks read the screen through a callback and share Near as their measure
 * of a match.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "bench/photo_like.h"
#include "platform/profile.h"

extern char** environ;

namespace lumivale::testing {

// Waits without a limit. Pids of 0 and below are turned away first, because waitpid would take
// them to mean a group of children or any child.
int WaitProgram(int pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int WaitExit(int pid, int32_t timeoutMs) {
  // Polls every 50 ms and counts the sleeps rather than the clock: a limit of 120 looks at 0, 50
  // and 100 ms. A limit of 0 skips the loop and kills at once.
  for (int32_t waited = 0; waited < timeoutMs; waited += 50) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

double MsUntilExit(int pid, int32_t timeoutMs, const std::function<void()>& stop, int& code) {
  // A pidfd becomes readable the moment the process ends, which times it more finely than
  // WaitExit's steps of 50 ms. It is opened before the stop, while the unreaped child still holds
  // its pid.
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  const auto start = std::chrono::steady_clock::now();
  stop();
  pollfd p{pidfd, POLLIN, 0};
  const bool ended = pidfd >= 0 && poll(&p, 1, timeoutMs) == 1;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (pidfd >= 0) close(pidfd);
  // poll does not reap. An ended program is collected by WaitExit's first look; one still running
  // is killed through the limit of 0, and code becomes -2.
  code = ended ? WaitExit(pid, timeoutMs) : WaitExit(pid, 0);
  return ended ? ms : double(timeoutMs);
}

double Percentile(std::vector<double> values, int percent) {
  std::sort(values.begin(), values.end());
  // The rank is rounded up, then made an index: 95 percent of 20 values is rank 19, index 18.
  // Values must not be empty and percent must be at least 1.
  return values[(values.size() * size_t(percent) + 99) / 100 - 1];
}

void RunStopTrials(const std::vector<QStopKind>& kinds, int count, int lastMs, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, lastMs);
  std::vector<double> all;
  std::map<std::string, std::vector<double>> byKind;
  for (int n = 0; n < count; ++n) {
    const QStopKind& kind = kinds[size_t(n) % kinds.size()];
    // Drawn once a trial and used again for the second try, so a retry does not shift the moments
    // of later trials.
    const int at = moment(random);
    SCOPED_TRACE(kind.Name + " at " + std::to_string(at) + " ms");
    const double ms = kind.Trial(at);
    if (std::getenv("LUMIVALE_E2E_DEBUG"))
      std::printf("%s at %d ms: %.0f ms\n", kind.Name.c_str(), at, ms);
    all.push_back(ms);
    byKind[kind.Name].push_back(ms);
    if (ms > StopBoundMs) {
      const double again = kind.Trial(at);
      std::printf("%s at %d ms took %.0f ms; tried again: %.0f ms\n", kind.Name.c_str(), at, ms,
                  again);
      EXPECT_LE(again, StopBoundMs);
    }
  }
  std::printf("stop to exit over %zu stops: 95th percentile %.0f ms, maximum %.0f ms\n", all.size(),
              Percentile(all, 95), Percentile(all, 100));
  for (const auto& [name, times] : byKind)
    std::printf("  %s (%zu): 95th percentile %.0f ms, maximum %.0f ms\n", name.c_str(),
                times.size(), Percentile(times, 95), Percentile(times, 100));
}

QProgramData::QProgramData() {
  for (const char* folder : {"photos", "transitions"}) mkdir(FScratch.Path(folder).c_str(), 0755);
  std::ofstream(FScratch.Path("system.ini"))
      << "[Software\\Lumivale]\nBaseFolder=" << Root() << "\n";
  FEnvironment.Set("LUMIVALE_SYSTEM_SETTINGS", FScratch.Path("system.ini"));
  FEnvironment.Set("XDG_RUNTIME_DIR", Root());
  // So is the round the shows remember: none left by the user's own.
  FEnvironment.Set("XDG_STATE_HOME", FScratch.Path("state"));
}

bool QProgramData::Photo(const std::string& name, const std::string& colour,
                         const std::string& size) {
  return WaitProgram(StartProgram({"/usr/bin/convert", "-size", size, "xc:" + colour,
                                   FScratch.Path("photos/" + name)})) == 0;
}

void QProgramData::LargePhotos(int count) {
  QJpegPicture photo;
  photo.Width = 6000;
  photo.Height = 4000;
  photo.Quality = 90;
  photo.Pixels = PhotoLikeRgb(6000, 4000, 7);
  const std::vector<uint8_t> bytes = EncodeJpeg(photo);
  photo.Pixels = {};
  for (int i = 0; i < count; ++i)
    WriteFile(FScratch.Path(std::string("photos/") + char('a' + i) + ".jpg"), bytes);
}

void QProgramData::Delay(int seconds) {
  std::ofstream(FScratch.Path("config.ini")) << "[Main]\nImageDelay=" << seconds << "\n";
}

std::string QProgramData::SavedDelay() const {
  return ProfileReadString("Main", "ImageDelay", "(none)", FScratch.Path("config.ini"));
}

int QProgramData::Start(const std::string& program, const std::string& args) {
  std::vector<std::string> argv{program};
  std::istringstream words(args);
  // Splits at white space and knows no quotes, so an argument cannot contain a space.
  for (std::string w; words >> w;) argv.push_back(w);
  return StartProgram(argv);
}

bool Near(uint32_t rgb, uint32_t target, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((rgb >> shift) & 0xFF) - int((target >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

std::vector<QPoint> MonitorGrid(const QRect& monitor) {
  std::vector<QPoint> points;
  const int32_t w = RectWidth(monitor), h = RectHeight(monitor);
  // The points are the centres of the grid's cells: on a monitor 1920 wide they run from 60 to
  // 1860 in steps of 120.
  for (int gy = 0; gy < 9; ++gy)
    for (int gx = 0; gx < 16; ++gx)
      points.push_back({monitor.Left + (2 * gx + 1) * w / 32, monitor.Top + (2 * gy + 1) * h / 18});
  for (int gx = 0; gx < 16; ++gx)
    for (int y : {monitor.Top + 8, monitor.Bottom - 8})
      points.push_back({monitor.Left + (2 * gx + 1) * w / 32, y});
  return points;
}

int Misfits(const std::function<uint32_t(int32_t x, int32_t y)>& pixel, const QRect& monitor,
            const QRect& photo, uint32_t colour, bool exact) {
  int misfits = 0;
  for (const QPoint& p : MonitorGrid(monitor)) {
    const uint32_t rgb = pixel(p.X, p.Y);
    const bool inside =
        p.X >= photo.Left && p.X < photo.Right && p.Y >= photo.Top && p.Y < photo.Bottom;
    // Right and Bottom of the photo already count as outside. There a pixel may differ from black
    // by 16 a channel, or not at all when exact is set.
    if (inside ? Near(rgb, colour) : exact ? rgb == 0 : Near(rgb, 0, 16)) continue;
    ++misfits;
    if (std::getenv("LUMIVALE_E2E_DEBUG")) std::fprintf(stderr, "(%d, %d): %06x\n", p.X, p.Y, rgb);
  }
  return misfits;
}

uint32_t CoveringColour(const std::function<bool(int32_t x, int32_t y, uint32_t& rgb)>& pixel,
                        int32_t width, int32_t height, const std::vector<uint32_t>& colours) {
  uint32_t covering = 0;
  for (int gy = 0; gy < 6; ++gy)
    for (int gx = 0; gx < 8; ++gx) {
      uint32_t rgb = 0;
      // The fixed offsets keep the points off the cells' corners. The last ones lie on the screen
      // only when it is wider than 296 and higher than 174 pixels.
      if (!pixel(gx * width / 8 + 37, gy * height / 6 + 29, rgb)) return 0;
      auto near = std::find_if(colours.begin(), colours.end(),
                               [&](uint32_t colour) { return Near(rgb, colour); });
      // Each point takes the first colour it is near, and a second colour ends the search. As 0
      // also means no answer, black cannot be reported as covering.
      if (near == colours.end() || (covering != 0 && *near != covering)) return 0;
      covering = *near;
    }
  return covering;
}

} // namespace lumivale::testing
