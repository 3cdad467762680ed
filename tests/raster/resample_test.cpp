#include "raster/resample.h"

#include "helpers.h"
#include "raster/convert.h"

namespace lumivale {
namespace {

using test::ExpectFailure;
using test::Img;
using test::V;

// Channel 0 of every pixel of a 24-bit raster, row by row.
std::vector<int> Blue(const QRaster& r) {
  std::vector<int> out;
  for (int i = 0; i < r.Width * r.Height; ++i) out.push_back(r.Pixels[3 * i]);
  return out;
}

// A w x h 24-bit raster whose pixel i has all three bytes = values[i].
void Grey(Img& img, const std::vector<int>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    for (int k = 0; k < 3; ++k) img.r.Pixels[3 * i + k] = uint8_t(values[i]);
}

std::vector<int> ResizeGrey(int w, int h, const std::vector<int>& values, int W, int H) {
  Img src(w, h, 24);
  Grey(src, values);
  Img dst;
  RasterResize(src.r, dst.r, W, H);
  EXPECT_EQ(dst.r.Width, W);
  EXPECT_EQ(dst.r.Height, H);
  EXPECT_EQ(dst.r.BitsPerPixel, 24);
  return Blue(dst.r);
}

TEST(RasterResize, WorkedExamples) {
  EXPECT_EQ(ResizeGrey(4, 1, {10, 20, 30, 41}, 2, 1), std::vector<int>({15, 35}));
  // Six pixels to four: groups (0, 1), (2, 3), (4), (5).
  EXPECT_EQ(ResizeGrey(6, 1, {0, 10, 20, 31, 40, 50}, 4, 1), std::vector<int>({5, 25, 40, 50}));
  // Six rows to four: groups (0, 1), (2), (3, 4), (5).
  EXPECT_EQ(ResizeGrey(1, 6, {0, 10, 20, 31, 40, 50}, 1, 4), std::vector<int>({5, 20, 35, 50}));
  EXPECT_EQ(ResizeGrey(2, 1, {0, 100}, 4, 1), std::vector<int>({0, 50, 100, 100}));
  // One bottom-up doubling pass puts the midpoint below the first row.
  EXPECT_EQ(ResizeGrey(1, 2, {0, 100}, 1, 4), std::vector<int>({0, 0, 50, 100}));
  EXPECT_EQ(ResizeGrey(1, 1, {77}, 1, 3), std::vector<int>({77, 77, 77}));
  EXPECT_EQ(ResizeGrey(1, 1, {77}, 3, 1), std::vector<int>({77, 77, 77}));
}

TEST(RasterResize, SameSizeKeepsThePixels) {
  Img src(7, 5, 24);
  src.pattern(9);
  Img dst;
  RasterResize(src.r, dst.r, 7, 5);
  EXPECT_EQ(dst.bytes(), src.bytes());
}

TEST(RasterResize, DepthsAndResolutions) {
  Img pal(2, 1, 8, {1, 0});
  pal.r.Palette[3] = 1, pal.r.Palette[4] = 2, pal.r.Palette[5] = 3;
  pal.r.ResolutionX = 300;
  Img a;
  RasterResize(pal.r, a.r, 2, 1);
  EXPECT_EQ(a.r.BitsPerPixel, 24);
  EXPECT_EQ(a.bytes(), V({1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(a.r.ResolutionX, 0);

  Img wide(2, 1, 32, {10, 20, 30, 40, 20, 40, 60, 81});
  wide.r.ResolutionY = 72;
  Img b;
  RasterResize(wide.r, b.r, 1, 1);
  EXPECT_EQ(b.r.BitsPerPixel, 32);
  EXPECT_EQ(b.bytes(), V({15, 30, 45, 60}));
  EXPECT_EQ(b.r.ResolutionY, 72);

  for (int bits : {15, 16}) {
    Img packed(3, 2, bits);
    packed.pattern(bits);
    Img c, d;
    RasterResize(packed.r, c.r, 5, 4);
    RasterConvert(packed.r, d.r, 24);
    RasterResize(d.r, d.r, 5, 4);
    EXPECT_EQ(c.bytes(), d.bytes());
    EXPECT_EQ(c.r.BitsPerPixel, 24);
  }
}

TEST(RasterResize, OneRecordGivesTheSamePixelsAsTwo) {
  const int sizes[][4] = {{9, 7, 20, 15}, {20, 15, 9, 7}, {9, 7, 9, 30},
                          {30, 9, 7, 9},  {5, 5, 17, 3},  {13, 11, 1, 1}};
  for (const auto& s : sizes)
    for (int bits : {8, 24, 32}) {
      Img a(s[0], s[1], bits);
      a.pattern(s[2] * 31 + bits);
      Img b;
      RasterResize(a.r, b.r, s[2], s[3]);
      const int32_t blocks = MemBlockCount();
      RasterResize(a.r, a.r, s[2], s[3]);
      EXPECT_EQ(MemBlockCount(), blocks);
      EXPECT_EQ(a.r.Width, s[2]);
      EXPECT_EQ(a.bytes(), b.bytes()) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
    }
}

// The passes along one axis written out plainly on separate lists, for
// comparison with the in-place passes of the operation.
std::vector<int> Groups(const std::vector<int>& a, int n, bool strictly) {
  const long long step = (long long)a.size() * 70000 / n;
  std::vector<int> out;
  long long A = 0, B = 0;
  size_t next = 0;
  for (int k = 0; k < n; ++k) {
    long long sum = a[next++], count = 1;
    A += step;
    B += 70000;
    if (strictly ? A > B : A >= B) do {
        if (next < a.size()) sum += a[next++], ++count;
        B += 70000;
      } while (B < A);
    out.push_back(int(sum / count));
  }
  return out;
}

std::vector<int> Stretch(const std::vector<int>& a, int n, bool forward) {
  // Forward: midpoints after a row with the next one; backward: the mirror
  // image. A midpoint that would crowd out the remaining rows is dropped.
  std::vector<int> src = a;
  if (!forward) std::reverse(src.begin(), src.end());
  const long long m = (long long)src.size(), step = m * 70000 / n;
  std::vector<int> out;
  long long A = 0, B = 0;
  for (long long i = 0; i < m; ++i) {
    out.push_back(src[i]);
    B += 70000;
    A += step;
    if (A < B) {
      A += step;
      if ((long long)out.size() + 1 + (m - 1 - i) <= n)
        out.push_back((src[i] + src[i + 1 < m ? i + 1 : i]) / 2);
    }
  }
  if (!forward) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<int> Vertical(const std::vector<int>& a, int H) {
  const int h = int(a.size());
  if (H < h) return Groups(a, H, true);
  std::vector<int> rows = a;
  int passes = 0;
  for (int f = H / h; f > 1; f /= 2) {
    ++passes;
    std::vector<int> b(rows.size() * 2);
    const size_t m = rows.size();
    for (size_t i = 0; i < m; ++i)
      if (passes & 1) {
        b[2 * i + 1] = rows[i];
        b[2 * i] = (rows[i] + rows[i > 0 ? i - 1 : 0]) / 2;
      } else {
        b[2 * i] = rows[i];
        b[2 * i + 1] = (rows[i] + rows[i + 1 < m ? i + 1 : i]) / 2;
      }
    rows = b;
  }
  if (rows.size() * 70000 / H >= 70000) return rows;
  return Stretch(rows, H, passes & 1);
}

std::vector<int> Horizontal(const std::vector<int>& a, int W) {
  const int w = int(a.size());
  if ((long long)w * 70000 / W > 70000) return Groups(a, W, false);
  std::vector<int> row = a;
  for (int f = W / w; f > 1; f /= 2) {
    std::vector<int> b;
    for (size_t i = 0; i < row.size(); ++i) {
      b.push_back(row[i]);
      b.push_back((row[i] + row[i + 1 < row.size() ? i + 1 : i]) / 2);
    }
    row = b;
  }
  if (row.size() * 70000 / W >= 70000) return row;
  // Horizontally the midpoint goes in before the pixel that lags.
  const long long L = (long long)row.size(), step = L * 70000 / W;
  std::vector<int> out = {row[0]};
  long long P = 0, Q = 0;
  for (long long i = 1; i < L && (long long)out.size() < W; ++i) {
    Q += 70000;
    P += step;
    if (P < Q) {
      P += step;
      if ((long long)out.size() + 1 + (L - i) <= W) out.push_back((row[i - 1] + row[i]) / 2);
    }
    out.push_back(row[i]);
  }
  return out;
}

TEST(RasterResize, EveryRatioMatchesThePassesWrittenOnSeparateLists) {
  for (int from = 1; from <= 24; ++from)
    for (int to = 1; to <= 60; ++to) {
      std::vector<int> values;
      for (int i = 0; i < from; ++i) values.push_back((i * 97 + from * 13) % 256);
      ASSERT_EQ(ResizeGrey(1, from, values, 1, to), Vertical(values, to)) << from << " -> " << to;
      ASSERT_EQ(ResizeGrey(from, 1, values, to, 1), Horizontal(values, to)) << from << " -> " << to;
    }
  // Ratios just above one, where a rounded-down step would otherwise crowd
  // out the last row or column.
  for (int from : {287, 293, 400})
    for (int to : {from + 1, from + 3}) {
      std::vector<int> values;
      for (int i = 0; i < from; ++i) values.push_back(i % 256);
      const std::vector<int> v = ResizeGrey(1, from, values, 1, to);
      EXPECT_EQ(v, Vertical(values, to));
      EXPECT_EQ(v.back(), values.back());
      const std::vector<int> h = ResizeGrey(from, 1, values, to, 1);
      EXPECT_EQ(h, Horizontal(values, to));
      EXPECT_EQ(h.back(), values.back());
    }
}

TEST(RasterResize, RowShrinksKeepTheThreeChannelsApart) {
  // Each channel its own values, in rows shrunk by every ratio from just
  // under one to a twelfth: each channel is the mean of its own bytes.
  uint32_t seed = 7;
  for (int from : {37, 200})
    for (int to = from / 12; to < from; ++to) {
      Img src(from, 2, 24);
      std::vector<int> channel[3];
      for (int x = 0; x < from; ++x)
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1103515245u + 12345u;
          channel[c].push_back(int(seed >> 24));
          src.r.Pixels[3 * x + c] = src.r.Pixels[3 * (from + x) + c] = uint8_t(seed >> 24);
        }
      Img dst;
      RasterResize(src.r, dst.r, to, 2);
      for (int c = 0; c < 3; ++c) {
        const std::vector<int> expected = Horizontal(channel[c], to);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < to; ++x)
            ASSERT_EQ(dst.r.Pixels[3 * (y * to + x) + c], expected[size_t(x)])
                << from << " -> " << to << ", channel " << c << ", pixel " << x;
      }
    }
}

TEST(RasterResize, GroupMeansAreExactForEveryCount) {
  // Sums near 255 * n are where a reciprocal division would first slip.
  for (int n = 2; n <= 40; ++n)
    for (int low : {0, 254, 255}) {
      std::vector<int> values(n, 255);
      values[0] = low;
      long long sum = 0;
      for (int v : values) sum += v;
      EXPECT_EQ(ResizeGrey(1, n, values, 1, 1), std::vector<int>({int(sum / n)})) << n;
      EXPECT_EQ(ResizeGrey(n, 1, values, 1, 1), std::vector<int>({int(sum / n)})) << n;
    }
}

TEST(RasterResize, TallShrinksAverageEveryRow) {
  // More than 255 rows into one: the mean of all of them.
  for (int h : {255, 256, 600, 3000}) {
    std::vector<int> values;
    long long sum = 0;
    for (int i = 0; i < h; ++i) values.push_back(200 + i % 56), sum += 200 + i % 56;
    EXPECT_EQ(ResizeGrey(1, h, values, 1, 1), std::vector<int>({int(sum / h)})) << h;
    EXPECT_EQ(ResizeGrey(h, 1, values, 1, 1), std::vector<int>({int(sum / h)})) << h;
  }
}

TEST(RasterResize, FailuresLeaveNothingBehind) {
  Img src(4, 4, 24);
  for (auto size : {std::pair{0, 3}, std::pair{3, 0}, std::pair{-2, -2}}) {
    // Plain variables: clang 14 cannot capture structured bindings.
    const int w = size.first, h = size.second;
    Img dst;
    ExpectFailure(meInvalidRequest, [&] { RasterResize(src.r, dst.r, w, h); });
    EXPECT_EQ(dst.r.Pixels, nullptr);
    ExpectFailure(meInvalidRequest, [&] { RasterResize(src.r, src.r, w, h); });
    EXPECT_EQ(src.r.Width, 4);
  }
  // An 8-bit source converts into a scratch before the destination fails.
  Img pal(4, 4, 8);
  Img dst;
  ExpectFailure(meInvalidRequest, [&] { RasterResize(pal.r, dst.r, 0, 2); });
  // A record that claims a depth but holds no pixels.
  QRaster empty;
  empty.BitsPerPixel = 24;
  ExpectFailure(ieCannotInitFunction, [&] { RasterResize(empty, dst.r, 2, 2); });
}

} // namespace
} // namespace lumivale
