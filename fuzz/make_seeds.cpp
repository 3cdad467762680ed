// Draws the seed corpora of the fuzzers: small valid PNG files of every
// colour type and bit depth (plain, interlaced, with resolution and
// transparency chunks), small JPEG files (grey, colour at two samplings,
// CMYK with and without the Adobe marker, progressive, arithmetic, with
// restart markers), small WebP, TIFF, GIF, HEIF and AVIF files, EXIF
// blocks, the texts of the settings, command-line and escape harnesses, and
// state files of the show's round.
// Usage: make_seeds <folder>; one sub-folder per harness.

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include "fuzz/harness.h"
#include "slideshow/round.h"
#include "support/fixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Set once by main before the first seed is made; Save builds each path below it.
std::string Root;

void Save(const std::string& harness, const std::string& name, const Bytes& data) {
  // The result of mkdir is ignored because the folder usually exists from an earlier seed. If it
  // could not be made, the fopen below fails and ends the program.
  const std::string folder = Root + "/" + harness;
  ::mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // fclose is part of the check because buffered bytes may fail to reach the disk only when the
  // file is closed. Empty data skips fwrite, and an empty file is a valid seed.
  if (!f || (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// The copy goes by the string's length, not up to a NUL, so the INI seeds keep their NUL
// separators.
void SaveText(const std::string& harness, const std::string& name, const std::string& text) {
  Save(harness, name, Bytes(text.begin(), text.end()));
}

// A picture seed is also a LoadPicture seed: the first byte picks the name
// (0 photo.jpg, 2 photo.png, 4 photo.jpg.png, 6 photo.bmp) and, with its
// high bit (AsStored), a transition picture's load.
constexpr unsigned char AsStored = 0x80;
// A picture seed is also a LoadPicture seed: the first byte picks the name
// (0 photo.jpg, 2 photo.png, 4 photo.jpg.png, 6 photo.bmp).
void SavePicture(const std::string& harness, const std::string& name, const Bytes& data,
                 unsigned char selector) {
  // The bare file feeds the format's own harness. The copy with the selector goes into the one
  // "picture" folder under the same name, so names must differ between formats or the later seed
  // replaces the earlier.
  Save(harness, name, data);
  Bytes withName;
  withName.push_back(selector);
  withName.insert(withName.end(), data.begin(), data.end());
  Save("picture", name, withName);
}

// Output callback of libpng: the I/O pointer is the vector that MakePng passed to
// png_set_write_fn, so the file grows in memory.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Empty but needed: given a null flush function, libpng falls back to its default, which treats
// the I/O pointer as a FILE.
void PngFlush(png_structp) {}

// Samples follow a simple pattern so that the filters and the compressor
// have something to work on; every sample stays within the depth.
Bytes MakePng(int width, int height, int colorType, int depth, bool interlaced, bool phys,
              bool trns) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler of its own, libpng reports a failure by jumping back here. The branch
  // only exits, so it does not matter that the jump skips destructors.
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "make_seeds: libpng failed\n");
    std::exit(1);
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  int channels = 1;
  if (colorType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // The palette has an entry for each value a sample can take, 4 for depth 2, so no pixel points
    // outside it.
    std::vector<png_color> palette(size_t(1) << depth);
    for (size_t i = 0; i < palette.size(); ++i)
      palette[i] = {png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 5)};
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (trns) {
      // A tRNS chunk may be shorter than the palette; entries after these two stay opaque. Two
      // also fit the smallest palette, that of depth 1.
      png_byte alpha[2] = {0, 128};
      png_set_tRNS(png, info, alpha, 2, nullptr);
    }
  } else if (trns && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB)) {
    // Here the chunk names one transparent colour: gray counts for the grey type, the other three
    // for RGB. The types with an alpha channel cannot carry the chunk and get none.
    png_color_16 colour{};
    colour.gray = 1;
    colour.red = colour.green = colour.blue = 1;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  // The two axes differ, so the seed describes pixels that are not square.
  if (phys) png_set_pHYs(png, info, 3780, 2835, PNG_RESOLUTION_METER);
  png_write_info(png, info);

  const int bitsPerPixel = channels * depth;
  // Each row starts on a byte, so its bits are rounded up: 9 pixels of 1 bit take 2 bytes.
  const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
  const unsigned maxSample = (1u << depth) - 1;
  std::vector<Bytes> rows(height, Bytes(rowBytes));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < height; ++y) {
    Bytes& row = rows[y];
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const unsigned sample = unsigned(x * 7 + y * 13 + c * 29) % (maxSample + 1);
        const size_t bit = size_t((x * channels + c) * depth);
        if (depth == 16) {
          // PNG stores 16-bit samples with the high byte first.
          row[bit / 8] = png_byte(sample >> 8);
          row[bit / 8 + 1] = png_byte(sample);
        } else if (depth == 8) {
          row[bit / 8] = png_byte(sample);
        } else {
          // The leftmost pixel takes the highest bits. At depth 2, pixel 1 starts at bit 2 and is
          // shifted by 8 - 2 - 2 = 4. OR is enough because the rows start zeroed.
          row[bit / 8] |= png_byte(sample << (8 - depth - bit % 8));
        }
      }
    // The pointers stay valid until the write because rows got its full height at the start and is
    // not resized.
    pointers.push_back(row.data());
  }
  // Takes the complete rows even for an interlaced file; libpng picks out the pixels of each pass
  // itself.
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void MakePngSeeds() {
  struct Kind {
    int ColorType;
    const char* Name;
    std::vector<int> Depths;
  };
  const Kind kinds[] = {
      {PNG_COLOR_TYPE_GRAY, "grey", {1, 2, 4, 8, 16}},
      {PNG_COLOR_TYPE_RGB, "rgb", {8, 16}},
      {PNG_COLOR_TYPE_PALETTE, "indexed", {1, 2, 4, 8}},
      {PNG_COLOR_TYPE_GRAY_ALPHA, "greyalpha", {8, 16}},
      {PNG_COLOR_TYPE_RGB_ALPHA, "rgba", {8, 16}},
  };
  for (const Kind& k : kinds)
    for (int depth : k.Depths) {
      const std::string base = std::string(k.Name) + std::to_string(depth);
      SavePicture("png", base + ".png", MakePng(5, 3, k.ColorType, depth, false, false, false), 2);
      SavePicture("png", base + "_interlaced.png",
                  MakePng(9, 9, k.ColorType, depth, true, true, false), 4);
      if (depth == 8 || k.ColorType == PNG_COLOR_TYPE_PALETTE)
        SavePicture("png", base + "_trns.png",
                    MakePng(3, 4, k.ColorType, depth, false, false, true), 2);
    }
  // tRNS chunks as transition pictures carry them: one that marks every
  // entry opaque, one beside an eXIf chunk; as photos and as stored.
  const std::pair<const char*, Bytes> chunks[] = {
      {"indexed_opaque_trns", lumivale::testing::IndexedPngWithOpaqueTrns()},
      {"grey1_trns_exif", lumivale::testing::GreyBitPngWithTrns()},
  };
  for (const auto& [name, bytes] : chunks) {
    SavePicture("png", std::string(name) + ".png", bytes, 2);
    Bytes stored = {AsStored | 2};
    stored.insert(stored.end(), bytes.begin(), bytes.end());
    Save("picture", std::string(name) + "_as_stored.png", stored);
  }
}

struct QJpegOptions {
  J_COLOR_SPACE In = JCS_RGB;
  int Components = 3;
  // For CMYK input this also picks the stored colour space: YCCK with the marker, plain CMYK
  // without.
  bool Adobe = true;
  bool Progressive = false;
  bool Arithmetic = false;
  // Counted in MCUs; 0 writes no restart markers.
  int Restart = 0;
  int Sampling = 2; // horizontal and vertical factor of the first component
};

Bytes MakeJpeg(int width, int height, const QJpegOptions& o) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard handler prints the message and exits on a fatal error, so the calls below have no
  // result to check.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates and enlarges the memory itself. The pointer and
  // size are final only after jpeg_finish_compress, and the caller must free the buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = o.Components;
  info.in_color_space = o.In;
  // Needs the input colour space set above, and resets the settings changed below, so the order
  // must stay.
  jpeg_set_defaults(&info);
  // Must come before the marker and sampling lines, since choosing a colour space sets both again.
  if (o.In == JCS_CMYK) jpeg_set_colorspace(&info, o.Adobe ? JCS_YCCK : JCS_CMYK);
  info.write_Adobe_marker = o.Adobe ? TRUE : FALSE;
  info.comp_info[0].h_samp_factor = o.Sampling;
  info.comp_info[0].v_samp_factor = o.Sampling;
  jpeg_set_quality(&info, 80, TRUE);
  // The scan script is built from the colour space and component count, so those must be settled
  // by now.
  if (o.Progressive) jpeg_simple_progression(&info);
  info.arith_code = o.Arithmetic ? TRUE : FALSE;
  info.restart_interval = static_cast<unsigned>(o.Restart);
  jpeg_start_compress(&info, TRUE);
  Bytes row(size_t(width) * o.Components);
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < o.Components; ++c)
        row[size_t(x * o.Components + c)] = (unsigned char)((x * 23 + y * 41 + c * 70) & 255);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied out before the buffer is freed; jpeg_destroy_compress leaves that buffer to the caller.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

void MakeJpegSeeds() {
  QJpegOptions grey;
  grey.In = JCS_GRAYSCALE;
  grey.Components = 1;
  grey.Sampling = 1;
  SavePicture("jpeg", "grey.jpg", MakeJpeg(9, 7, grey), 0);
  QJpegOptions colour;
  // With sampling 2 an MCU is 16 pixels wide, so a width of 17 forces a second one with a single
  // real column.
  SavePicture("jpeg", "colour420.jpg", MakeJpeg(17, 9, colour), 0);
  // The change stays for the later uses of colour, so one_pixel.jpg and named_bmp.jpg are 4:4:4
  // too.
  colour.Sampling = 1;
  SavePicture("jpeg", "colour444.jpg", MakeJpeg(3, 5, colour), 1);
  SavePicture("jpeg", "one_pixel.jpg", MakeJpeg(1, 1, colour), 0);
  QJpegOptions cmyk;
  cmyk.In = JCS_CMYK;
  cmyk.Components = 4;
  cmyk.Sampling = 1;
  SavePicture("jpeg", "cmyk_adobe.jpg", MakeJpeg(6, 4, cmyk), 0);
  cmyk.Adobe = false;
  SavePicture("jpeg", "cmyk_plain.jpg", MakeJpeg(6, 4, cmyk), 0);
  QJpegOptions progressive;
  progressive.Progressive = true;
  // Selector 4 puts JPEG content under a name ending in .png.
  SavePicture("jpeg", "progressive.jpg", MakeJpeg(16, 16, progressive), 4);
  QJpegOptions arithmetic;
  arithmetic.Arithmetic = true;
  SavePicture("jpeg", "arithmetic.jpg", MakeJpeg(8, 8, arithmetic), 0);
  QJpegOptions restart;
  // A 24 by 16 picture at sampling 2 has two MCUs, so an interval of 1 puts one marker between
  // them.
  restart.Restart = 1;
  SavePicture("jpeg", "restart.jpg", MakeJpeg(24, 16, restart), 0);
  // A picture under a name that no decoder takes.
  SavePicture("jpeg", "named_bmp.jpg", MakeJpeg(2, 2, colour), 6);
}

void MakeTextSeeds() {
  const char* inis[][2] = {
      {"empty", ""},
      {"plain", "[Main]\nImageDelay=6\n"},
      {"two_sections", "; settings\n[Other]\nName=value\n\n[Main]\nImageDelay = 12 \nZoom=1\n"},
      {"crlf", "[Main]\r\nImageDelay=\"7\"\r\n[Tail]\r\nA='b'\r\n"},
      {"no_final_newline", "[main]\nimagedelay=$0A"},
      {"duplicates", "[Main]\nImageDelay=1\nImageDelay=2\n[Main]\nImageDelay=3\n"},
      {"odd_lines", "junk\n[Broken\n=novalue\n[Main]\n#comment=1\n  [Other]  \nkey=[x]\n"},
      {"utf8_mark", "\xEF\xBB\xBF[Main]\r\nImageDelay=6\r\nName=Zo\xC3\xAB\r\n"},
      {"cr_only", "[Main]\rImageDelay=6\r[Tail]\rA=1"},
      // UTF-16 after its mark, as far as a seed without zero bytes goes.
      {"utf16_mark", "\xFF\xFE\x5B\xD8\x4D\xDC\x0A\x0D"},
  };
  for (auto& [name, text] : inis) {
    std::string t = text;
    SaveText("ini", name, t);
    // With a section, key and value of their own.
    SaveText("ini", std::string(name) + "_write", t + std::string("\0Other\0Name\0new value", 21));
  }
  const char* lines[] = {"",
                         "/s",
                         "-S",
                         "/p 1234",
                         "/P:1234",
                         "/p1234",
                         "/c:5678",
                         "/p abc12x34",
                         "/d",
                         "/x",
                         "/",
                         "C:\\My-Saver\\show.scr",
                         "\"C:\\a b\\s.scr\" /s",
                         "/p 99999999999999999999"};
  for (size_t i = 0; i < sizeof lines / sizeof *lines; ++i)
    SaveText("cmdline", "line" + std::to_string(i), lines[i]);
  const char* numbers[] = {"7",         "0",    "31",   "-5", "12abc",       "$0A",
                           "0x1f",      "x7F",  "  42", "+3", "-2147483648", "2147483648",
                           "$FFFFFFFF", "-$10", "0x",   ""};
  for (size_t i = 0; i < sizeof numbers / sizeof *numbers; ++i)
    SaveText("iniint", "number" + std::to_string(i), numbers[i]);
  const char* escapes[] = {
      "##",         "#n",  "#t", "#.#:", "a#xb", "end#", "&Don#.t show this message again.",
      "N&o to All", "###", "#"};
  for (size_t i = 0; i < sizeof escapes / sizeof *escapes; ++i)
    SaveText("escapes", "text" + std::to_string(i), escapes[i]);
}

// The optional formats, made with the tests' encoders: still and animated,
// opaque and transparent, oriented, and the EXIF blocks on their own. The
// picture selector bytes pick .webp (8), .gif (9), .tif (10) and .heic (11).
lumivale::testing::QRgbaPicture SeedPicture(uint32_t width, uint32_t height, bool alpha) {
  lumivale::testing::QRgbaPicture p;
  p.Width = width;
  p.Height = height;
  p.Alpha = alpha;
  for (uint32_t i = 0; i < width * height; ++i) {
    // The casts keep the low byte, so larger pictures wrap: at i = 52 the blue value 255 - 260
    // becomes 251.
    p.Pixels.insert(p.Pixels.end(), {uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i * 5)});
    if (alpha) p.Pixels.push_back(uint8_t(i * 29));
  }
  return p;
}

void MakeOptionalSeeds() {
  using namespace lumivale::testing;
  SavePicture("webp", "lossless.webp", EncodeWebp(SeedPicture(7, 5, false)), 8);
  SavePicture("webp", "alpha.webp", EncodeWebp(SeedPicture(6, 4, true)), 8);
  SavePicture("webp", "lossy.webp", EncodeWebpLossy(SeedPicture(9, 9, false)), 8);
  SavePicture("webp", "exif.webp", EncodeWebp(SeedPicture(3, 2, false), ExifWithOrientation(6)), 8);
  SavePicture("tiff", "rgb.tif", EncodeTiff(SeedPicture(5, 3, false)), 10);
  SavePicture("tiff", "rgba.tif", EncodeTiff(SeedPicture(4, 4, true)), 10);
  SavePicture("tiff", "oriented.tif", EncodeTiff(SeedPicture(3, 2, false), 8), 10);
  QGifPicture gif;
  gif.Width = 6;
  gif.Height = 9;
  gif.Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 7, 7, 7};
  for (uint32_t i = 0; i < gif.Width * gif.Height; ++i) gif.Indices.push_back(uint8_t(i % 4));
  SavePicture("gif", "plain.gif", EncodeGif(gif), 9);
  gif.Transparent = 2;
  gif.Interlaced = true;
  gif.SecondFrame = true;
  SavePicture("gif", "transparent_interlaced_animated.gif", EncodeGif(gif), 9);
  for (bool av1 : {false, true}) {
    const Bytes heif = EncodeHeif(SeedPicture(16, 16, av1), av1);
    if (!heif.empty()) SavePicture("heif", av1 ? "alpha.avif" : "plain.heic", heif, 11);
  }
  for (int o = 1; o <= 8; ++o) {
    Save("exif", "orientation" + std::to_string(o) + ".bin", ExifWithOrientation(o, o % 2 == 0));
    // The entry as cameras also write it: a LONG, a signed LONG.
    Save("exif", "long" + std::to_string(o) + ".bin", ExifWithOrientation(o, o % 2 == 1, 4));
    Save("exif", "slong" + std::to_string(o) + ".bin", ExifWithOrientation(o, o % 2 == 0, 9));
    Bytes named = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes block = ExifWithOrientation(o);
    named.insert(named.end(), block.begin(), block.end());
    Save("exif", "named" + std::to_string(o) + ".bin", named);
  }
  // The day a photo was taken, beside an orientation or alone, in either
  // byte order, with the pointer as a LONG or an IFD; and in the files that
  // carry such a block.
  const Bytes dated = ExifWithDateTaken("2019:07:14 10:15:00", false, 6);
  Save("exif", "date_le.bin", dated);
  Save("exif", "date_be.bin", ExifWithDateTaken("2019:07:14 10:15:00", true));
  Save("exif", "date_ifd.bin", ExifWithDateTaken("2001-02-03 04:05:06", true, 3, 13));
  Bytes namedDate = {'E', 'x', 'i', 'f', 0, 0};
  namedDate.insert(namedDate.end(), dated.begin(), dated.end());
  Save("exif", "date_named.bin", namedDate);
  SavePicture("webp", "dated.webp", EncodeWebp(SeedPicture(3, 2, false), dated), 8);
  const Bytes heif = EncodeHeif(SeedPicture(16, 16, false), false, dated);
  if (!heif.empty()) SavePicture("heif", "dated.heic", heif, 11);
  SavePicture("tiff", "exif_block.tif", dated, 10);
  QJpegPicture jpeg;
  jpeg.Width = 4;
  jpeg.Height = 4;
  jpeg.Pixels.assign(4 * 4 * 3, 99);
  jpeg.Exif = dated;
  SavePicture("jpeg", "dated.jpg", EncodeJpeg(jpeg), 0);
}

} // namespace

// State files of the show's round over the harness's library: every kind
// a show writes, and a few that it must refuse.
void MakeRoundSeeds() {
  using lumivale::QRoundState;
  using lumivale::RoundEncode;
  auto key = [](size_t photo) { return lumivale::RoundPhotoKey(lumivale::RoundFuzzPhotos[photo]); };
  auto round = [&](std::vector<size_t> photos, int last) {
    QRoundState state;
    for (size_t p : photos) state.Shown.push_back(key(p));
    std::sort(state.Shown.begin(), state.Shown.end());
    state.HasLast = last >= 0;
    state.Last = last >= 0 ? key(size_t(last)) : 0;
    return RoundEncode(state);
  };
  const std::string half = round({0, 2, 5}, 2);
  SaveText("round", "empty", round({}, -1));
  SaveText("round", "first", round({3}, 3));
  SaveText("round", "half", half);
  SaveText("round", "all", round({0, 1, 2, 3, 4, 5}, 4));
  SaveText("round", "last_only", round({}, 1));
  SaveText("round", "foreign", RoundEncode({{1, 2, 3}, true, 2})); // keys of no photo here
  SaveText("round", "two_files", round({0, 1}, -1) + half);
  SaveText("round", "truncated", half.substr(0, half.size() - 3));
  std::string version = half;
  version[4] = 2;
  SaveText("round", "version2", version);
  SaveText("round", "text", "[Main]\nImageDelay=6\n");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  Root = argv[1];
  ::mkdir(Root.c_str(), 0755);
  MakePngSeeds();
  MakeJpegSeeds();
  MakeOptionalSeeds();
  MakeTextSeeds();
  MakeRoundSeeds();
  return 0;
}
