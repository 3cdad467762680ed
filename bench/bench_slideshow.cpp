// The hottest loop of the program: composing the 255 frames of one
// transition, against copying a whole frame 255 times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "slideshow/dissolve.h"

namespace {

struct Frames {
  std::vector<uint8_t> old, fresh, mask, frame;
  Frames(int32_t w, int32_t h)
      : old(size_t(w) * h * 3), fresh(old.size()), mask(size_t(w) * h), frame(old.size()) {
    uint32_t s = 1;
    for (size_t i = 0; i < old.size(); ++i) {
      s = s * 1103515245u + 12345u;
      old[i] = uint8_t(s >> 16);
      fresh[i] = uint8_t(s >> 24);
    }
    // A photo-like mask: smooth grey levels with a little grain.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        s = s * 1103515245u + 12345u;
        double v = 127.5 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013) + ((s >> 16) & 15);
        mask[size_t(y) * w + x] = uint8_t(std::fmax(0, std::fmin(255, v)));
      }
  }
};

void BM_ComposeTransition(benchmark::State& state) {
  Frames f(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    lumivale::QDissolve d(f.old.data(), f.fresh.data(), f.mask.data(), f.frame.data(),
                          int64_t(f.mask.size()), 3);
    for (int32_t level = 254; level >= 0; --level) d.Step(level);
    benchmark::DoNotOptimize(f.frame.data());
  }
}

void BM_CopyFrame255Times(benchmark::State& state) {
  Frames f(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    for (int i = 0; i < 255; ++i) {
      std::memcpy(f.frame.data(), (i & 1) ? f.old.data() : f.fresh.data(), f.frame.size());
      benchmark::ClobberMemory();
    }
  }
}

void BM_ComposeTransitionPerFrameLoop(benchmark::State& state) {
  Frames f(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    for (int32_t level = 254; level >= 0; --level)
      lumivale::ComposeFrame(f.old.data(), f.fresh.data(), f.mask.data(), f.frame.data(),
                             int64_t(f.mask.size()), 3, level);
    benchmark::DoNotOptimize(f.frame.data());
  }
}

} // namespace

BENCHMARK(BM_ComposeTransition)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFrame255Times)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeTransitionPerFrameLoop)
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
