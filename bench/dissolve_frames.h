// Photo-like input for the dissolve benchmarks: an old and a new picture of
// busy 24-bit pixels and a mask of smooth grey levels with a little grain,
// as the grey levels of a photo give; and the frames the desktop backends'
// benchmarks draw.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/draw.h"
#include "raster/output.h"
#include "raster/raster.h"
#include "platform/types.h"
#include "slideshow/dissolve.h"

struct QDissolveFrames {
  std::vector<uint8_t> old, fresh, mask, frame;
  QDissolveFrames(int32_t w, int32_t h)
      : old(size_t(w) * h * 3), fresh(old.size()), mask(size_t(w) * h), frame(old.size()) {
    uint32_t s = 1;
    for (size_t i = 0; i < old.size(); ++i) {
      s = s * 1103515245u + 12345u;
      old[i] = uint8_t(s >> 16);
      fresh[i] = uint8_t(s >> 24);
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        s = s * 1103515245u + 12345u;
        double v = 127.5 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013) + ((s >> 16) & 15);
        mask[size_t(y) * w + x] = uint8_t(std::fmax(0, std::fmin(255, v)));
      }
  }
};

// --- frames as the desktop backends are handed them ------------------------

namespace lumivale {

// A top-down 24-bit DIB header of W x H pixels.
inline QDibHeader BenchHeader24(int32_t w, int32_t h) {
  QDibHeader header;
  header.biSize = 40;
  header.biWidth = w;
  header.biHeight = -h;
  header.biPlanes = 1;
  header.biBitCount = 24;
  return header;
}

// A whole frame of noise, which no backend can shortcut.
struct QNoiseFrame {
  QDibHeader Header;
  std::vector<uint8_t> Bits;
  QNoiseFrame(int32_t w, int32_t h) : Header(BenchHeader24(w, h)) {
    Bits.resize(size_t(DibStride(w, 24)) * size_t(h));
    std::mt19937 random(7);
    for (auto& b : Bits) b = uint8_t(random());
  }
  QDibDraw Request() const {
    QDibDraw d;
    d.Header = &Header;
    d.Bits = Bits.data();
    d.Source = d.Dest = Bounds(0, 0, Header.biWidth, -Header.biHeight);
    return d;
  }
};

// The frames of a dissolve between two photo-like pictures, each drawn
// with the change list of its step.
struct QDissolveShow {
  QDissolveFrames Frames;
  QDibHeader Header;
  QDibDraw Draw;
  QDissolveShow(int32_t w, int32_t h) : Frames(w, h), Header(BenchHeader24(w, h)) {
    Draw.Header = &Header;
    Draw.Bits = Frames.frame.data();
    Draw.Source = Draw.Dest = Bounds(0, 0, w, h);
  }
  QDissolve Start() {
    return QDissolve(Frames.old.data(), Frames.fresh.data(), Frames.mask.data(),
                     Frames.frame.data(), int64_t(Frames.mask.size()), 3);
  }
  // One whole transition as the show runs it without its frame delay: every
  // step composed, then handed to Show with its change list (nullptr for
  // the first frame, which is new as a whole).
  template <class F> void Transition(F&& show) {
    QDissolve dissolve = Start();
    for (int32_t level = 254; level >= 0; --level) {
      dissolve.Step(level);
      QDrawChanges changes = DissolveChanges(dissolve);
      show(dissolve.WholeFrame() ? nullptr : &changes);
    }
  }
};

// The same transition drawn as the show draws it: each step composed into
// a raster, then drawn through the raster library with its change list, so
// that a width whose rows are not padded to 4 bytes (1366 x 768, the most
// common laptop panel) can be set beside one whose rows are (1368 x 768).
struct QRasterTransition {
  QDissolveShow Show;
  QRaster Frame; // the show's frame buffer, as a raster over a foreign buffer
  QRasterTransition(int32_t w, int32_t h) : Show(w, h) {
    Frame.Pixels = Show.Frames.frame.data();
    Frame.ForeignBuffer = 1;
    RasterSetFormat(Frame, w, h, 24);
  }
  // Runs the transition on DC, calling AfterDraw after every frame.
  template <class F> void Run(QDC dc, F&& afterDraw) {
    Show.Transition([&](const QDrawChanges* changes) {
      RasterDraw(Frame, dc, 0, 0, changes);
      afterDraw();
    });
  }
};

// The widths a QRasterTransition is run at, side by side, each a
// transition in real time.
inline void WidthTransitionArgs(benchmark::internal::Benchmark* b) {
  b->Arg(1366)->Arg(1368)->ArgName("width")->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Takes a desktop backend's pending messages, as the show's message pump
// does between frames.
template <class H> void TakeMessages(H& host) {
  QMessage m;
  while (host.PeekMessage(m)) {
  }
}

// A transition composed but not drawn: what a transition costs beyond it
// is the drawing. The programs that draw transitions register it beside them.
inline void BM_DissolveCompose(benchmark::State& state) {
  QDissolveShow show(1920, 1080);
  for (auto _ : state)
    show.Transition([&](const QDrawChanges* changes) { benchmark::DoNotOptimize(changes); });
}

} // namespace lumivale
