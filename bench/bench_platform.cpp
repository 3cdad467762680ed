// Drawing a full-screen picture on the headless backend: the cost that every
// transition frame of the show pays in the end-to-end tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/bitmap.h"
#include "platform/desktop/headless/headless.h"
#include "platform/draw.h"

namespace lumivale {
namespace {

// Times one full 1024 x 768 draw per iteration. Host, window, header and pixels are set up before
// the loop, so only the draw call is measured. The wrappers below choose depth and call; the
// capture benchmark goes the other way, from the desktop into a bitmap.
void DrawFullScreen(benchmark::State& state, int bits, bool stretch) {
  QHeadlessHost host;
  QUseHost use(host);
  host.RegisterWindowClass("W", nullptr);
  QWindowId w = host.CreateWindow("W", "", WS_VISIBLE, Bounds(0, 0, 1024, 768), 0);
  QDibHeader h;
  h.biSize = 40;
  h.biWidth = 1024;
  // A negative height marks the rows as top-down: the buffer starts with the top row.
  h.biHeight = -768;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(bits);
  std::vector<uint8_t> pixels(size_t(DibStride(1024, bits)) * 768);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  QDC dc = GetDC(w);
  for (auto _ : state) {
    // Source and target sizes are equal, so the stretch call is timed without any scaling.
    int32_t n = stretch ? StretchDIBits(dc, 0, 0, 1024, 768, 0, 0, 1024, 768, pixels.data(), &h,
                                        DIB_RGB_COLORS, SRCCOPY)
                        : SetDIBitsToDevice(dc, 0, 0, 1024, 768, 0, 0, 0, 768, pixels.data(), &h,
                                            DIB_RGB_COLORS);
    benchmark::DoNotOptimize(n);
  }
  ReleaseDC(w, dc);
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}

void BM_DrawFullScreen24(benchmark::State& state) {
  DrawFullScreen(state, 24, false);
}
void BM_DrawFullScreen32(benchmark::State& state) {
  DrawFullScreen(state, 32, false);
}
void BM_StretchFullScreen24(benchmark::State& state) {
  DrawFullScreen(state, 24, true);
}
BENCHMARK(BM_DrawFullScreen24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFullScreen32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchFullScreen24)->Unit(benchmark::kMillisecond);

void BM_CaptureScreen(benchmark::State& state) {
  QHeadlessHost host;
  QUseHost use(host);
  QBitmap b;
  b.SetSize(1024, 768);
  for (auto _ : state) {
    // The context is fetched and released inside the loop, so each capture includes that cost.
    QDC desk = GetDC(host.GetDesktopWindow());
    BitBlt(b.Canvas(), 0, 0, 1024, 768, desk, 0, 0, SRCCOPY);
    ReleaseDC(host.GetDesktopWindow(), desk);
  }
}
BENCHMARK(BM_CaptureScreen)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivale
