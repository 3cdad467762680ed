// Draws Lumivale's bundled sample data: photo-like landscapes of mixed sizes
// and shapes (JPEG and PNG) and a few grey transition pictures, and on
// request the program's icon, a framed landscape. Everything is drawn here
// from a fixed seed, so every build makes the same files.
//
//   make_samples <output folder> [<icon file>]
//
// writes <output>/photos/*.jpg|png, <output>/transitions/*.png|jpg and the
// icon file (.ico: 16, 24, 32, 48 and 256 pixels).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

namespace {

// Draws pictures pixel by pixel from seeded noise and encodes them as JPEG, PNG and icon files.
// main holds the scenes and the file list; for each file it fills a Picture in memory and hands it
// to a writer. The randomness comes from Hash, a pure function of coordinates and a seed, so no
// state passes from one picture to the next and their order does not matter. Colours are doubles
// on a 0 to 255 scale until Picture::Set turns them into bytes. A file that cannot be written is
// counted, the others are still made, and the exit code is then 1.
struct Rgb {
  double r, g, b;
};

// t is the share of b: 0 gives a, 1 gives b. Clamping it keeps a weight outside that range from
// producing a colour beyond the two ends.
Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Works in unsigned 32-bit arithmetic, where overflow wraps by definition and negative coordinates
// convert predictably, so the result is the same on every platform. The shifts bring high bits
// down into the low ones, which Lattice and the star test rely on.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double Lattice(int32_t x, int32_t y, uint32_t seed) {
  return (Hash(x, y, seed) & 0xFFFF) / 65535.0;
}

// Smooth value noise in 0..1.
double Noise(double x, double y, uint32_t seed) {
  // floor, not a plain cast: -0.3 must fall in cell -1, while a cast would give 0 and a negative
  // fraction.
  int32_t xi = int32_t(std::floor(x)), yi = int32_t(std::floor(y));
  double fx = x - xi, fy = y - yi;
  // Eases the fraction so that the slope is zero at both cell edges, which hides the lattice; 0.25
  // becomes about 0.16.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double a = Lattice(xi, yi, seed), b = Lattice(xi + 1, yi, seed);
  double c = Lattice(xi, yi + 1, seed), d = Lattice(xi + 1, yi + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Adds layers of noise, each about twice as fine and half as strong as the one before. Dividing by
// the summed weights (0.96875 for five layers) brings the result back to 0..1.
double Fbm(double x, double y, uint32_t seed, int octaves = 5) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each layer gets its own seed, so the layers do not repeat one pattern at different sizes.
    sum += amp * Noise(x, y, seed + uint32_t(i) * 101u);
    norm += amp;
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

struct Picture {
  int32_t width, height;
  std::vector<uint8_t> rgb; // top-down rows, red green blue
  // x and y must lie inside the picture, and rgb must already hold width * height * 3 bytes. The
  // clamp comes before the cast because converting a double outside the byte's range is undefined;
  // fractions are cut off, so 127.9 is stored as 127.
  void Set(int32_t x, int32_t y, Rgb c) {
    uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    p[0] = uint8_t(std::clamp(c.r, 0.0, 255.0));
    p[1] = uint8_t(std::clamp(c.g, 0.0, 255.0));
    p[2] = uint8_t(std::clamp(c.b, 0.0, 255.0));
  }
};

// A landscape: sky gradient with a sun, ridges fading into the haze, an
// optional lake that mirrors the sky, and a textured foreground.
struct Scene {
  Rgb skyTop, skyHorizon, sun, haze, ground;
  // The position is a fraction of the width and height, from the top left; sunSize is the radius
  // as a fraction of the longer side.
  double sunX, sunY, sunSize;
  int ridges;
  bool lake;
  bool night;
  uint32_t seed;
};

Picture DrawScene(int32_t w, int32_t h, const Scene& s) {
  Picture pic{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
  // Makes the longer side one unit long. Noise and distances use this scale on both axes, so
  // shapes are not stretched in wide or tall pictures, and a scene keeps its look at different
  // sizes.
  double scale = 1.0 / std::max(w, h);
  double horizon = s.lake ? 0.62 : 0.7;
  // A ridge's outline depends on the column alone, so it is worked out once here, ridge after
  // ridge, and not again for each pixel.
  std::vector<double> ridgeTop(size_t(s.ridges) * size_t(w));
  for (int r = 0; r < s.ridges; ++r)
    for (int32_t x = 0; x < w; ++x) {
      // Heights count downwards from the top, so a larger base means a lower ridge. Without a
      // lake, ridge 0 lies around 0.35 and ridge 2 around 0.55, with a smaller swing.
      double base = 0.35 + 0.1 * r + (s.lake ? -0.05 : 0.0);
      double amp = 0.22 - 0.04 * r;
      ridgeTop[size_t(r) * size_t(w) + size_t(x)] =
          base +
          amp * (Fbm(x * scale * (3 + 2 * r), r * 7.1, s.seed + uint32_t(r) * 17u) - 0.5) * 2;
    }
  for (int32_t y = 0; y < h; ++y) {
    double v = double(y) / h;
    for (int32_t x = 0; x < w; ++x) {
      double u = double(x) / w;
      // Sky.
      double sy = std::min(v / horizon, 1.0);
      // The power holds the top colour further down the sky: halfway to the horizon the mix is
      // about 0.33, not 0.5.
      Rgb c = Mix(s.skyTop, s.skyHorizon, std::pow(sy, 1.6));
      // The noise runs three times as fast down as across, which draws the clouds out into flat
      // bands. Values up to 0.55 leave clear sky.
      double clouds = Fbm(x * scale * 4, y * scale * 12, s.seed + 999u);
      if (!s.night) c = Mix(c, Rgb{255, 250, 245}, std::max(0.0, clouds - 0.55) * 1.6 * (1 - sy));
      // Measures in units of the longer side, so the sun is round whatever the picture's shape.
      double dx = (u - s.sunX) * w * scale, dy = (v - s.sunY) * h * scale;
      double dist = std::sqrt(dx * dx + dy * dy);
      // The glow fades with distance: its weight is about 0.43 at the rim of the disc and 0.22 at
      // three times the radius.
      c = Mix(c, s.sun, std::exp(-dist / (s.sunSize * 3)) * 0.6);
      if (dist < s.sunSize) c = s.sun;
      // Marks roughly one pixel in 1500 as a star. This comes before the ridges, so that they
      // cover the stars behind them.
      if (s.night && Hash(x, y, s.seed) % 1500 == 0) c = Rgb{240, 240, 255};
      // The height used for the ridge tests below. Over water it is folded back at the horizon:
      // with the horizon at 0.62, a pixel at 0.8 is tested as if at 0.44. The sky colour itself is
      // not folded; below the horizon it stays at skyHorizon.
      double mirror = v;
      bool water = s.lake && v > horizon;
      if (water) mirror = 2 * horizon - v; // the lake shows the sky upside down
      // Ridges, farthest first, each darker and less hazy.
      for (int r = 0; r < s.ridges; ++r) {
        double top = ridgeTop[size_t(r) * size_t(w) + size_t(x)];
        if (mirror > top) {
          // Runs up to 1 at the nearest ridge: with three ridges 1/3, 2/3 and 1, so the last one
          // has no haze. Nearer ridges overwrite farther ones, so the loop order matters.
          double depth = double(r + 1) / s.ridges;
          double shade = Fbm(x * scale * 20, mirror * 20, s.seed + 31u * uint32_t(r));
          Rgb rock = Mix(s.ground, s.haze, 1 - depth);
          c = Mix(rock, Rgb{rock.r * 0.6, rock.g * 0.6, rock.b * 0.6}, shade);
        }
      }
      // The water tint goes on after the ridges, so that it darkens their reflections too. On land
      // the grass weight starts at 0 at height 0.9 and grows downwards, which avoids a visible
      // edge.
      if (water) {
        double ripple = Fbm(x * scale * 60, y * scale * 400, s.seed + 7u);
        c = Mix(c, Rgb{c.r * 0.55, c.g * 0.65, c.b * 0.8}, 0.35 + 0.3 * ripple);
      } else if (v > 0.9) {
        double grass = Fbm(x * scale * 90, y * scale * 30, s.seed + 3u);
        c = Mix(c, Rgb{s.ground.r * 0.5, s.ground.g * 0.6, s.ground.b * 0.4},
                (v - 0.9) * 8 * grass);
      }
      pic.Set(x, y, c);
    }
  }
  return pic;
}

// Soft out-of-focus lights on a dark ground.
Picture DrawBokeh(int32_t w, int32_t h, uint32_t seed) {
  Picture pic{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
  struct Light {
    double x, y, r;
    Rgb c;
  };
  std::vector<Light> lights;
  for (int i = 0; i < 40; ++i) {
    // Lattice serves as a table of random numbers: the first argument picks the light, the second
    // the property.
    double hue = Lattice(i, 1, seed) * 6.28;
    // The radius is 3 to 11 percent of the longer side. The sines are about a third of a turn
    // apart, which gives varied hues from one number.
    lights.push_back({Lattice(i, 2, seed) * w, Lattice(i, 3, seed) * h,
                      (0.03 + 0.08 * Lattice(i, 4, seed)) * std::max(w, h),
                      Rgb{128 + 127 * std::sin(hue), 128 + 127 * std::sin(hue + 2.1),
                          128 + 127 * std::sin(hue + 4.2)}});
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      Rgb c = Mix(Rgb{10, 12, 30}, Rgb{40, 20, 50}, double(y) / h);
      for (const Light& l : lights) {
        // Distance in radii, 1 at the rim. The eighth power keeps the disc almost even and fades
        // it near the edge: the weight is 0.35 at the centre and about 0.2 at 0.9.
        double d = std::hypot(x - l.x, y - l.y) / l.r;
        if (d < 1) c = Mix(c, l.c, 0.35 * (1 - std::pow(d, 8)));
      }
      pic.Set(x, y, c);
    }
  return pic;
}

bool WriteJpeg(const std::string& path, const Picture& pic, bool grey = false) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler ends the program on a libjpeg error, so a false return stands for a file
  // that could not be opened or closed.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(pic.width);
  cinfo.image_height = JDIMENSION(pic.height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space to be set already, since it picks the file's colour space from it; the
  // quality has to follow, as this call resets it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 88, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(pic.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline, so it is the row counter of this loop.
    const uint8_t* src = &pic.rgb[size_t(cinfo.next_scanline) * size_t(pic.width) * 3];
    // Takes the red byte alone, so a grey picture must have three equal channels, as
    // DrawTransition makes them.
    if (grey)
      for (int32_t x = 0; x < pic.width; ++x) row[size_t(x)] = src[x * 3];
    else
      std::copy(src, src + row.size(), row.begin());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

// libpng hands over the file in pieces; the vector to extend is the pointer given to
// png_set_write_fn.
void PngAppend(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The PNG file of the picture, with an alpha channel when Alpha is given
// (one byte a pixel); empty on failure.
std::vector<uint8_t> PngBytes(const Picture& pic, bool grey, const std::vector<uint8_t>* alpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports a failure by jumping back to this point. The empty
  // vector tells the caller.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::vector<uint8_t>();
  }
  png_set_write_fn(png, &out, PngAppend, nullptr);
  const int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
  png_set_IHDR(png, info, png_uint_32(pic.width), png_uint_32(pic.height), 8,
               grey ? PNG_COLOR_TYPE_GRAY : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER); // 96 dots per inch
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(pic.width) * size_t(channels));
  for (int32_t y = 0; y < pic.height; ++y) {
    const uint8_t* src = &pic.rgb[size_t(y) * size_t(pic.width) * 3];
    for (int32_t x = 0; x < pic.width; ++x) {
      uint8_t* q = &row[size_t(x) * size_t(channels)];
      if (grey) {
        q[0] = src[x * 3];
      } else {
        std::copy(src + x * 3, src + x * 3 + 3, q);
        if (alpha) q[3] = (*alpha)[size_t(y) * size_t(pic.width) + size_t(x)];
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed after a short write too; its
  // result also covers data still in the buffer.
  return std::fclose(f) == 0 && written;
}

bool WritePng(const std::string& path, const Picture& pic, bool grey = false) {
  std::vector<uint8_t> bytes = PngBytes(pic, grey, nullptr);
  return !bytes.empty() && WriteBytes(path, bytes);
}

// The icon: the scene in a light frame with a dark edge, rounded off at the
// corners (transparent there), at each size of a Windows icon file. The
// largest is stored as PNG, the others as 32-bit bitmaps.
bool WriteIcon(const std::string& path, const Scene& scene) {
  // images is filled in this order, and the directory written below pairs images[i] with sizes[i].
  const int32_t sizes[] = {16, 24, 32, 48, 256};
  std::vector<std::vector<uint8_t>> images;
  for (int32_t n : sizes) {
    Picture pic = DrawScene(n, n, scene);
    std::vector<uint8_t> alpha(size_t(n) * size_t(n), 255);
    const double frame = std::max(1.0, n / 14.0), radius = n / 8.0;
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) {
        // Distance inside the rounded square's edge.
        double cx = std::clamp(x + 0.5, radius, n - radius),
               cy = std::clamp(y + 0.5, radius, n - radius);
        // The clamped point is the nearest one in the square shrunk by the radius, so the corners
        // are measured from the centre of their arc. At size 256 the corner pixel gets 32 - 44.5,
        // about -12.5, and is transparent.
        double inside = radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        inside = std::min({inside, x + 0.5, y + 0.5, n - x - 0.5, n - y - 0.5});
        // Spreads the edge over one pixel: 0.5 inside or more is opaque, 0.5 outside or more is
        // clear, and exactly on the edge gives 127.
        alpha[size_t(y) * size_t(n) + size_t(x)] =
            uint8_t(std::clamp(inside + 0.5, 0.0, 1.0) * 255);
        if (inside < 1.0)
          pic.Set(x, y, Rgb{60, 50, 70});
        else if (inside < frame + 1.0)
          pic.Set(x, y, Rgb{250, 246, 238});
      }
    if (n == 256) {
      images.push_back(PngBytes(pic, false, &alpha));
      // Gives up before the icon file is opened, so a failed encoding leaves no partial file.
      if (images.back().empty()) return false;
      continue;
    }
    // A bitmap of twice the height (the image, then the mask), bottom up,
    // blue green red alpha; the mask is all zeros, the alpha says it all.
    std::vector<uint8_t> dib;
    // Writes the low byte first, whatever the machine's own byte order: put(40, 4) appends 40, 0,
    // 0, 0.
    auto put = [&dib](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) dib.push_back(uint8_t(v >> (8 * i)));
    };
    put(40, 4);
    put(uint32_t(n), 4);
    put(uint32_t(2 * n), 4);
    put(1, 2);
    put(32, 2);
    // The other six header fields are zero, which means an uncompressed bitmap; with the 16 bytes
    // above they make up the stated 40.
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int32_t y = n - 1; y >= 0; --y)
      for (int32_t x = 0; x < n; ++x) {
        const uint8_t* p = &pic.rgb[(size_t(y) * size_t(n) + size_t(x)) * 3];
        dib.insert(dib.end(), {p[2], p[1], p[0], alpha[size_t(y) * size_t(n) + size_t(x)]});
      }
    // The mask has one bit a pixel, with rows padded to 4 bytes: 4 bytes a row at size 16, 8 at
    // size 48.
    dib.resize(dib.size() + size_t((n + 31) / 32 * 4) * size_t(n), 0);
    images.push_back(dib);
  }
  std::vector<uint8_t> ico;
  auto put = [&ico](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) ico.push_back(uint8_t(v >> (8 * i)));
  };
  put(0, 2);
  put(1, 2); // an icon
  put(uint32_t(images.size()), 2);
  // The images start after the 6-byte header and one 16-byte entry for each: 86 with five images.
  // They are appended below in the same order and without gaps, as the running offset assumes.
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    put(uint32_t(sizes[i] & 0xFF), 1); // 0 stands for 256
    put(uint32_t(sizes[i] & 0xFF), 1);
    put(0, 1); // no palette
    put(0, 1);
    put(1, 2);  // planes
    put(32, 2); // bits a pixel
    put(uint32_t(images[i].size()), 4);
    put(offset, 4);
    offset += uint32_t(images[i].size());
  }
  for (const std::vector<uint8_t>& image : images)
    ico.insert(ico.end(), image.begin(), image.end());
  return WriteBytes(path, ico);
}

// Grey transition pictures: light parts change first.
Picture DrawTransition(int32_t w, int32_t h, int kind) {
  Picture pic{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Takes the pixel's centre, running from -0.5 to 0.5 on each axis, so the shapes sit in the
      // middle and stretch with the picture.
      double u = (x + 0.5) / w - 0.5, v = (y + 0.5) / h - 0.5;
      double g = 0;
      switch (kind) {
      case 0:
        // 0.7071 is the distance to a corner, so the level falls from about 1 in the centre to
        // about 0 there.
        g = 1 - std::min(1.0, std::hypot(u, v) / 0.7071);
        break; // iris from the centre
      case 1:
        // Turns the angle into 0..1, clockwise on the screen from the left: the top is 0.25, the
        // right 0.5 and the bottom 0.75.
        g = (std::atan2(v, u) + std::numbers::pi) / (2 * std::numbers::pi);
        break; // clock hand
      case 2:
        g = Fbm(x / 64.0, y / 64.0, 4242u, 4);
        break; // clouds
      default: {
        double r = std::hypot(u, v), a = std::atan2(v, u); // spiral
        // Each turn repeats 0..1 and the distance shifts it, by about 2.1 turns out to a corner.
        // The sum is not negative, so neither is the remainder.
        g = std::fmod(a / (2 * std::numbers::pi) + 0.5 + r * 3, 1.0);
      }
      }
      double level = std::clamp(g, 0.0, 1.0) * 255;
      pic.Set(x, y, Rgb{level, level, level});
    }
  return pic;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <output folder> [<icon file>]\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  std::string photos = out + "/photos", transitions = out + "/transitions";
  // The error is not looked at here; a folder that is missing shows when the files in it cannot be
  // opened.
  std::error_code ec;
  std::filesystem::create_directories(photos, ec);
  std::filesystem::create_directories(transitions, ec);

  // The values follow the order of Scene's fields: five colours, sun position and size, ridges,
  // lake, night, seed.
  const Scene sunset{{40, 50, 110},
                     {250, 150, 80},
                     {255, 230, 160},
                     {200, 120, 110},
                     {60, 40, 50},
                     0.7,
                     0.55,
                     0.04,
                     3,
                     false,
                     false,
                     11};
  const Scene lake{{70, 130, 210},
                   {200, 225, 240},
                   {255, 255, 240},
                   {150, 175, 200},
                   {40, 70, 60},
                   0.25,
                   0.2,
                   0.03,
                   3,
                   true,
                   false,
                   23};
  const Scene alps{{20, 80, 170},
                   {170, 210, 240},
                   {255, 255, 250},
                   {200, 215, 235},
                   {90, 90, 100},
                   0.8,
                   0.15,
                   0.025,
                   4,
                   false,
                   false,
                   37};
  const Scene dusk{{10, 10, 40},  {90, 60, 120}, {250, 240, 220},
                   {70, 60, 100}, {15, 15, 30},  0.3,
                   0.25,          0.02,          2,
                   true,          true,          41};
  const Scene desert{{120, 170, 230},
                     {250, 220, 170},
                     {255, 250, 230},
                     {230, 190, 140},
                     {200, 140, 80},
                     0.5,
                     0.3,
                     0.035,
                     2,
                     false,
                     false,
                     53};
  const Scene meadow{{90, 160, 235},
                     {210, 235, 250},
                     {255, 255, 235},
                     {160, 190, 170},
                     {70, 120, 50},
                     0.15,
                     0.1,
                     0.03,
                     3,
                     false,
                     false,
                     67};

  struct Job {
    const char* name;
    int32_t w, h;
    const Scene* scene; // nullptr: bokeh
    bool png;
  } jobs[] = {
      {"alpine_morning.jpg", 3000, 2000, &alps, false}, // larger than most screens
      {"sunset_hills.jpg", 1920, 1080, &sunset, false},
      {"mountain_lake.png", 1280, 960, &lake, true},
      {"city_lights.jpg", 1600, 1200, nullptr, false},
      {"night_lake.jpg", 1366, 768, &dusk, false},
      {"dunes_portrait.jpg", 800, 1200, &desert, false}, // portrait
      {"meadow_tall.png", 600, 900, &meadow, true},      // portrait PNG
      {"Summit_Panorama.JPG", 2400, 800, &alps, false},  // very wide, upper-case name
      {"lake_small.jpg", 320, 240, &lake, false},
      {"tiny_sunset.png", 64, 48, &sunset, true}, // tiny: enlarged many times
      {"desert_noon.png", 1024, 768, &desert, true},
      {"meadow_square.jpg", 1200, 1200, &meadow, false},
  };
  int failures = 0;
  for (const Job& j : jobs) {
    Picture pic = j.scene ? DrawScene(j.w, j.h, *j.scene) : DrawBokeh(j.w, j.h, 5);
    std::string path = photos + "/" + j.name;
    if (!(j.png ? WritePng(path, pic) : WriteJpeg(path, pic))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  // The index is also the kind passed to DrawTransition, so the names must keep the order of its
  // cases; 2, the clouds, is the JPEG.
  const char* masks[] = {"iris.png", "clock.png", "clouds.jpg", "spiral.png"};
  for (int k = 0; k < 4; ++k) {
    Picture pic = DrawTransition(640, 480, k);
    std::string path = transitions + "/" + masks[k];
    bool ok = k == 2 ? WriteJpeg(path, pic, true) : WritePng(path, pic, true);
    if (!ok) ++failures;
  }
  if (argc == 3 && !WriteIcon(argv[2], sunset)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
