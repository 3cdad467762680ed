// Picture files written byte by byte, without a library: BMP on every host,
// and on Windows, whose build has no libtiff or giflib, TIFF (one
// uncompressed strip) and GIF (codes without compression), the same
// pictures as the Linux build's encoders make; and the pictures and orders
// both hosts' encoders share.
#include <algorithm>
#include <stdexcept>

#include "support/fixtures.h"

namespace lumivale::testing {

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

QRgbaPicture GradientPicture(bool alpha) {
  QRgbaPicture p;
  p.Width = 16;
  p.Height = 8;
  p.Alpha = alpha;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      p.Pixels.insert(p.Pixels.end(), {uint8_t(x * 16), uint8_t(y * 32), uint8_t(255 - x * 8)});
      if (alpha) p.Pixels.push_back(uint8_t(x * 17));
    }
  return p;
}

std::vector<uint32_t> GifRowOrder(uint32_t height, bool interlaced) {
  std::vector<uint32_t> order;
  if (interlaced) {
    const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = start[pass]; y < height; y += step[pass]) order.push_back(y);
  } else {
    for (uint32_t y = 0; y < height; ++y) order.push_back(y);
  }
  return order;
}

std::vector<uint8_t> EncodeBmp(const QRgbaPicture& picture) {
  // 24 bits in rows padded to 4 bytes; with alpha, 32 bits with the masks
  // of a version 5 header (no padding then).
  const uint32_t bytes = picture.Alpha ? 4 : 3;
  const uint32_t row = (picture.Width * bytes + 3) / 4 * 4;
  const uint32_t header = picture.Alpha ? 124 : 40;
  const uint32_t offset = 14 + header;
  std::vector<uint8_t> out = {'B', 'M'};
  PutLe(out, offset + row * picture.Height, 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  PutLe(out, header, 4);
  PutLe(out, picture.Width, 4);
  PutLe(out, picture.Height, 4); // rows from the bottom
  PutLe(out, 1, 2);
  PutLe(out, bytes * 8, 2);
  PutLe(out, picture.Alpha ? 3 : 0, 4); // BI_BITFIELDS : BI_RGB
  PutLe(out, row * picture.Height, 4);
  PutLe(out, 2835, 4); // 72 dpi
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  if (picture.Alpha) {
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutLe(out, mask, 4);
    PutLe(out, 0x73524742, 4); // "sRGB"
    out.resize(offset, 0);     // end points, gamma, intent and profile: none
  }
  for (uint32_t y = picture.Height; y-- > 0;) {
    const uint8_t* p = picture.Pixels.data() + size_t(y) * picture.Width * bytes;
    for (uint32_t x = 0; x < picture.Width; ++x, p += bytes) {
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (picture.Alpha) out.push_back(p[3]);
    }
    out.resize(out.size() + row - picture.Width * bytes, 0);
  }
  return out;
}

#ifdef _WIN32

std::vector<uint8_t> EncodeTiff(const QRgbaPicture& picture, int orientation) {
  const uint16_t channels = picture.Alpha ? 4 : 3;
  const uint32_t stripBytes = picture.Width * picture.Height * channels;
  // Little-endian: the header, the strip right after it, the bits per
  // sample (one value per channel) after the strip, then the directory.
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  const uint32_t bitsAt = 8 + stripBytes;
  const uint32_t ifdAt = bitsAt + 2 * channels + (stripBytes + 2 * channels) % 2;
  PutLe(out, ifdAt, 4);
  out.insert(out.end(), picture.Pixels.begin(), picture.Pixels.end());
  for (int c = 0; c < channels; ++c) PutLe(out, 8, 2);
  out.resize(ifdAt, 0);
  struct QEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  std::vector<QEntry> entries = {
      {256, 4, 1, picture.Width},
      {257, 4, 1, picture.Height},
      {258, 3, channels, bitsAt},
      {259, 3, 1, 1}, // no compression
      {262, 3, 1, 2}, // RGB
      {273, 4, 1, 8}, // the strip's offset
      {277, 3, 1, channels},
      {278, 4, 1, picture.Height},
      {279, 4, 1, stripBytes},
      {284, 3, 1, 1}, // samples of a pixel together
  };
  if (orientation) entries.insert(entries.begin() + 6, QEntry{274, 3, 1, uint32_t(orientation)});
  if (picture.Alpha) entries.push_back({338, 3, 1, 2}); // unassociated alpha
  PutLe(out, uint32_t(entries.size()), 2);
  for (const QEntry& e : entries) {
    PutLe(out, e.Tag, 2);
    PutLe(out, e.Type, 2);
    PutLe(out, e.Count, 4);
    // A short stands in the low half of the value field.
    PutLe(out, e.Value, e.Type == 3 && e.Count == 1 ? 2 : 4);
    if (e.Type == 3 && e.Count == 1) PutLe(out, 0, 2);
  }
  PutLe(out, 0, 4); // no further directory
  return out;
}

namespace {

// The pixels of one frame as GIF codes: 8-bit codes, every one a pixel,
// with a clear code often enough that the code table never grows past 9
// bits; in sub-blocks of at most 255 bytes.
void PutGifCodes(std::vector<uint8_t>& out, const std::vector<uint8_t>& pixels) {
  constexpr uint32_t Clear = 256, End = 257;
  std::vector<uint8_t> data;
  uint32_t bits = 0, held = 0;
  auto put = [&](uint32_t code) {
    bits |= code << held;
    for (held += 9; held >= 8; held -= 8, bits >>= 8) data.push_back(uint8_t(bits));
  };
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % 250 == 0) put(Clear);
    put(pixels[i]);
  }
  put(End);
  if (held) data.push_back(uint8_t(bits));
  out.push_back(8); // the smallest code size
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  out.push_back(0);
}

} // namespace

std::vector<uint8_t> EncodeGif(const QGifPicture& picture) {
  int colours = 2, depth = 1;
  while (colours * 3 < int(picture.Palette.size())) colours *= 2, ++depth;
  if (depth > 8) throw std::runtime_error("GIF palette too large");
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe(out, picture.ScreenWidth ? picture.ScreenWidth : picture.Width, 2);
  PutLe(out, picture.ScreenHeight ? picture.ScreenHeight : picture.Height, 2);
  out.insert(out.end(), {uint8_t(0xF0 | (depth - 1)), 0, 0}); // a global table of 8-bit colours
  std::vector<uint8_t> table(size_t(colours) * 3, 0);
  std::copy(picture.Palette.begin(), picture.Palette.end(), table.begin());
  out.insert(out.end(), table.begin(), table.end());
  auto frame = [&](int transparent, uint8_t shift) {
    if (transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
    out.push_back(0x2C);
    PutLe(out, picture.Left, 2);
    PutLe(out, picture.Top, 2);
    PutLe(out, picture.Width, 2);
    PutLe(out, picture.Height, 2);
    out.push_back(picture.Interlaced ? 0x40 : 0);
    std::vector<uint8_t> pixels;
    for (uint32_t y : GifRowOrder(picture.Height, picture.Interlaced))
      for (uint32_t x = 0; x < picture.Width; ++x)
        pixels.push_back(
            uint8_t((picture.Indices[size_t(y) * picture.Width + x] + shift) % colours));
    PutGifCodes(out, pixels);
  };
  frame(picture.Transparent, 0);
  if (picture.SecondFrame) frame(-1, 1);
  out.push_back(0x3B);
  return out;
}

#endif

} // namespace lumivale::testing
