// A large photo made ready for the screen, side by side with libjpeg's own
// decode of the same file: the reference decode, LoadPicture, and
// PrepareNextPicture (load, conversion and fit) for a 1920 x 1080 and a
// 3840 x 2160 screen, each with the page faults it takes per picture once
// the first picture is done; and at 1920 x 1080 with each fill around the
// photo (noise, the blurred copy) and with the caption of when and where.
// A summary after the table sets the figures against each other.
//
//   build-rel/bench/bench_prepare --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input/picture.h"
#include "photo_like.h"
#include "platform/desktop/headless/headless.h"
#include "slideshow/photosaver.h"
#include "support/fixtures.h"

namespace {

using namespace lumivale;

constexpr uint32_t PhotoWidth = 6000, PhotoHeight = 4000;

// The photo, written once into a folder of its own: photos/photo.jpg.
struct QPhotoFolder {
  testing::QScratchDir dir;
  std::string photos = dir.Path("photos");
  std::string file = photos + "/photo.jpg";
  QPhotoFolder() {
    ::mkdir(photos.c_str(), 0755);
    testing::QJpegPicture jpeg;
    jpeg.Width = PhotoWidth;
    jpeg.Height = PhotoHeight;
    jpeg.Quality = 90;
    jpeg.Pixels = PhotoLikeRgb(PhotoWidth, PhotoHeight);
    const std::vector<uint8_t> bytes = testing::EncodeJpeg(jpeg);
    testing::WriteFile(file, bytes);
    std::printf("photo: %ux%u JPEG of quality 90, %zu bytes, %.2f bits per pixel\n", PhotoWidth,
                PhotoHeight, bytes.size(), double(bytes.size()) * 8 / (PhotoWidth * PhotoHeight));
  }
};

// Removed again when the program ends.
const QPhotoFolder& Photo() {
  static const QPhotoFolder folder;
  return folder;
}

int64_t MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Runs Work once untimed, so that the figures are those of a picture after
// the first, then once per iteration, counting page faults per picture.
template <class F> void Measure(benchmark::State& state, F&& work) {
  work();
  const int64_t before = MinorFaults();
  for (auto _ : state) work();
  state.counters["faults"] =
      benchmark::Counter(double(MinorFaults() - before), benchmark::Counter::kAvgIterations);
}

// What a picture viewer's decode costs: libjpeg reading the file through
// its own stdio source into one buffer used again for every picture, with
// the decoder settings of LoadPicture (accurate DCT, smooth upsampling,
// blue-green-red rows).
void BM_DecodeWithLibjpeg(benchmark::State& state) {
  const std::string& path = Photo().file;
  std::vector<uint8_t> buffer;
  Measure(state, [&] {
    FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&d);
    const size_t line = size_t(d.output_width) * d.output_components;
    buffer.resize(line * d.output_height);
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[16];
      const uint32_t first = d.output_scanline;
      const uint32_t n = std::min<uint32_t>(16, d.output_height - first);
      for (uint32_t i = 0; i < n; ++i) rows[i] = &buffer[(first + i) * line];
      jpeg_read_scanlines(&d, rows, n);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    benchmark::DoNotOptimize(buffer.data());
  });
}

// Each picture into a raster of its own, released after it: the memory of
// one picture is not that of the next unless tracked memory makes it so.
void BM_LoadPicture(benchmark::State& state) {
  const std::string& path = Photo().file;
  Measure(state, [&] {
    QScratchRaster r;
    if (!LoadPicture(path, r.raster)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(r.raster.Pixels);
  });
}

// The whole preparation for a headless screen of the benchmark's size, as
// the show runs it between two transitions.
void BM_PrepareNextPicture(benchmark::State& state) {
  QHeadlessHost host(int32_t(state.range(0)), int32_t(state.range(1)));
  QUseHost use(host);
  QPhotoSaver saver(0);
  saver.SetPhotoFolder(Photo().photos);
  saver.BuildCatalogue(saver.PhotoFolder, saver.PhotoList, saver.PhotoPicker);
  Measure(state, [&] {
    saver.PrepareNextPicture();
    benchmark::DoNotOptimize(saver.NextPicture.Pixels);
  });
  if (saver.NextPicture.Width != state.range(0)) state.SkipWithError("not fitted to the screen");
}

// The preparation at 1920 x 1080 with the picture options: 0 the noise
// fill, 1 the blurred fill, 2 the noise fill and the date caption. The
// photo is 3:2, so every fill has bands to fill.
void BM_PrepareWithOptions(benchmark::State& state) {
  QHeadlessHost host(1920, 1080);
  QUseHost use(host);
  QPhotoSaver saver(0);
  saver.SetPhotoFolder(Photo().photos);
  saver.BuildCatalogue(saver.PhotoFolder, saver.PhotoList, saver.PhotoPicker);
  saver.Fit.Background = state.range(0) == 1 ? bgBlur : bgNoise;
  saver.DateCaption = state.range(0) == 2;
  Measure(state, [&] {
    saver.PrepareNextPicture();
    benchmark::DoNotOptimize(saver.NextPicture.Pixels);
  });
}

BENCHMARK(BM_DecodeWithLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareNextPicture)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PrepareWithOptions)
    ->ArgName("options")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The console table, and the times per picture kept for the summary.
class QSummary : public benchmark::ConsoleReporter {
public:
  struct QTimes {
    double Real, Cpu;
  };
  std::map<std::string, QTimes> Ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        Ms[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/") +
           run.run_name.args] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    ConsoleReporter::ReportRuns(runs);
  }
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Photo();
  QSummary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  // The targets hold for the time a user waits; the processor time beside
  // it tells how much of that other programs took on a busy machine.
  auto ratio = [&](const char* what, const std::string& a, const std::string& b, double target) {
    if (!summary.Ms.count(a) || !summary.Ms.count(b)) return;
    const QSummary::QTimes x = summary.Ms.at(a), y = summary.Ms.at(b);
    const double real = x.Real / y.Real, cpu = x.Cpu / y.Cpu;
    std::printf("%-46s %5.2fx real, %5.2fx CPU (target <= %.2fx)%s\n", what, real, cpu, target,
                real <= target ? "" : "  MISSED");
  };
  ratio("LoadPicture / libjpeg's decode", "BM_LoadPicture", "BM_DecodeWithLibjpeg", 1.1);
  ratio("PrepareNextPicture to 1920x1080 / LoadPicture", "BM_PrepareNextPicture/1920/1080",
        "BM_LoadPicture", 1.4);
  // What an option adds to the preparation, against the noise fill of the
  // same run.
  auto added = [&](const char* what, const std::string& a, const std::string& b, double target) {
    if (!summary.Ms.count(a) || !summary.Ms.count(b)) return;
    const QSummary::QTimes x = summary.Ms.at(a), y = summary.Ms.at(b);
    const double real = x.Real - y.Real, cpu = x.Cpu - y.Cpu;
    std::printf("%-46s %5.1f ms real, %5.1f ms CPU", what, real, cpu);
    if (target > 0) std::printf(" (target <= %.0f ms)%s", target, real <= target ? "" : "  MISSED");
    std::printf("\n");
  };
  added("blurred fill - noise fill at 1920x1080", "BM_PrepareWithOptions/options:1",
        "BM_PrepareWithOptions/options:0", 30);
  added("date caption at 1920x1080", "BM_PrepareWithOptions/options:2",
        "BM_PrepareWithOptions/options:0", 0);
  return 0;
}
