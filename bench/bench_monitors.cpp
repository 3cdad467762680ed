// The whole show on one 1920 x 1080 monitor and on two, side by side in one
// run: the processor time of a show of three slides (four photo-like
// 4000 x 3000 JPEGs; each slide prepares a photo for every monitor, masks
// them and runs the 255 frames of every dissolve in one loop), and the peak
// memory of the same show, each in a process of its own, against what the
// monitors' own buffers and one decoded photo take. The host is the
// headless one with its drawing replaced by what a desktop backend does
// with a frame: the changed pixels converted into a window buffer of its
// own (no screen copy, no checksum). A summary after the table sets the
// figures against the targets.
//
//   build-rel/bench/bench_monitors
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "photo_like.h"
#include "platform/desktop/headless/headless.h"
#include "platform/large_blocks.h"
#include "platform/window.h"
#include "slideshow/photosaver.h"
#include "support/fixtures.h"

extern char** environ;

namespace {

using namespace lumivale;

constexpr uint32_t PhotoWidth = 4000, PhotoHeight = 3000;
constexpr int32_t MonitorWidth = 1920, MonitorHeight = 1080;
constexpr int32_t Slides = 3;

// The photos, written once into a folder of their own.
struct QPhotoFolder {
  testing::QScratchDir dir;
  std::string photos = dir.Path("photos");
  QPhotoFolder() {
    ::mkdir(photos.c_str(), 0755);
    for (uint32_t i = 0; i < 4; ++i) {
      testing::QJpegPicture jpeg;
      jpeg.Width = PhotoWidth;
      jpeg.Height = PhotoHeight;
      jpeg.Quality = 90;
      jpeg.Pixels = PhotoLikeRgb(PhotoWidth, PhotoHeight, 3 + i);
      testing::WriteFile(photos + "/photo" + std::to_string(i) + ".jpg", testing::EncodeJpeg(jpeg));
    }
  }
};

// The headless host drawing as a desktop backend does: each window's
// pixels in a buffer of its own, only the changed ones converted when a
// change list continues the last draw. Sleeps are virtual; the show stops
// itself after the wanted slides.
class QBenchHost : public QHeadlessHost {
public:
  QBenchHost(int32_t monitors) : QHeadlessHost(MonitorWidth, MonitorHeight) {
    std::vector<QMonitorInfo> list;
    for (int32_t i = 0; i < monitors; ++i) {
      QMonitorInfo m;
      m.Bounds = Bounds(i * MonitorWidth, 0, MonitorWidth, MonitorHeight);
      list.push_back(m);
    }
    SetMonitors(list);
  }
  QPhotoSaver* Saver = nullptr;
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override {
    QSurface& s = FSurfaces[window];
    QRect client;
    GetClientRect(window, client);
    if (s.Pixels.size() != size_t(RectWidth(client)) * size_t(RectHeight(client)) * 4) {
      s.Pixels.assign(size_t(RectWidth(client)) * size_t(RectHeight(client)) * 4, 0);
      s.Last = QLastDraw{};
    }
    QPixelTarget t{s.Pixels.data(), RectWidth(client), RectHeight(client), RectWidth(client) * 4};
    if (ContinuesLastDraw(draw, changes, s.Last))
      DibRenderChanges(draw, *changes, t);
    else if (!DibRender(draw, t))
      return 0;
    s.Last = LastDrawOf(draw);
    return RectHeight(draw.Source);
  }
  void Sleep(uint32_t milliseconds) override {
    QHeadlessHost::Sleep(milliseconds);
    if (Saver && Saver->SlideCount >= Slides) Saver->StopShow();
  }

private:
  struct QSurface {
    std::vector<uint8_t> Pixels;
    QLastDraw Last;
  };
  std::map<QWindowId, QSurface> FSurfaces;
};

// One show of Slides slides on Monitors monitors, each a photo of its own.
void RunShowOn(int32_t monitors, const std::string& photos) {
  QBenchHost host(monitors);
  QUseHost use(host);
  host.RegisterWindowClass("TfrmMain", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return DefWindowProc(w, m, wp, lp);
  });
  const QWindowId form = host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0);
  QPhotoSaver saver(form);
  saver.SetPhotoFolder(photos);
  saver.ImageDelay = 1;
  saver.HueRotationEnabled = false;
  host.Saver = &saver;
  saver.CaptureDesktop();
  saver.OnShow(saver);
  if (saver.SlideCount != Slides)
    std::fprintf(stderr, "the show made %d slides\n", saver.SlideCount);
  host.DestroyWindow(form);
  host.UnregisterWindowClass("TfrmMain");
}

const std::string& Photos() {
  static const QPhotoFolder folder;
  return folder.photos;
}

void BM_WholeShow(benchmark::State& state) {
  const std::string& photos = Photos();
  for (auto _ : state) RunShowOn(int32_t(state.range(0)), photos);
}

BENCHMARK(BM_WholeShow)
    ->ArgName("monitors")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(6);

// The times per show, kept for the summary.
class QSummary : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> CpuMs;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        CpuMs[run.run_name.args] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// A figure of /proc/self/status in kB: VmRSS, the resident size now, or
// VmHWM, its peak (which, unlike getrusage's, can be started afresh).
long StatusKB(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kb = 0;
  const std::string format = std::string(field) + ": %ld kB";
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, format.c_str(), &kb) == 1) break;
  std::fclose(status);
  return kb;
}

// Starts the peak afresh from the resident size now; false when the
// system does not let it.
bool ResetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// In a process of its own: the peak resident size before and after the show.
struct QPeak {
  long BeforeKB = 0, AfterKB = 0;
};

QPeak MeasurePeak(int32_t monitors) {
  QPeak peak;
  int fds[2];
  if (pipe(fds) != 0) return peak;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return peak;
  self[n] = 0;
  std::string count = std::to_string(monitors), folder = Photos();
  std::string flag = "--peak-show";
  char* argv[] = {self, flag.data(), count.data(), folder.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc == 0) {
    FILE* out = fdopen(fds[0], "r");
    if (std::fscanf(out, "%ld %ld", &peak.BeforeKB, &peak.AfterKB) != 2) peak = QPeak{};
    std::fclose(out);
    waitpid(pid, nullptr, 0);
  } else {
    close(fds[0]);
  }
  return peak;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak-show") {
    // The child: with no released block kept for reuse, so that what is
    // resident is what the show holds. A first show brings in the code and
    // the heap of everything a show uses; the peak of the second is the
    // show's own.
    // Blocks of a megabyte and more of the C heap go back to the system
    // when freed, as the first ones do before glibc raises that threshold.
    LargeBlockSetCacheLimit(0);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    RunShowOn(std::atoi(argv[2]), argv[3]);
    if (!ResetPeak()) return 1;
    const long before = StatusKB("VmRSS");
    RunShowOn(std::atoi(argv[2]), argv[3]);
    std::printf("%ld %ld\n", before, StatusKB("VmHWM"));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Photos();
  QSummary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();

  const std::string one = "monitors:1", two = "monitors:2";
  if (summary.CpuMs.count(one) && summary.CpuMs.count(two)) {
    const double ratio = summary.CpuMs[two] / summary.CpuMs[one];
    std::printf("whole-show CPU, two monitors / one: %.0f ms / %.0f ms = %.2fx "
                "(target <= 2.10x)%s\n",
                summary.CpuMs[two], summary.CpuMs[one], ratio, ratio <= 2.1 ? "" : "  MISSED");
  }
  // A monitor's own buffers: the show's current and next picture (3 bytes
  // a pixel each), mask (1), frame (3) and the dissolve's pixel order (4);
  // the host's part of the screen, its window's pixels and the window
  // buffer of the drawing above (4 each).
  const double mb = 1024.0 * 1024.0;
  const double monitorMB =
      double(MonitorWidth) * MonitorHeight * (3 + 3 + 1 + 3 + 4 + 4 + 4 + 4) / mb;
  const double photoMB = double(PhotoWidth) * PhotoHeight * 3 / mb;
  for (int32_t monitors : {1, 2}) {
    const QPeak peak = MeasurePeak(monitors);
    const double showMB = double(peak.AfterKB - peak.BeforeKB) / 1024.0;
    const double budget = monitors * monitorMB + photoMB;
    std::printf("peak memory of the show on %d monitor%s: %.0f MB above the start; the monitors' "
                "own buffers %.0f MB + one decoded photo %.0f MB = %.0f MB%s\n",
                monitors, monitors == 1 ? "" : "s", showMB, monitors * monitorMB, photoMB, budget,
                peak.AfterKB > 0 && showMB <= budget ? "" : "  MISSED");
  }
  return 0;
}
