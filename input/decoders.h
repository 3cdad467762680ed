// The decoder table: one row for every picture format the program reads.
// A row holds all the program knows of its format: the kind, the test of a
// file's first bytes, the file-name extensions, the optional codec library
// it needs and its loader. The choice of a decoder by content and by name,
// the patterns the picture catalogues list and the dispatch of LoadPicture
// all read the table, in its order: the first row that matches decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input/codecs.h"
#include "input/exif.h"
#include "raster/raster.h"

namespace lumivale {

// The kinds of picture file the program can decode: JPEG and PNG always,
// the optional formats while their codec library is bound, and the formats
// the system's own decoders read (pkSystem, the picture service of
// platform/picture_service.h: none on Linux, those of the Windows Imaging
// Component on Windows).
enum TPictureKind : int32_t { pkNone, pkJpeg, pkPng, pkTiff, pkGif, pkWebp, pkHeif, pkSystem };

// What a picture is loaded for.
enum TLoadMode : int32_t {
  // A photo to show: turned upright as the file records, with every kind
  // of transparency the file has, and 32 bits only when some pixel is
  // transparent.
  lmShow,
  // A transition picture, whose pixel values become a mask: the pixels as
  // the file stores them, not turned, a PNG's tRNS chunk not applied, in the
  // layout the decoder gives them (8 bits for grey and indexed PNG files).
  lmAsStored,
};

// One load: what the caller asks for, and what the loader reports beside
// the pixels.
struct QPictureLoad {
  TLoadMode Mode = lmShow;
  // Set by the loader: the orientation the file records beside its pixels
  // (1 to 8); 1 when it records none, or when the decoder has turned the
  // pixels itself.
  int32_t Orientation = OrientationAsStored;
};

// The signature of every loader: decodes the file into Raster, the pixels
// as stored (never turned) in the layout that Load's mode asks for, and
// reports there the orientation the file records; without Load, as for a
// photo, with no orientation reported. True on success; false for every
// failure, a missing codec library among them.
using TPictureLoader = bool (*)(const std::string& fileName, QRaster& raster, QPictureLoad* load);

// How many of a file's first bytes the signature tests are given (all of a
// shorter file).
constexpr size_t DecoderHeadSize = 32;

// One row of the table.
struct QDecoder {
  TPictureKind Kind;
  // Whether a file's first bytes, Head[0..Size), are this format's.
  bool (*Signature)(const uint8_t* head, size_t size);
  // The extensions of the format's file names, each with its dot, in lower
  // case, run together (".jpg.jpeg").
  const char* Extensions;
  // For a row whose extensions only the system knows (the decoders it has
  // installed): appends them, each with its dot, in any case; nullptr for a
  // row with fixed extensions only. It runs at every listing, so a source
  // that is slow to ask keeps its answer from the first call.
  void (*SystemExtensions)(std::vector<std::string>& extensions);
  // The optional codec library the loader runs on; clNoLibrary for none.
  TCodecLibrary Library;
  TPictureLoader Load;
};

// The program's decoders, JPEG and PNG first: a row added later never takes
// their files or their names.
std::span<const QDecoder> Decoders();

// The row of Kind in the program's table, available or not; nullptr for
// pkNone.
const QDecoder* DecoderOfKind(TPictureKind kind);

// Whether Row can decode now: it needs no library, or its library is bound.
// Binds the optional codec libraries first (once per run).
bool DecoderAvailable(const QDecoder& row);

// The first available row of Table whose signature the first bytes
// Head[0..Size) show; nullptr when none does.
const QDecoder* DecoderOfContent(std::span<const QDecoder> table, const uint8_t* head, size_t size);

// The first available row of Table that lists the extension of Name (any
// case); nullptr when none does, or when the last dot of Name belongs to a
// folder.
const QDecoder* DecoderOfName(std::span<const QDecoder> table, const std::string& fileName);

// The extensions (with the dot, in lower case) of every available row of
// Table in table order, each once.
std::vector<std::string> DecoderExtensions(std::span<const QDecoder> table);

} // namespace lumivale
