// A 256-colour display: the backend says so, hands out its palette and still
// draws the nearest colours. A second server of depth 8 serves it.
#include <vector>

#include "platform/draw.h"
#include "x11/x11_fixture.h"

namespace lumivale::testing {
namespace {

TEST(X11Palette, OnlyAn8BitPseudoColourDisplayWorksThroughAPalette) {
  EXPECT_FALSE(TestHost().IsPaletteDisplay());
  QPaletteEntry entries[256];
  EXPECT_EQ(TestHost().SystemPalette(entries), 0u);

  int pid = -1;
  std::string display = StartXvfb("320x240x8", pid);
  ASSERT_FALSE(display.empty());
  {
    QX11Host host; // a second connection; the dialogs stay with the first
    ASSERT_TRUE(host.Open(display.c_str()));
    EXPECT_TRUE(host.IsPaletteDisplay());
    EXPECT_EQ(host.SystemPalette(entries), 256u);
    QLogPalette palette;
    palette.palNumEntries = 2;
    palette.palPalEntry[0] = QPaletteEntry{255, 0, 0, 0};
    palette.palPalEntry[1] = QPaletteEntry{0, 0, 255, 0};
    EXPECT_EQ(host.RealizeWindowPalette(0, palette), 2u);

    ASSERT_TRUE(host.RegisterWindowClass("Palette", nullptr));
    QWindowId w = host.CreateWindow("Palette", "palette", WS_VISIBLE, Bounds(10, 10, 8, 4), 0);
    ASSERT_NE(w, 0u);
    // Left half red, right half blue.
    QDibHeader h = Header24(8, 4);
    std::vector<uint8_t> bits(size_t(DibStride(8, 24)) * 4, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        bits[size_t(y) * DibStride(8, 24) + size_t(x) * 3 + (x < 4 ? 2 : 0)] = 255;
    QDibDraw d;
    d.Header = &h;
    d.Bits = bits.data();
    d.Source = d.Dest = Bounds(0, 0, 8, 4);
    ASSERT_EQ(host.DrawToWindow(w, d, nullptr), 4);
    std::vector<uint8_t> seen(8 * 4 * 4);
    QPixelTarget t{seen.data(), 8, 4, 32};
    ASSERT_TRUE(host.ReadWindowPixels(host.GetDesktopWindow(), Bounds(10, 10, 8, 4), t));
    EXPECT_EQ(seen[0], 0); // blue, green, red of the left pixel
    EXPECT_EQ(seen[2], 255);
    EXPECT_EQ(seen[7 * 4 + 0], 255);
    EXPECT_EQ(seen[7 * 4 + 2], 0);
    host.Close();
  }
  StopXvfb(pid);
}

} // namespace
} // namespace lumivale::testing
