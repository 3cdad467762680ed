// The few types and constants of the optional codec libraries that the
// decoders use, declared here so that the program builds without those
// libraries' headers (a Windows build has none of them) and reaches the
// libraries only through the addresses that the bindings look up at run
// time. Each declaration follows the library's public header of the same
// name; a test compiled against the real headers checks that they agree.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace lumivale::codec {

// --- libwebp (decode.h) ---

// The decoder's interface version that WebPGetFeaturesInternal checks.
constexpr int WebpDecoderAbiVersion = 0x0209;

struct WebpBitstreamFeatures {
  int Width;
  int Height;
  int HasAlpha;
  int HasAnimation;
  int Format; // 0 undefined or mixed, 1 lossy, 2 lossless
  uint32_t Pad[5];
};

using WebpGetFeaturesInternalFn = int (*)(const uint8_t* data, size_t size,
                                          WebpBitstreamFeatures* features, int version);
// Decodes into the caller's buffer; nullptr on failure.
using WebpDecodeIntoFn = uint8_t* (*)(const uint8_t* data, size_t size, uint8_t* output,
                                      size_t outputSize, int stride);

// --- libheif (heif.h) ---

struct HeifContext;
struct HeifImageHandle;
struct HeifImage;

// Returned by value; code 0 is success.
struct HeifError {
  int Code;
  int Subcode;
  const char* Message;
};

constexpr int HeifColorspaceRgb = 1;
constexpr int HeifChromaInterleavedRgb = 10;
constexpr int HeifChromaInterleavedRgba = 11;
constexpr int HeifChannelInterleaved = 10;

using HeifContextAllocFn = HeifContext* (*)();
using HeifContextFreeFn = void (*)(HeifContext*);
using HeifContextReadFromMemoryWithoutCopyFn = HeifError (*)(HeifContext*, const void* data,
                                                             size_t size, const void* options);
using HeifContextSetMaximumImageSizeLimitFn = void (*)(HeifContext*, int maximumWidth);
using HeifContextGetPrimaryImageHandleFn = HeifError (*)(HeifContext*, HeifImageHandle**);
using HeifImageHandleIntFn = int (*)(const HeifImageHandle*);
using HeifImageHandleReleaseFn = void (*)(const HeifImageHandle*);
using HeifDecodeImageFn = HeifError (*)(const HeifImageHandle*, HeifImage**, int colorspace,
                                        int chroma, const void* options);
using HeifImageGetIntFn = int (*)(const HeifImage*, int channel);
using HeifImageGetPlaneReadonlyFn = const uint8_t* (*)(const HeifImage*, int channel, int* stride);
using HeifImageReleaseFn = void (*)(const HeifImage*);

// --- libtiff (tiffio.h) ---

struct Tiff;
using TiffSize = ptrdiff_t;  // tmsize_t
using TiffOffset = uint64_t; // toff_t

using TiffReadWriteProc = TiffSize (*)(void* handle, void* buffer, TiffSize size);
using TiffSeekProc = TiffOffset (*)(void* handle, TiffOffset offset, int whence);
using TiffCloseProc = int (*)(void* handle);
using TiffSizeProc = TiffOffset (*)(void* handle);
using TiffMapFileProc = int (*)(void* handle, void** base, TiffOffset* size);
using TiffUnmapFileProc = void (*)(void* handle, void* base, TiffOffset size);
using TiffErrorHandler = void (*)(const char* module, const char* format, va_list args);

using TiffClientOpenFn = Tiff* (*)(const char* name, const char* mode, void* handle,
                                   TiffReadWriteProc read, TiffReadWriteProc write,
                                   TiffSeekProc seek, TiffCloseProc close, TiffSizeProc size,
                                   TiffMapFileProc map, TiffUnmapFileProc unmap);
using TiffCloseFn = void (*)(Tiff*);
using TiffGetFieldFn = int (*)(Tiff*, uint32_t tag, ...);
using TiffSetFieldFn = int (*)(Tiff*, uint32_t tag, ...);
using TiffReadRgbaImageOrientedFn = int (*)(Tiff*, uint32_t width, uint32_t height,
                                            uint32_t* raster, int orientation, int stopOnError);
using TiffSetHandlerFn = TiffErrorHandler (*)(TiffErrorHandler);

constexpr uint32_t TiffTagImageWidth = 256;
constexpr uint32_t TiffTagImageLength = 257;
constexpr uint32_t TiffTagOrientation = 274;
constexpr uint32_t TiffTagExtraSamples = 338;
constexpr int TiffOrientationTopLeft = 1;
constexpr int TiffSeekSet = 0; // the whence values of fseek
constexpr int TiffSeekCur = 1;
constexpr int TiffSeekEnd = 2;

// --- giflib (gif_lib.h) ---

using GifByte = uint8_t;

struct GifColor {
  GifByte Red, Green, Blue;
};

struct GifColorMap {
  int ColorCount;
  int BitsPerPixel;
  bool SortFlag;
  GifColor* Colors;
};

struct GifImageDesc {
  int Left, Top, Width, Height;
  bool Interlace;
  GifColorMap* ColorMap;
};

struct GifFile {
  int SWidth, SHeight;
  int SColorResolution;
  int SBackGroundColor;
  GifByte AspectByte;
  GifColorMap* SColorMap;
  int ImageCount;
  GifImageDesc Image;
  void* SavedImages;
  int ExtensionBlockCount;
  void* ExtensionBlocks;
  int Error;
  void* UserData;
  void* Private;
};

constexpr int GifOk = 1;
constexpr int GifRecordImageDesc = 2;
constexpr int GifRecordExtension = 3;
constexpr int GifRecordTerminate = 4;
constexpr int GifGraphicsExtension = 0xF9;

using GifInputFunc = int (*)(GifFile*, GifByte* buffer, int count);
using DGifOpenFn = GifFile* (*)(void* user, GifInputFunc read, int* error);
using DGifCloseFileFn = int (*)(GifFile*, int* error);
using DGifGetRecordTypeFn = int (*)(GifFile*, int* type);
using DGifGetImageDescFn = int (*)(GifFile*);
using DGifGetLineFn = int (*)(GifFile*, GifByte* line, int length);
using DGifGetExtensionFn = int (*)(GifFile*, int* code, GifByte** extension);
using DGifGetExtensionNextFn = int (*)(GifFile*, GifByte** extension);

} // namespace lumivale::codec
