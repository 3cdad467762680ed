// The encoders of the optional formats (libwebp, libtiff, giflib, libheif),
// which the Linux build's tests and benchmarks link; the Windows build has
// none of these libraries.
#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <libheif/heif.h>
#include <stdexcept>
#include <tiffio.h>
#include <webp/encode.h>

#include "support/fixtures.h"

namespace lumivale::testing {

namespace {

// Overwrites four bytes that are already in the vector, low byte first, so at + 4 must not pass
// its end. EncodeWebp uses it to fill in size fields it first appended as zeros.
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
  // VP8X stores each side less one in 24 bits, low byte first: a width of 16 is written as 15, 0,
  // 0. A side of 0 would wrap round.
  const uint32_t w = picture.Width - 1, h = picture.Height - 1;
  out.insert(out.end(), {flags, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(h),
                         uint8_t(h >> 8), uint8_t(h >> 16)});
  // The first 12 bytes of the simple file are its own RIFF header (tag, size, WEBP); what follows
  // is a whole chunk with its name and size, which can be taken over unchanged.
  out.insert(out.end(), simple.begin() + 12, simple.end());
  out.insert(out.end(), {'E', 'X', 'I', 'F', 0, 0, 0, 0});
  PutLe32(out, out.size() - 4, uint32_t(exif.size()));
  out.insert(out.end(), exif.begin(), exif.end());
  // RIFF chunks start at even offsets. The pad byte counts in the size of the whole file but not
  // in the chunk's own: 5 bytes of EXIF keep the size 5 and take up 6.
  if (exif.size() % 2) out.push_back(0);
  PutLe32(out, 4, uint32_t(out.size() - 8));
  return out;
}

// Reads three bytes a pixel whatever Alpha says, so the picture has to be one without alpha.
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
  // TIFFWriteScanline takes a buffer it may change, so it gets a copy and the caller's picture
  // stays as it was.
  std::vector<uint8_t> pixels = picture.Pixels;
  const size_t row = size_t(picture.Width) * channels;
  for (uint32_t y = 0; y < picture.Height; ++y)
    TIFFWriteScanline(tif, pixels.data() + y * row, y, 0);
  TIFFClose(tif);
  return ReadFile(path);
}

namespace {

// giflib hands over its output piece by piece; UserData is the vector given to EGifOpen. Returning
// anything but the length would count as a write error.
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
  // A GIF table's size has to be a power of two: 5 colours are 15 bytes, so 2 and 4 are too few
  // and 8 is taken. The entries left over stay black.
  int colours = 2;
  while (colours * 3 < int(picture.Palette.size())) colours *= 2;
  std::vector<GifColorType> table(size_t(colours), GifColorType{0, 0, 0});
  for (size_t i = 0; i + 2 < picture.Palette.size(); i += 3)
    table[i / 3] = GifColorType{picture.Palette[i], picture.Palette[i + 1], picture.Palette[i + 2]};
  ColorMapObject* map = GifMakeMapObject(colours, table.data());
  // Has to come before the screen description, which writes the file's signature; the transparency
  // extension belongs to GIF89a.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, int(picture.ScreenWidth ? picture.ScreenWidth : picture.Width),
                    int(picture.ScreenHeight ? picture.ScreenHeight : picture.Height), 8, 0, map);
  // Writes one frame. Each index moves on by shift and wraps at the table's size: with 4 colours
  // and a shift of 1, index 3 becomes 0. The second frame thus has the first one's shapes in other
  // colours.
  auto frame = [&](int transparent, uint8_t shift) {
    if (transparent >= 0) {
      const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, int(picture.Left), int(picture.Top), int(picture.Width),
                     int(picture.Height), picture.Interlaced, nullptr);
    std::vector<GifPixelType> rows(picture.Indices);
    for (auto& p : rows) p = GifPixelType((p + shift) % colours);
    // giflib does not reorder lines for an interlaced frame, so they are passed in file order: 8
    // rows go out as 0, 4, 2, 6, 1, 3, 5, 7.
    for (uint32_t y : GifRowOrder(picture.Height, picture.Interlaced))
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

std::vector<uint8_t> EncodeHeif(const QRgbaPicture& picture, bool av1,
                                const std::vector<uint8_t>& exif) {
  const heif_compression_format format = av1 ? heif_compression_AV1 : heif_compression_HEVC;
  // An empty result tells the caller that this libheif has no encoder for the format; a failed
  // encoding ends in an empty one too.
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
  // libheif may pad its rows, so stride can be more than row and the rows are copied one at a
  // time.
  for (uint32_t y = 0; y < picture.Height; ++y)
    std::memcpy(plane + size_t(y) * size_t(stride), picture.Pixels.data() + y * row, row);
  std::vector<uint8_t> out;
  heif_image_handle* handle = nullptr;
  if (heif_context_encode_image(ctx, image, encoder, nullptr, &handle).code == heif_error_Ok) {
    if (!exif.empty()) heif_context_add_exif_metadata(ctx, handle, exif.data(), int(exif.size()));
    heif_image_handle_release(handle);
    heif_writer writer{1, HeifWriteToVector};
    heif_context_write(ctx, &writer, &out);
  }
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

// Encodes the picture as AVIF, walks the units after the first mdat and spoils the first sequence
// header it meets, leaving the file's length and boxes as they were. The result is empty when
// there is no AV1 encoder or no such header is found.
std::vector<uint8_t> AvifWithBrokenSequenceHeader(const QRgbaPicture& picture) {
  std::vector<uint8_t> file = EncodeHeif(picture, true);
  const uint8_t mdat[] = {'m', 'd', 'a', 't'};
  auto box = std::search(file.begin(), file.end(), std::begin(mdat), std::end(mdat));
  // The coded picture: open bitstream units, each a header byte (its type
  // in bits 3 to 6, an extension byte when bit 2 is set, a size when bit 1
  // is), a LEB128 size and the payload.
  for (size_t at = size_t(box - file.begin()) + 4; box != file.end() && at < file.size();) {
    const uint8_t header = file[at++];
    if (header & 4) ++at;
    // Without a size there is no telling where the next unit starts, so the search ends.
    if (!(header & 2)) break;
    uint64_t size = 0;
    // Seven bits a byte, the lowest first, until one has its top bit clear: 0x85 0x01 gives 5 +
    // 128 = 133.
    for (int shift = 0; at < file.size(); shift += 7) {
      const uint8_t b = file[at++];
      size |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    // Type 1 is the sequence header: a header byte of 0x0A has 1 in bits 3 to 6 and bit 1 set for
    // a size.
    if (((header >> 3) & 0xF) == 1 && at < file.size()) {
      // The sequence header's profile and levels: all zero, the rest of
      // the header no longer fits its size.
      file[at] = 0;
      return file;
    }
    at += size_t(size);
  }
  return {};
}

} // namespace lumivale::testing
