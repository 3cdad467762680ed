// Decodes JPEG and PNG files with the decoder settings of Lumivale's picture
// loaders and prints one line per file: its name, the decoded size and
// layout, and a checksum of the decoded pixels (with the palette, if any).
//
//   decode_check <file>...
//
// A file the decoder refuses gets the decoder's own message instead. The
// program is built for Linux against Debian's libraries and for Windows
// against the ones tools/windows-deps.sh builds; both builds must print the
// same lines for the same files. Exits with 1 if any file was refused.
//
// Like the loaders, it leaves libjpeg's and libpng's error handlers by
// throwing a C++ exception through the libraries' C frames, so the run
// also shows that this unwinds in the Windows build.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

namespace {

struct Decoded {
  uint32_t Width = 0, Height = 0, Channels = 0;
  std::vector<uint8_t> Pixels;  // rows top-down, no padding
  std::vector<uint8_t> Palette; // RGB triples of a palette file
  const char* Layout = "";
};

// 64-bit FNV-1a: small, and the same on every platform.
uint64_t Checksum(const Decoded& d) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  };
  add(d.Pixels);
  add(d.Palette);
  return h;
}

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb"); // binary: Windows would translate CR LF
  if (!f) throw std::runtime_error("cannot open the file");
  std::vector<uint8_t> data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
  std::fclose(f);
  return data;
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  throw std::runtime_error(text);
}

// The JPEG loader's settings: the accurate integer IDCT, fancy upsampling,
// blue-green-red rows, and CMYK files as the decoder's CMYK (the loader
// converts those itself).
Decoded DecodeJpeg(const std::vector<uint8_t>& data) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  errors.error_exit = JpegErrorExit;
  errors.output_message = [](j_common_ptr) {}; // warnings stay quiet
  jpeg_create_decompress(&info);
  struct Destroy {
    jpeg_decompress_struct* Info;
    ~Destroy() { jpeg_destroy_decompress(Info); }
  } destroy{&info};

  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&info);

  Decoded d;
  d.Width = info.output_width;
  d.Height = info.output_height;
  d.Channels = static_cast<uint32_t>(info.output_components);
  d.Layout = cmyk ? "cmyk" : "bgr";
  const size_t stride = static_cast<size_t>(d.Width) * d.Channels;
  d.Pixels.resize(stride * d.Height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = d.Pixels.data() + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return d;
}

struct PngSource {
  const std::vector<uint8_t>* Data;
  size_t At;
};

// The PNG reader's transforms: 8-bit samples, one sample per byte, blue
// before red, grey with alpha as plain grey; palettes stay indices.
Decoded DecodePng(const std::vector<uint8_t>& data) {
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr,
      [](png_structp, png_const_charp message) { throw std::runtime_error(message); },
      [](png_structp, png_const_charp) {});
  if (!png) throw std::runtime_error("png_create_read_struct failed");
  png_infop info = png_create_info_struct(png);
  struct Destroy {
    png_structp Png;
    png_infop Info;
    ~Destroy() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
  } destroy{png, info};
  if (!info) throw std::runtime_error("png_create_info_struct failed");

  PngSource source{&data, 0};
  png_set_read_fn(png, &source, [](png_structp p, png_bytep out, size_t length) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
    if (length > s->Data->size() - s->At) png_error(p, "read past the end of the file");
    std::memcpy(out, s->Data->data() + s->At, length);
    s->At += length;
  });
  png_read_info(png, info);
  const int fileColorType = png_get_color_type(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_bgr(png);
  if (fileColorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
  png_read_update_info(png, info);

  Decoded d;
  d.Width = png_get_image_width(png, info);
  d.Height = png_get_image_height(png, info);
  d.Channels = png_get_channels(png, info);
  const int colorType = png_get_color_type(png, info);
  d.Layout = colorType == PNG_COLOR_TYPE_PALETTE ? "palette"
             : colorType == PNG_COLOR_TYPE_GRAY  ? "grey"
             : colorType == PNG_COLOR_TYPE_RGB   ? "bgr"
                                                 : "bgra";
  const size_t stride = png_get_rowbytes(png, info);
  if (stride != static_cast<size_t>(d.Width) * d.Channels)
    throw std::runtime_error("unexpected row size");
  d.Pixels.resize(stride * d.Height);
  std::vector<png_bytep> rows(d.Height);
  for (uint32_t y = 0; y < d.Height; ++y) rows[y] = d.Pixels.data() + y * stride;
  png_read_image(png, rows.data());
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != 0)
      for (int i = 0; i < count; ++i)
        d.Palette.insert(d.Palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
  }
  png_read_end(png, nullptr);
  return d;
}

// The name without its folder: the Windows build sees other paths.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string name = BaseName(argv[i]);
    try {
      const std::vector<uint8_t> data = ReadFile(argv[i]);
      static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      const bool isPng = data.size() >= 8 && std::memcmp(data.data(), pngSignature, 8) == 0;
      const Decoded d = isPng ? DecodePng(data) : DecodeJpeg(data);
      std::printf("%s %ux%u %s %016llx\n", name.c_str(), d.Width, d.Height, d.Layout,
                  static_cast<unsigned long long>(Checksum(d)));
    } catch (const std::exception& e) {
      std::printf("%s error: %s\n", name.c_str(), e.what());
      status = 1;
    }
  }
  return status;
}
