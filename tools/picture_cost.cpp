// Measures what one picture file costs on its way to the screen: loads it
// as the slideshow does (LoadPicture), brings it to 24 bits and fits it to
// a screen of the given size, and prints after each step the time it took,
// the process's peak resident size so far (getrusage) and the picture's
// raster. A picture the loader refuses stops after the first step.
//
//   picture_cost <picture file> [width = 3840] [height = 2160]
//
// Exits with 1 when the picture is refused, 2 on a usage error.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/picture.h"
#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/fit.h"
#include "raster/raster.h"

namespace {

long PeakMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Prints one step: its time since Start, the peak so far, the raster.
void Report(const char* step, std::chrono::steady_clock::time_point start,
            const lumivale::QRaster& r) {
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-10s %8.1f ms  peak %6ld MB  raster %dx%d, %d bits, %.1f MB\n", step, ms, PeakMB(),
              r.Width, r.Height, r.BitsPerPixel, double(r.Size) / (1 << 20));
}

} // namespace

int main(int argc, char** argv) {
  using namespace lumivale;
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_cost <picture file> [width] [height]\n");
    return 2;
  }
  const int width = argc > 2 ? std::atoi(argv[2]) : 3840;
  const int height = argc > 3 ? std::atoi(argv[3]) : 2160;
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "picture_cost: the screen needs a positive width and height\n");
    return 2;
  }
  std::printf("%s on a %dx%d screen; peak %ld MB at start\n", argv[1], width, height, PeakMB());
  QRaster r{};
  auto t = std::chrono::steady_clock::now();
  const bool loaded = LoadPicture(argv[1], r);
  Report(loaded ? "loaded" : "refused", t, r);
  if (!loaded) return 1;
  try {
    // The steps of the slideshow's picture preparation after the load.
    t = std::chrono::steady_clock::now();
    if (r.BitsPerPixel != 24 && !RasterHasTransparency(r)) RasterConvert(r, r, 24);
    Report("24 bits", t, r);
    t = std::chrono::steady_clock::now();
    FitToScreen(r, width, height);
    Report("fitted", t, r);
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
  }
  RasterFree(r);
  return 0;
}
