// Small helpers for the raster tests: rasters built from byte lists, freed
// at the end of the test, and pixel access by position.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "raster/raster.h"

namespace lumivale::test {

// A raster freed when the test ends, with the helpers the raster tests use.
struct Img {
  QScratchRaster owned;
  QRaster& r = owned.raster;
  Img() = default;
  Img(int32_t w, int32_t h, int32_t bits, std::initializer_list<int> bytes = {}) {
    RasterAlloc(r, w, h, bits);
    std::memset(r.Pixels, 0, size_t(r.Size));
    int i = 0;
    for (int b : bytes) r.Pixels[i++] = uint8_t(b);
  }
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;
  operator QRaster&() { return r; }
  std::vector<uint8_t> bytes() const {
    return std::vector<uint8_t>(r.Pixels, r.Pixels + size_t(r.Width) * r.Height * r.BytesPerPixel);
  }
  uint8_t* at(int x, int y) { return r.Pixels + (size_t(y) * r.Width + x) * r.BytesPerPixel; }
  // Fills every byte from a simple deterministic pattern.
  void pattern(uint32_t seed) {
    const size_t n = size_t(r.Width) * r.Height * r.BytesPerPixel;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      r.Pixels[i] = uint8_t(seed >> 16);
    }
  }
};

inline std::vector<uint8_t> V(std::initializer_list<int> b) {
  return std::vector<uint8_t>(b.begin(), b.end());
}

// Runs F, expects an EMon with the text of Code, and checks that the failed
// operation left no tracked block behind.
template <TErrorCode TCode, class F> void ExpectFailure(TCode code, F&& f) {
  const int32_t category = CategoryOf<TCode>;
  const int32_t before = MemBlockCount();
  try {
    f();
    ADD_FAILURE() << "no EMon raised";
  } catch (const EMon& e) {
    EXPECT_EQ(std::string(e.what()), MonErrorText(code));
    EXPECT_EQ(MonLastError.Category, category);
    EXPECT_EQ(MonLastError.Code, code);
  }
  EXPECT_EQ(MemBlockCount(), before);
  EXPECT_EQ(MonDepth(), 0);
}

} // namespace lumivale::test
