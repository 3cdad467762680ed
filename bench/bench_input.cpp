// Picture loading and caption rendering. The JPEG path is measured against
// libjpeg's own decode of the same file into a plain buffer, in the same run.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <jpeglib.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/picture.h"
#include "input/text.h"

namespace {

using namespace lumivale;

// A photograph-like test picture: broad gradients with fine grain, so the
// coded data has the entropy of a real photo rather than of flat colour.
std::vector<uint8_t> PhotoLikeRgb(uint32_t width, uint32_t height) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 3);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* q = &p[static_cast<size_t>(y) * width * 3];
    for (uint32_t x = 0; x < width; ++x, q += 3) {
      seed = seed * 134775813u + 1;
      const int grain = static_cast<int>((seed >> 24) & 15) - 8;
      const int r = static_cast<int>(x * 200 / width) + 30 + grain;
      const int g = static_cast<int>(y * 180 / height) + 40 + grain;
      const int b = static_cast<int>(((x / 64 + y / 64) & 1) ? 170 : 90) + grain;
      q[0] = static_cast<uint8_t>(r);
      q[1] = static_cast<uint8_t>(g);
      q[2] = static_cast<uint8_t>(b);
    }
  }
  return p;
}

// The generated pictures are removed again when the program ends.
struct QTempFiles {
  std::vector<std::string> Paths;
  ~QTempFiles() {
    std::error_code ec;
    for (const std::string& p : Paths) std::filesystem::remove(p, ec);
  }
} TempFiles;

std::string TempPath(const std::string& name) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lumivale-bench-" + name)).string();
  TempFiles.Paths.push_back(path);
  return path;
}

void WriteJpeg(const std::string& path, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> rgb = PhotoLikeRgb(width, height);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[static_cast<size_t>(c.next_scanline) * width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void WritePng(const std::string& path, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> rgb = PhotoLikeRgb(width, height);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("PNG encoding failed");
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

const std::string& JpegFile() {
  static const std::string path = [] {
    const std::string p = TempPath("6000x4000.jpg");
    WriteJpeg(p, 6000, 4000);
    return p;
  }();
  return path;
}

const std::string& PngFile() {
  static const std::string path = [] {
    const std::string p = TempPath("3840x2160.png");
    WritePng(p, 3840, 2160);
    return p;
  }();
  return path;
}

// The raster lives across iterations, as the slideshow's picture does: each
// load re-uses the block of the previous one.
void LoadRepeatedly(benchmark::State& state, const std::string& path) {
  QRaster r;
  RasterInit(r);
  for (auto _ : state) {
    if (!LoadPicture(path, r)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(r.Pixels);
  }
  RasterFree(r);
}

void BM_LoadPictureJpeg6000x4000(benchmark::State& state) {
  LoadRepeatedly(state, JpegFile());
}
BENCHMARK(BM_LoadPictureJpeg6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// libjpeg on its own: the same file from disk, default decoding (accurate
// DCT, fancy upsampling, red-green-blue output) into a plain buffer.
void BM_LibjpegDecode6000x4000(benchmark::State& state) {
  const std::string& path = JpegFile();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    const size_t line = static_cast<size_t>(d.output_width) * d.output_components;
    buffer.resize(line * d.output_height);
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[16];
      const uint32_t first = d.output_scanline;
      uint32_t n = d.output_height - first;
      if (n > 16) n = 16;
      for (uint32_t i = 0; i < n; ++i) rows[i] = &buffer[(first + i) * line];
      jpeg_read_scanlines(&d, rows, n);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_LibjpegDecode6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPicturePng3840x2160(benchmark::State& state) {
  LoadRepeatedly(state, PngFile());
}
BENCHMARK(BM_LoadPicturePng3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slideshow's caption: "Arial" at 48 pixels into an 8-bit mask raster.
void BM_RenderTextCaption48(benchmark::State& state) {
  QFontSpec spec;
  FontSpecInit(spec);
  spec.Height = 48;
  spec.BackIndex = 255;
  spec.TextIndex = 140;
  QRaster r;
  RasterInit(r);
  for (auto _ : state) {
    RenderText(r, "www.lumivale.example", spec);
    benchmark::DoNotOptimize(r.Pixels);
  }
  RasterFree(r);
}
BENCHMARK(BM_RenderTextCaption48)->Unit(benchmark::kMicrosecond);

} // namespace
