// PNG loading and caption rendering. The JPEG path, with libjpeg's own
// decode beside it, is measured in bench_prepare.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/picture.h"
#include "input/text.h"
#include "photo_like.h"

namespace {

using namespace lumivale;

// The generated pictures are removed again when the program ends.
struct QTempFiles {
  std::vector<std::string> Paths;
  ~QTempFiles() {
    std::error_code ec;
    for (const std::string& p : Paths) std::filesystem::remove(p, ec);
  }
} TempFiles;

std::string TempPath(const std::string& name) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lumivale-bench-" + name)).string();
  TempFiles.Paths.push_back(path);
  return path;
}

void WritePng(const std::string& path, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> rgb = PhotoLikeRgb(width, height);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("PNG encoding failed");
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

const std::string& PngFile() {
  static const std::string path = [] {
    const std::string p = TempPath("3840x2160.png");
    WritePng(p, 3840, 2160);
    return p;
  }();
  return path;
}

// The raster lives across iterations, as the slideshow's picture does: each
// load re-uses the block of the previous one.
void LoadRepeatedly(benchmark::State& state, const std::string& path) {
  QRaster r;
  RasterInit(r);
  for (auto _ : state) {
    if (!LoadPicture(path, r)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(r.Pixels);
  }
  RasterFree(r);
}

void BM_LoadPicturePng3840x2160(benchmark::State& state) {
  LoadRepeatedly(state, PngFile());
}
BENCHMARK(BM_LoadPicturePng3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slideshow's caption: "Arial" at 48 pixels into an 8-bit mask raster.
void BM_RenderTextCaption48(benchmark::State& state) {
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Height = 48;
  spec.BackIndex = 255;
  spec.TextIndex = 140;
  QRaster r;
  RasterInit(r);
  for (auto _ : state) {
    RenderText(r, "www.lumivale.example", spec);
    benchmark::DoNotOptimize(r.Pixels);
  }
  RasterFree(r);
}
BENCHMARK(BM_RenderTextCaption48)->Unit(benchmark::kMicrosecond);

} // namespace
