// A photograph-like test picture for the benchmarks of picture input: a
// plasma of smooth colour fields of several sizes under a fine grain of its
// own in every channel. Coded as a JPEG of quality 90 it takes about two
// bits per pixel, as real photos do; a test card of flat colour or plain
// gradients compresses far better and makes decoding, and everything that
// follows it, look cheaper than it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Width x Height pixels as red, green, blue bytes; the same picture for the
// same arguments.
inline std::vector<uint8_t> PhotoLikeRgb(uint32_t width, uint32_t height, uint32_t seed = 1) {
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8; // 24 bits
  };
  // Octaves of value noise: a lattice of random levels every Cell pixels,
  // blended smoothly in between; large cells give the broad fields, small
  // ones the texture.
  struct Octave {
    uint32_t Cell;
    float Amplitude;
  };
  const Octave octaves[] = {{700, 80}, {190, 40}, {48, 20}, {12, 9}};
  std::vector<float> sum(size_t(width) * 3);
  std::vector<float> lattice, row;
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  std::vector<std::vector<float>> lattices;
  for (const Octave& o : octaves) {
    const uint32_t gw = width / o.Cell + 2, gh = height / o.Cell + 2;
    std::vector<float> l(size_t(gw) * gh * 3);
    for (float& v : l) v = (float(next()) / float(1u << 23) - 1.0f) * o.Amplitude;
    lattices.push_back(std::move(l));
  }
  auto smooth = [](float t) { return t * t * (3 - 2 * t); };
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (size_t k = 0; k < std::size(octaves); ++k) {
      const uint32_t cell = octaves[k].Cell, gw = width / cell + 2;
      const std::vector<float>& l = lattices[k];
      // The lattice blended vertically for this row, then horizontally.
      const uint32_t gy = y / cell;
      const float fy = smooth(float(y % cell) / float(cell));
      row.resize(size_t(gw) * 3);
      for (size_t i = 0; i < row.size(); ++i) {
        const float a = l[size_t(gy) * gw * 3 + i], b = l[size_t(gy + 1) * gw * 3 + i];
        row[i] = a + (b - a) * fy;
      }
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t gx = x / cell;
        const float fx = smooth(float(x % cell) / float(cell));
        for (int c = 0; c < 3; ++c) {
          const float a = row[size_t(gx) * 3 + c], b = row[size_t(gx + 1) * 3 + c];
          sum[size_t(x) * 3 + c] += a + (b - a) * fx;
        }
      }
    }
    uint8_t* out = &rgb[size_t(y) * width * 3];
    for (size_t i = 0; i < sum.size(); ++i) {
      const int grain = int(next() % 21) - 10;
      out[i] = uint8_t(std::clamp(int(128 + sum[i]) + grain, 0, 255));
    }
  }
  return rgb;
}
