// Photo-like input for the dissolve benchmarks: an old and a new picture of
// busy 24-bit pixels and a mask of smooth grey levels with a little grain,
// as the grey levels of a photo give.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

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
