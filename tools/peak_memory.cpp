// Measures the peak memory of a show: runs the slideshow on the headless
// backend with a screen of the given size over a photo folder for a number
// of slides, and prints the process's peak resident size (getrusage) before
// and after the show, with the headless screen's own buffers named apart.
// Kept sets how many megabytes of released large blocks are kept for reuse
// (the default when not given; 0 keeps none).
//
//   peak_memory <photo folder> [slides = 4] [width = 3840] [height = 2160] [kept]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "foundation/memory.h"
#include "platform/desktop/headless/headless.h"
#include "platform/large_blocks.h"
#include "platform/window.h"
#include "slideshow/photosaver.h"

namespace {

long PeakKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Stops the show after the wanted number of slides, looking in at each
// virtual sleep.
class CountingHost : public lumivale::QHeadlessHost {
public:
  using QHeadlessHost::QHeadlessHost;
  std::function<void()> OnSleep;
  void Sleep(uint32_t ms) override {
    QHeadlessHost::Sleep(ms);
    if (OnSleep) OnSleep();
  }
};

} // namespace

int main(int argc, char** argv) {
  using namespace lumivale;
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_memory <photo folder> [slides] [width] [height] [kept]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int slides = argc > 2 ? std::atoi(argv[2]) : 4;
  const int width = argc > 3 ? std::atoi(argv[3]) : 3840;
  const int height = argc > 4 ? std::atoi(argv[4]) : 2160;
  if (argc > 5) LargeBlockSetCacheLimit(size_t(std::atol(argv[5])) << 20);

  const long atStart = PeakKB();
  CountingHost host(width, height);
  QUseHost use(host);
  host.RegisterWindowClass("TfrmMain", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return DefWindowProc(w, m, wp, lp);
  });
  QWindowId form = host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0);
  host.SetFullScreen(form);
  const long withScreen = PeakKB();

  long peak = 0;
  {
    QPhotoSaver saver(form);
    saver.SetPhotoFolder(folder);
    saver.ImageDelay = 1;
    saver.CaptureDesktop();
    host.OnSleep = [&] {
      if (saver.SlideCount >= slides) saver.StopShow();
    };
    const auto t0 = std::chrono::steady_clock::now();
    saver.OnShow(saver);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak = PeakKB();
    std::printf("screen %dx%d, %d slides over %s in %.1f s (%zu photos)\n", width, height,
                saver.SlideCount, folder.c_str(), secs, saver.PhotoList.size());
    std::printf("tracked blocks at the end of the show: %d; released blocks kept for reuse: "
                "%zu MB\n",
                MemBlockCount(), LargeBlockCachedBytes() >> 20);
  }
  std::printf("peak resident: %ld KB at start, %ld KB with the headless screen and window "
              "buffers, %ld KB after the show\n",
              atStart, withScreen, peak);
  std::printf("the show itself: about %ld MB above the headless buffers\n",
              (peak - withScreen) / 1024);
  return 0;
}
