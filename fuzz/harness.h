// Fuzzing harnesses: one entry per surface that reads outside input. Each
// takes one input, runs it through the product code and checks what must
// hold for every input (no leftover tracked blocks, files or frames; results
// that agree with an independent reading of the rules). A broken rule ends
// the process through FuzzCheck, which libFuzzer reports as a finding and a
// test reports as a crash. The same functions run the fuzzers (fuzz_main.cpp)
// and replay the regression files in the normal test suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivale {

// PngReadFile on the input as a file.
int FuzzPngReader(const uint8_t* data, size_t size);
// LoadJpegPicture on the input as a file.
int FuzzJpegLoader(const uint8_t* data, size_t size);
// LoadPicture: the first byte picks the file name (JPEG, PNG, both, neither,
// the optional formats, a folder named like a picture) and, with its high
// bit, a transition picture's load (as stored); the rest is the file. A
// photo is fitted as the show fits it, with the options the input's length
// picks; every file's EXIF date is read as the caption reads it.
int FuzzLoadPicture(const uint8_t* data, size_t size);
// The optional formats' loaders on the input as a file.
int FuzzWebpLoader(const uint8_t* data, size_t size);
int FuzzHeifLoader(const uint8_t* data, size_t size);
int FuzzTiffLoader(const uint8_t* data, size_t size);
int FuzzGifLoader(const uint8_t* data, size_t size);
// ExifOrientation and ExifDateTaken on the input as an EXIF block, and
// PictureExifDate on it as a file when it starts as a TIFF file.
int FuzzExifReader(const uint8_t* data, size_t size);
// Profile files: INI text, then section, key and value separated by NUL
// bytes. Reads, writes, reads back; every other key keeps its value.
int FuzzIniFile(const uint8_t* data, size_t size);
// ParseCommandLine against an independent reading of the switch rules.
int FuzzCommandLine(const uint8_t* data, size_t size);
// IniStrToInt against an independent conversion, IniReadInt through a file,
// and the round trip of every 32-bit value in decimal and hexadecimal.
int FuzzIniInteger(const uint8_t* data, size_t size);
// DecodeTextEscapes against an independent decoder, and TranslateText.
int FuzzTextEscapes(const uint8_t* data, size_t size);
// The show's state file: RoundDecode against the rules of the format, then
// the input as the state file of a show over the photos RoundFuzzPhotos
// (recalled into a picker, written back, read again).
int FuzzRoundReader(const uint8_t* data, size_t size);
// That show's library, below its photos folder; the seeds' rounds name them.
constexpr size_t RoundFuzzPhotoCount = 6;
extern const char* const RoundFuzzPhotos[RoundFuzzPhotoCount];

struct QFuzzHarness {
  const char* Name; // the fuzzer is fuzz_<Name>, its regression files regress/<Name>/
  int (*Run)(const uint8_t* data, size_t size);
};
extern const QFuzzHarness FuzzHarnesses[];
extern const size_t FuzzHarnessCount;

// Ends the process with What on stderr when Condition is false.
void FuzzCheck(bool condition, const char* what);

// A path inside this process's scratch folder (on /dev/shm when there is
// one); the folder and everything in it go at exit.
std::string FuzzScratchPath(const std::string& name);

// Writes Size bytes of Data to Path, replacing it.
void FuzzWriteFile(const std::string& path, const void* data, size_t size);

} // namespace lumivale
