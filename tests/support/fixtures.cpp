#include "support/fixtures.h"

#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <stdexcept>
#include <tiffio.h>
#include <webp/encode.h>

namespace lumivale::testing {

QScratchDir::QScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "lumivale-input-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FRoot = templ;
}

QScratchDir::~QScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(FRoot, ec);
}

std::string QScratchDir::Path(const std::string& name) const {
  return FRoot + "/" + name;
}

size_t PngRowBytes(const QPngPicture& picture) {
  int channels = 1;
  switch (picture.ColorType) {
  case 2:
    channels = 3;
    break;
  case 4:
    channels = 2;
    break;
  case 6:
    channels = 4;
    break;
  default:
    channels = 1;
  }
  return (static_cast<size_t>(picture.Width) * channels * picture.BitDepth + 7) / 8;
}

namespace {

void PngWriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngFlushNothing(png_structp) {}

} // namespace

std::vector<uint8_t> EncodePng(const QPngPicture& picture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
  png_set_IHDR(png, info, picture.Width, picture.Height, picture.BitDepth, picture.ColorType,
               picture.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  std::vector<png_color> palette;
  if (picture.ColorType == 3) {
    for (size_t i = 0; i + 2 < picture.Palette.size(); i += 3)
      palette.push_back(
          png_color{picture.Palette[i], picture.Palette[i + 1], picture.Palette[i + 2]});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (picture.WritePhys) png_set_pHYs(png, info, picture.PhysX, picture.PhysY, picture.PhysUnit);
  if (!picture.Transparency.empty()) {
    const auto& t = picture.Transparency;
    png_color_16 colour{};
    auto sample = [&](size_t i) {
      return png_uint_16(t.size() > 2 * i + 1 ? t[2 * i] << 8 | t[2 * i + 1] : 0);
    };
    if (picture.ColorType == 0) colour.gray = sample(0);
    if (picture.ColorType == 2) {
      colour.red = sample(0);
      colour.green = sample(1);
      colour.blue = sample(2);
    }
    png_set_tRNS(png, info, picture.ColorType == 3 ? t.data() : nullptr,
                 picture.ColorType == 3 ? int(t.size()) : 0, &colour);
  }
  if (!picture.Exif.empty())
    png_set_eXIf_1(png, info, png_uint_32(picture.Exif.size()),
                   const_cast<png_bytep>(picture.Exif.data()));
  png_write_info(png, info);
  const size_t rowBytes = PngRowBytes(picture);
  std::vector<png_bytep> rows(picture.Height);
  std::vector<uint8_t> pixels = picture.Rows;
  pixels.resize(rowBytes * picture.Height);
  for (uint32_t y = 0; y < picture.Height; ++y) rows[y] = pixels.data() + y * rowBytes;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> EncodeJpeg(const QJpegPicture& picture) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = picture.Width;
  cinfo.image_height = picture.Height;
  cinfo.input_components = picture.Components;
  cinfo.in_color_space =
      picture.Components == 1 ? JCS_GRAYSCALE : (picture.Components == 4 ? JCS_CMYK : JCS_RGB);
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, picture.Quality, TRUE);
  if (picture.Components == 4) {
    // CMYK stored as given; the Adobe marker tells readers the inks are inverted.
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = picture.AdobeInverted ? TRUE : FALSE;
  }
  if (picture.Progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = picture.Arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  if (!picture.Exif.empty()) {
    std::vector<uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), picture.Exif.begin(), picture.Exif.end());
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, segment.data(), unsigned(segment.size()));
  }
  const size_t rowBytes = static_cast<size_t>(picture.Width) * picture.Components;
  std::vector<uint8_t> pixels = picture.Pixels;
  pixels.resize(rowBytes * picture.Height);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + cinfo.next_scanline * rowBytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

std::vector<uint8_t> ExifWithOrientation(int orientation, bool bigEndian) {
  std::vector<uint8_t> out;
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      out.push_back(uint8_t(v >> 8));
      out.push_back(uint8_t(v));
    } else {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8); // the first directory follows the header
  u16(2); // two entries: a resolution unit first, then the orientation
  u16(0x0128);
  u16(3);
  u32(1);
  u16(2);
  u16(0);
  u16(0x0112);
  u16(3);
  u32(1);
  u16(unsigned(orientation));
  u16(0);
  u32(0); // no next directory
  return out;
}

namespace {

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeWebp(const QRgbaPicture& picture, const std::vector<uint8_t>& exif) {
  uint8_t* data = nullptr;
  const int stride = int(picture.Width) * (picture.Alpha ? 4 : 3);
  const size_t size = picture.Alpha
                          ? WebPEncodeLosslessRGBA(picture.Pixels.data(), int(picture.Width),
                                                   int(picture.Height), stride, &data)
                          : WebPEncodeLosslessRGB(picture.Pixels.data(), int(picture.Width),
                                                  int(picture.Height), stride, &data);
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  std::vector<uint8_t> simple(data, data + size);
  WebPFree(data);
  if (exif.empty()) return simple;
  // The extended layout: RIFF, VP8X (with the EXIF flag and the canvas
  // size), the picture's chunk as the encoder made it, then EXIF.
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'E',
                              'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0,   0};
  const uint8_t flags = uint8_t(0x08 | (picture.Alpha ? 0x10 : 0));
  const uint32_t w = picture.Width - 1, h = picture.Height - 1;
  out.insert(out.end(), {flags, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(h),
                         uint8_t(h >> 8), uint8_t(h >> 16)});
  out.insert(out.end(), simple.begin() + 12, simple.end());
  out.insert(out.end(), {'E', 'X', 'I', 'F', 0, 0, 0, 0});
  PutLe32(out, out.size() - 4, uint32_t(exif.size()));
  out.insert(out.end(), exif.begin(), exif.end());
  if (exif.size() % 2) out.push_back(0);
  PutLe32(out, 4, uint32_t(out.size() - 8));
  return out;
}

std::vector<uint8_t> EncodeWebpLossy(const QRgbaPicture& picture) {
  uint8_t* data = nullptr;
  const size_t size = WebPEncodeRGB(picture.Pixels.data(), int(picture.Width), int(picture.Height),
                                    int(picture.Width) * 3, 90, &data);
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  std::vector<uint8_t> out(data, data + size);
  WebPFree(data);
  return out;
}

std::vector<uint8_t> EncodeTiff(const QRgbaPicture& picture, int orientation) {
  QScratchDir dir;
  const std::string path = dir.Path("picture.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("TIFF encoding failed");
  const uint16_t channels = picture.Alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.Width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.Height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, picture.Height);
  if (picture.Alpha) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(orientation));
  std::vector<uint8_t> pixels = picture.Pixels;
  const size_t row = size_t(picture.Width) * channels;
  for (uint32_t y = 0; y < picture.Height; ++y)
    TIFFWriteScanline(tif, pixels.data() + y * row, y, 0);
  TIFFClose(tif);
  return ReadFile(path);
}

namespace {

int GifWriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

} // namespace

std::vector<uint8_t> EncodeGif(const QGifPicture& picture) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWriteToVector, &error);
  if (!gif) throw std::runtime_error("GIF encoding failed");
  int colours = 2;
  while (colours * 3 < int(picture.Palette.size())) colours *= 2;
  std::vector<GifColorType> table(size_t(colours), GifColorType{0, 0, 0});
  for (size_t i = 0; i + 2 < picture.Palette.size(); i += 3)
    table[i / 3] = GifColorType{picture.Palette[i], picture.Palette[i + 1], picture.Palette[i + 2]};
  ColorMapObject* map = GifMakeMapObject(colours, table.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, int(picture.ScreenWidth ? picture.ScreenWidth : picture.Width),
                    int(picture.ScreenHeight ? picture.ScreenHeight : picture.Height), 8, 0, map);
  auto frame = [&](int transparent, uint8_t shift) {
    if (transparent >= 0) {
      const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, int(picture.Left), int(picture.Top), int(picture.Width),
                     int(picture.Height), picture.Interlaced, nullptr);
    std::vector<GifPixelType> rows(picture.Indices);
    for (auto& p : rows) p = GifPixelType((p + shift) % colours);
    // An interlaced frame takes its rows in the order of its passes.
    std::vector<uint32_t> order;
    if (picture.Interlaced) {
      const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (uint32_t y = start[pass]; y < picture.Height; y += step[pass]) order.push_back(y);
    } else {
      for (uint32_t y = 0; y < picture.Height; ++y) order.push_back(y);
    }
    for (uint32_t y : order)
      EGifPutLine(gif, rows.data() + size_t(y) * picture.Width, int(picture.Width));
  };
  frame(picture.Transparent, 0);
  if (picture.SecondFrame) frame(-1, 1);
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return out;
}

namespace {

heif_error HeifWriteToVector(heif_context*, const void* data, size_t size, void* user) {
  auto* out = static_cast<std::vector<uint8_t>*>(user);
  out->insert(out->end(), static_cast<const uint8_t*>(data),
              static_cast<const uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

} // namespace

std::vector<uint8_t> EncodeHeif(const QRgbaPicture& picture, bool av1) {
  const heif_compression_format format = av1 ? heif_compression_AV1 : heif_compression_HEVC;
  if (!heif_have_encoder_for_format(format)) return {};
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, format, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(int(picture.Width), int(picture.Height), heif_colorspace_RGB,
                    picture.Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                    &image);
  heif_image_add_plane(image, heif_channel_interleaved, int(picture.Width), int(picture.Height), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const size_t row = size_t(picture.Width) * (picture.Alpha ? 4 : 3);
  for (uint32_t y = 0; y < picture.Height; ++y)
    std::memcpy(plane + size_t(y) * size_t(stride), picture.Pixels.data() + y * row, row);
  std::vector<uint8_t> out;
  if (heif_context_encode_image(ctx, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
    heif_writer writer{1, HeifWriteToVector};
    heif_context_write(ctx, &writer, &out);
  }
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

const char* const ForgedChunkTypes[6] = {"iTXt", "zTXt", "tEXt", "sPLT", "pCAL", "sCAL"};

std::vector<uint8_t> PngWithForgedChunk(const char* type, uint32_t length) {
  QPngPicture dot;
  std::vector<uint8_t> out = EncodePng(dot);
  out.resize(8 + 25); // the signature and the header chunk
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (24 - 8 * i)));
  out.insert(out.end(), type, type + 4);
  for (int i = 0; i < 16; ++i) out.push_back(uint8_t('a' + i));
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> TestCardRgb(uint32_t width, uint32_t height) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 3];
      q[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      q[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      q[2] = static_cast<uint8_t>((x + y) * 255 / (width + height));
    }
  return p;
}

} // namespace lumivale::testing
