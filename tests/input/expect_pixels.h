// Checking a loaded picture against the picture its file was made of.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "raster/raster.h"
#include "support/fixtures.h"

namespace lumivale {

// Every pixel of R (blue, green, red[, alpha]) against P (red, green,
// blue[, alpha]) within Tolerance; the size and depth exactly. Under a
// fully transparent pixel any colour will do: encoders may keep any.
inline void ExpectPixels(const QRaster& r, const testing::QRgbaPicture& p, int tolerance) {
  ASSERT_EQ(r.Width, int32_t(p.Width));
  ASSERT_EQ(r.Height, int32_t(p.Height));
  ASSERT_EQ(r.BitsPerPixel, p.Alpha ? 32 : 24);
  const int n = p.Alpha ? 4 : 3;
  int worst = 0;
  for (uint32_t i = 0; i < p.Width * p.Height; ++i) {
    const uint8_t* got = r.Pixels + i * n;
    const uint8_t* want = p.Pixels.data() + i * n;
    const int d[4] = {got[0] - want[2], got[1] - want[1], got[2] - want[0],
                      n == 4 ? got[3] - want[3] : 0};
    for (int c = n == 4 && want[3] == 0 ? 3 : 0; c < n; ++c)
      worst = std::max(worst, std::abs(d[c]));
  }
  EXPECT_LE(worst, tolerance);
}

} // namespace lumivale
