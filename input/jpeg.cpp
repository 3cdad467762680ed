#include "input/jpeg.h"

#include <climits>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE declared first; jerror.h follows it.
#include <jpeglib.h>

#include <jerror.h>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "input/exif.h"
#include "input/picture.h"
#include "platform/file_service.h"

namespace lumivale {

namespace {

// libjpeg's fatal errors leave the decoder as EMon with libjpeg's text;
// libjpeg never sees its error handler return.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  MonSetErrorText(ecLibraryText, text);
  throw EMon(text);
}

// What the message handler needs to tell a truncated file from one that
// only lacks its end marker; reached through client_data.
struct QJpegEnd {
  bool Absorbing = false; // the scans of a multi-scan file are being read in
  bool EarlyEof = false;  // the file ended while they were
  bool Output = false;    // the rows are being decoded
  bool AllRows = false;   // every row is in the raster
};

// A file that ends early would otherwise be padded with an invented end
// marker and decoded as a grey-bottomed picture; it counts as a failure. The
// decoder reads ahead, so running out while the rows are decoded is a
// failure only once it really needs the missing data: it then reports
// hitting the marker. So does a scan cut short by a real marker, as in a
// forged header that claims 20000 x 20000 pixels over a few bytes of data:
// decoding that as a grey picture would write every one of its rows. A file
// that lacks only its end marker is whole. Other corrupt-data warnings are
// left to the decoder's own recovery.
//
// A progressive file is read in whole before its first row, so one that
// lacks only its end marker runs out at that point too; whether it lacks
// more is decided once its scans are in (WholeAfterEarlyEnd). An
// arithmetic-coded scan gives no sign when its data runs out (the coding
// fills the rest with zeros, and its encoders drop trailing zero bytes), so
// such a file that ends before its last row cannot be told from a cut one
// and is refused.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* end = static_cast<QJpegEnd*>(cinfo->client_data);
  // Once every row is out, the picture is whole whatever the rest of the
  // file holds (a missing end marker, junk after the last scan).
  if (end && end->AllRows) {
    cinfo->err->num_warnings++;
    return;
  }
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
    if (!end || reinterpret_cast<j_decompress_ptr>(cinfo)->arith_code) JpegErrorExit(cinfo);
    if (end->Absorbing)
      end->EarlyEof = true;
    else if (!end->Output)
      JpegErrorExit(cinfo);
  } else if (cinfo->err->msg_code == JWRN_HIT_MARKER) {
    JpegErrorExit(cinfo);
  }
  cinfo->err->num_warnings++;
}

// A multi-scan file that ended while its scans were read in is whole when
// it lacks only its end marker: progressive, with every coefficient of
// every component refined to its full precision by the scans that came.
bool WholeAfterEarlyEnd(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode || !info.coef_bits) return false;
  for (int c = 0; c < info.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info.coef_bits[c][k] != 0) return false;
  return true;
}

// How many 8 x 8 blocks one byte of coded data can stand for at most. Every
// block of every component is coded at least once, and a Huffman code is
// at least one bit long: eight blocks a byte is a hard limit (real files
// need two bits a block and more). Arithmetic coding has no such floor: it
// codes a flat picture of any size in a few bytes, so a header claiming a
// huge picture over a few hundred bytes cannot be told from one by its
// data. There the limit bounds what a file may cost instead: eight times
// the Huffman limit, so that it costs no more than a Huffman-coded file
// eight times its size could. Photos stay far below it (the sample photos
// take at most 8 blocks a byte arithmetic-coded at quality 20, 26 at
// quality 5); flat pictures, and quality 1 with its flat blocks, go past it
// and are refused.
constexpr int64_t HuffmanBlocksPerByte = 8;
constexpr int64_t ArithmeticBlocksPerByte = 64;

// Whether the coded data after the first scan header can hold every block
// that the frame header claims. Asked before the decoder reserves anything
// for the picture: a multi-scan file's coefficient buffers, the raster.
bool DataCanHoldBlocks(const jpeg_decompress_struct& info) {
  int64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    blocks += int64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
  const int64_t perByte = info.arith_code ? ArithmeticBlocksPerByte : HuffmanBlocksPerByte;
  return blocks <= perByte * int64_t(info.src->bytes_in_buffer);
}

// The orientation recorded in the file's first EXIF segment, 1 when none.
int32_t SavedOrientation(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif", 5) == 0)
      return ExifOrientation(m->data, m->data_length);
  return OrientationAsStored;
}

// Releases, on every exit, the file image and the decompressor.
struct QJpegJob {
  uint8_t* Data = nullptr;
  int32_t DataSize = 0;
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Errors{};
  jpeg_progress_mgr Progress{};
  bool Created = false;
  uint8_t* Row = nullptr; // conversion row for CMYK files

  ~QJpegJob() {
    if (Created) jpeg_destroy_decompress(&Info);
    MemFree(Row);
    MemFree(Data);
  }
};

// CMYK to blue, green, red. Files with the Adobe marker store the inks
// inverted (0 = full ink), as the common editors write them.
void CmykRowToBgr(const uint8_t* src, uint8_t* dest, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x, src += 4, dest += 3) {
    uint32_t c = src[0], m = src[1], y = src[2], k = src[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    dest[0] = static_cast<uint8_t>((y * k + 127) / 255);
    dest[1] = static_cast<uint8_t>((m * k + 127) / 255);
    dest[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

// Two frames of its own keep a failure from reaching a caller's frame: the
// first covers the file, the header and the checks (a failure there leaves
// the raster untouched), the second the rows. The raster is allocated
// between them, so a failure inside the rows never takes a block away from
// under the record.
void DecodeJpeg(const std::string& fileName, QRaster& raster, int32_t* orientation) {
  QJpegJob job;
  jpeg_decompress_struct& info = job.Info;
  bool cmyk = false;
  QJpegEnd end;
  MonRun([&] {
    ReadFileImage(fileName, job.Data, job.DataSize);
    info.err = jpeg_std_error(&job.Errors);
    job.Errors.error_exit = JpegErrorExit;
    job.Errors.emit_message = JpegEmitMessage;
    jpeg_create_decompress(&info);
    job.Created = true;
    info.client_data = &end;
    // libjpeg reports its progress every few rows, and every few rows of each
    // scan of a progressive file: there the load poll runs.
    job.Progress.progress_monitor = [](j_common_ptr) { LoadPollCheck(); };
    info.progress = &job.Progress;
    jpeg_mem_src(&info, job.Data, static_cast<unsigned long>(job.DataSize));
    // The EXIF segments are kept for the orientation; each is at most 64 KB
    // of the file.
    if (orientation) jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) MonSetError(ieInvalidFormat);
    if (orientation) *orientation = SavedOrientation(info);

    // A header may claim up to 65500 x 65500 pixels: anything past the
    // supported range, or whose pixels would not fit the raster's size, is
    // refused before the decoder or the raster allocates a byte.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > PictureMaxDimension ||
        info.image_height > PictureMaxDimension)
      MonSetError(ieFormatNotSupported);
    RasterCheckedSize(static_cast<int32_t>(info.image_width),
                      static_cast<int32_t>(info.image_height), 3);
    // So is a header claiming more than the rest of the file can hold: a
    // forged or cut file, whose decode would otherwise fill a picture of
    // that size, or reserve a multi-scan file's coefficients for it.
    if (!DataCanHoldBlocks(info)) MonSetError(ieDataCorrupted);

    cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.scale_num = 1;
    info.scale_denom = 1;
    info.buffered_image = FALSE;
    info.quantize_colors = FALSE;
    // Progressive files keep all coefficients in memory; a gigabyte covers
    // the supported range of ordinary photos and stops a forged header from
    // taking the machine's memory.
    info.mem->max_memory_to_use = 1L << 30;

    end.Absorbing = true;
    jpeg_start_decompress(&info);
    end.Absorbing = false;
    if (end.EarlyEof && !WholeAfterEarlyEnd(info)) MonSetError(ieDataCorrupted);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != (cmyk ? 4 : 3))
      MonSetError(ieFormatNotSupported);
    if (cmyk) MemAlloc(job.Row, static_cast<int32_t>(info.output_width * 4));
  });

  const uint32_t width = info.output_width;
  const uint32_t height = info.output_height;
  RasterAlloc(raster, static_cast<int32_t>(width), static_cast<int32_t>(height), 24);
  const size_t lineBytes = static_cast<size_t>(width) * 3;
  uint8_t* pixels = raster.Pixels;

  MonRun([&] {
    end.Output = true;
    if (!cmyk) {
      // Rows go straight into the raster, a few at a time.
      JSAMPROW rows[16];
      while (info.output_scanline < height) {
        const uint32_t first = info.output_scanline;
        uint32_t count = height - first;
        if (count > 16) count = 16;
        for (uint32_t i = 0; i < count; ++i) rows[i] = pixels + (first + i) * lineBytes;
        if (jpeg_read_scanlines(&info, rows, count) == 0) MonSetError(ieCannotDecompress);
      }
    } else {
      const bool inverted = info.saw_Adobe_marker;
      while (info.output_scanline < height) {
        const uint32_t y = info.output_scanline;
        JSAMPROW row = job.Row;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) MonSetError(ieCannotDecompress);
        CmykRowToBgr(job.Row, pixels + y * lineBytes, width, inverted);
      }
    }
    end.AllRows = true;
    jpeg_finish_decompress(&info);
  });
}

} // namespace

bool LoadJpegPicture(const std::string& fileName, QRaster& raster, QPictureLoad* load) {
  if (load) load->Orientation = OrientationAsStored;
  try {
    DecodeJpeg(fileName, raster, load ? &load->Orientation : nullptr);
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace lumivale
