// The raster library's picture-sized passes: fitting a camera picture to the
// screen, grey masks, 256-colour reduction, mirroring and pasting.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "raster/composite.h"
#include "raster/convert.h"
#include "raster/huemirror.h"
#include "raster/quantize.h"
#include "raster/resample.h"

namespace {

using namespace lumivale;

double Lattice(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double(h ^ (h >> 16)) / 4294967295.0;
}

double Noise(double x, double y, uint32_t seed) {
  const int32_t xi = int32_t(std::floor(x)), yi = int32_t(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Lattice(xi, yi, seed), b = Lattice(xi + 1, yi, seed);
  const double c = Lattice(xi, yi + 1, seed), d = Lattice(xi + 1, yi + 1, seed);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// A photo-like 24-bit picture: a sky gradient over textured hills, with
// sensor grain of GrainBits bits, so that it uses many thousands of colour cells.
void Photo(QRaster& r, int32_t w, int32_t h, int32_t grainBits = 3) {
  RasterAlloc(r, w, h, 24);
  uint32_t grain = 7;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      const double ridge = 0.45 + 0.15 * Noise(u * 4, 0.5, 3) + 0.05 * Noise(u * 16, 1.5, 4);
      double red, green, blue;
      if (v < ridge) {
        red = 90 + 120 * v;
        green = 140 + 90 * v;
        blue = 230 - 40 * v + 20 * Noise(u * 6, v * 6, 5);
      } else {
        const double t = Noise(u * 24, v * 24, 6) * 0.6 + Noise(u * 96, v * 96, 7) * 0.4;
        red = 40 + 120 * t + 60 * (v - ridge);
        green = 70 + 110 * t;
        blue = 30 + 60 * t * (1 - v);
      }
      grain = grain * 1103515245u + 12345u;
      const double g =
          double((grain >> 16) & ((1u << grainBits) - 1)) - ((1u << grainBits) - 1) / 2.0;
      uint8_t* p = r.Pixels + (int64_t(y) * w + x) * 3;
      p[0] = uint8_t(std::fmin(255, std::fmax(0, blue + g)));
      p[1] = uint8_t(std::fmin(255, std::fmax(0, green + g)));
      p[2] = uint8_t(std::fmin(255, std::fmax(0, red + g)));
    }
}

void BM_RasterResize(benchmark::State& state) {
  QScratchRaster src, dst;
  Photo(src.raster, int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    RasterResize(src.raster, dst.raster, int32_t(state.range(2)), int32_t(state.range(3)));
    benchmark::DoNotOptimize(dst.raster.Pixels);
  }
}
BENCHMARK(BM_RasterResize)
    ->Args({6000, 4000, 1920, 1080})
    ->Args({6000, 4000, 3840, 2160})
    ->Args({1280, 720, 1920, 1080})
    ->Args({1280, 720, 3840, 2160})
    ->Unit(benchmark::kMillisecond);

void BM_RasterConvertGrey(benchmark::State& state) {
  QScratchRaster src, dst;
  Photo(src.raster, int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    RasterConvert(src.raster, dst.raster, 8, cmGrey);
    benchmark::DoNotOptimize(dst.raster.Pixels);
  }
}
BENCHMARK(BM_RasterConvertGrey)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// Mode 2 changes its source, so each round starts from a fresh copy (not
// timed). The first round's result is compared with the source: the PSNR of
// the reduced picture, over all three channels.
void BM_PaletteOptimize(benchmark::State& state) {
  QScratchRaster photo, src, dst;
  Photo(photo.raster, int32_t(state.range(1)), int32_t(state.range(2)), int32_t(state.range(3)));
  const int32_t mode = int32_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    RasterCopy(photo.raster, src.raster);
    state.ResumeTiming();
    PaletteOptimize(src.raster, dst.raster, mode);
    benchmark::DoNotOptimize(dst.raster.Pixels);
  }
  double sum = 0;
  const int64_t n = int64_t(photo.raster.Width) * photo.raster.Height;
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* p = photo.raster.Pixels + 3 * i;
    const uint8_t* e = dst.raster.Palette + 3 * dst.raster.Pixels[i];
    for (int k = 0; k < 3; ++k) sum += double(p[k] - e[k]) * (p[k] - e[k]);
  }
  const double mse = sum / double(3 * n);
  state.counters["PSNR_dB"] = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}
BENCHMARK(BM_PaletteOptimize)
    ->Args({0, 1920, 1080, 3})
    ->Args({1, 1920, 1080, 3})
    ->Args({2, 1920, 1080, 3})
    // Heavy grain: a picture that touches a large part of the colour cube,
    // the worst case of the box split.
    ->Args({0, 1920, 1080, 7})
    ->Unit(benchmark::kMillisecond);

void BM_RasterMirror(benchmark::State& state) {
  QScratchRaster src;
  Photo(src.raster, int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    RasterMirror(src.raster, src.raster);
    benchmark::DoNotOptimize(src.raster.Pixels);
  }
}
BENCHMARK(BM_RasterMirror)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// A fitted 4:3 picture centred on a screen-sized background.
void BM_RasterPaste(benchmark::State& state) {
  QScratchRaster src, dst;
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  Photo(src.raster, h * 4 / 3, h);
  Photo(dst.raster, w, h);
  for (auto _ : state) {
    RasterPaste(src.raster, dst.raster, (w - src.raster.Width) / 2, 0);
    benchmark::DoNotOptimize(dst.raster.Pixels);
  }
}
BENCHMARK(BM_RasterPaste)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

} // namespace
