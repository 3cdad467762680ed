// PNG, the optional formats' and the system's formats' loading, and
// caption rendering. Each decoding path is measured against its library's
// own decode of the same file into a plain buffer, in the same run; the
// forged-chunk PNGs measure how fast a choking file fails. The JPEG path,
// with libjpeg's own decode beside it, is measured in bench_prepare.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#ifndef _WIN32
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#endif

#include "input/picture.h"
#include "input/text.h"
#include "photo_like.h"
#include "support/fixtures.h"
#ifdef _WIN32
// After the program's headers: the system's headers define many of their
// words as macros.
#include "platform/win32/win32_api.h"

#include <wincodec.h>
#endif

namespace {

using namespace lumivale;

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

void BM_LoadPicturePng3840x2160(benchmark::State& state) {
  LoadRepeatedly(state, PngFile());
}
BENCHMARK(BM_LoadPicturePng3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime();

// The six 57-byte PNGs whose ancillary chunk claims about a gigabyte: each
// must fail at once, reserving nothing for the data that is not there.
void BM_ForgedChunkPng(benchmark::State& state) {
  const char* type = testing::ForgedChunkTypes[state.range(0)];
  const std::string path = TempPath(std::string("forged-") + type + ".png");
  testing::WriteFile(path, testing::PngWithForgedChunk(type));
  state.SetLabel(type);
  QRaster r;
  RasterInit(r);
  for (auto _ : state)
    if (LoadPicture(path, r)) state.SkipWithError("a forged file loaded");
  RasterFree(r);
}
BENCHMARK(BM_ForgedChunkPng)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A photo-like PNG of about 1 MB (the size the choke bound speaks of),
// against libpng's own simplified read of the same file into a plain buffer.
const std::string& PngFile1MB() {
  static const std::string path = [] {
    const std::string p = TempPath("1mb.png");
    WritePng(p, 1120, 750);
    return p;
  }();
  return path;
}

void BM_LoadPicturePng1MB(benchmark::State& state) {
  state.SetLabel(std::to_string(std::filesystem::file_size(PngFile1MB())) + " bytes");
  LoadRepeatedly(state, PngFile1MB());
}
BENCHMARK(BM_LoadPicturePng1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibpngSimplifiedRead1MB(benchmark::State& state) {
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_file(&image, PngFile1MB().c_str());
    image.format = PNG_FORMAT_BGR;
    buffer.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_LibpngSimplifiedRead1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1920 x 1080 photo-like picture in the format that Name's extension
// stands for, written once. TIFF and BMP files can be had on both hosts,
// WebP and HEIF ones in the Linux build only.
const std::string& PhotoFile(const std::string& name) {
  static std::map<std::string, std::string> files;
  auto it = files.find(name);
  if (it != files.end()) return it->second;
  testing::QRgbaPicture picture;
  picture.Width = 1920;
  picture.Height = 1080;
  picture.Pixels = PhotoLikeRgb(1920, 1080);
  std::vector<uint8_t> bytes;
  if (name == "photo.tif") bytes = testing::EncodeTiff(picture);
  if (name == "photo.bmp") bytes = testing::EncodeBmp(picture);
#ifndef _WIN32
  if (name == "photo.webp") bytes = testing::EncodeWebpLossy(picture);
  if (name == "photo.heic") bytes = testing::EncodeHeif(picture, false);
#endif
  const std::string path = TempPath(name);
  testing::WriteFile(path, bytes);
  return files[name] = path;
}

void BM_LoadPictureOf(benchmark::State& state, const char* name) {
  LoadRepeatedly(state, PhotoFile(name));
}

// The optional formats on the photo-like picture, each against its
// library's own decode of the same bytes into a plain buffer. Their
// libraries are the Linux build's only.
#ifndef _WIN32
BENCHMARK_CAPTURE(BM_LoadPictureOf, webp, "photo.webp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadPictureOf, heic, "photo.heic")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadPictureOf, tiff, "photo.tif")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LibwebpDecode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = testing::ReadFile(PhotoFile("photo.webp"));
  std::vector<uint8_t> buffer(1920 * 1080 * 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        WebPDecodeBGRInto(bytes.data(), bytes.size(), buffer.data(), buffer.size(), 1920 * 3));
}
BENCHMARK(BM_LibwebpDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibheifDecode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = testing::ReadFile(PhotoFile("photo.heic"));
  for (auto _ : state) {
    heif_context* ctx = heif_context_alloc();
    heif_context_read_from_memory_without_copy(ctx, bytes.data(), bytes.size(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(ctx, &handle);
    heif_image* image = nullptr;
    heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    benchmark::DoNotOptimize(image);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(ctx);
  }
}
BENCHMARK(BM_LibheifDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibtiffReadRgba(benchmark::State& state) {
  std::vector<uint32_t> buffer(1920 * 1080);
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(PhotoFile("photo.tif").c_str(), "r");
    TIFFReadRGBAImageOriented(tif, 1920, 1080, buffer.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_LibtiffReadRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef _WIN32
// The formats the system decodes, on a 1920 x 1080 photo-like picture: an
// uncompressed TIFF and a BMP through LoadPicture (the file read whole, its
// rows decoded band by band into the raster), each against the Windows
// Imaging Component's own decode of the same file to the same 24-bit
// pixels in a plain buffer, in one call.
BENCHMARK_CAPTURE(BM_LoadPictureOf, tiff, "photo.tif")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadPictureOf, bmp, "photo.bmp")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WicDecode(benchmark::State& state, const char* name) {
  const std::wstring path(PhotoFile(name).begin(), PhotoFile(name).end());
  CoInitialize(nullptr);
  IWICImagingFactory* factory = nullptr;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                   reinterpret_cast<void**>(&factory));
  std::vector<uint8_t> buffer(1920 * 1080 * 3);
  for (auto _ : state) {
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                       WICDecodeMetadataCacheOnDemand, &decoder);
    decoder->GetFrame(0, &frame);
    factory->CreateFormatConverter(&converter);
    converter->Initialize(frame, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                          WICBitmapPaletteTypeCustom);
    if (FAILED(converter->CopyPixels(nullptr, 1920 * 3, UINT(buffer.size()), buffer.data())))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(buffer.data());
    converter->Release();
    frame->Release();
    decoder->Release();
  }
  factory->Release();
}
BENCHMARK_CAPTURE(BM_WicDecode, tiff, "photo.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WicDecode, bmp, "photo.bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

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
