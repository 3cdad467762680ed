// Error categories, codes and their fixed English texts.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

enum : int32_t {
  ecLibraryText = 1,
  ecText = 2,
  ecException = 3,
  ecGeneral = 4,
  ecMemory = 5,
  ecFile = 6,
  ecImage = 7,
  ecAudio = 8,
  ecAvi = 9,
  ecAviSubsystem = 10,
  ecVideoForWindows = 11,
  ecMovie = 12,
  ecWav = 13,
  ecMovieAlt = 14,
  ecKrx = 15,
  ecUni = 16,
  ecFlic = 17,
  ecAcm = 19,
  ecWinMM = 20,
};

// The code whose message is MonLastError.Text; also "no index" and the
// handle of a failed file open.
constexpr int32_t MonTextCode = 2147483647;

// The codes of each category with a table of texts. The numbers are part of
// the recorded pairs (and of the trace log's lines), so they never change.

enum TGeneralError : int32_t {
  geOutOfRange = 1,
  geNotSupported = 2,
  geInvalidVariableType = 3,
};

enum TMemoryError : int32_t {
  meAllocationFault = 1,
  meManagerFault = 2, // also: a block that the memory monitor does not track
  meReallocationFault = 3,
  meDeallocationFault = 4,
  meInvalidRequest = 5, // a size below 1 or beyond the 32-bit range
  meFatalManagerError = 6,
};

enum TFileError : int32_t {
  feCannotOpen = 1,
  feCannotCreate = 2,
  feCannotRead = 3,
  feCannotWrite = 4,
  feCannotSeek = 5,
  feCannotDelete = 6,
  feCannotAppend = 7,
  feCannotClose = 8,
  feNotExist = 9,
  feRenameFailed = 10,
  feFatalManagerFault = 11, // the table of open files is full
};

enum TImageError : int32_t {
  ieFormatNotSupported = 1,
  ieInvalidFormat = 2,
  ieCannotDecompress = 3,
  ieHeaderInvalid = 4,
  ieCannotCompress = 5,
  ieCannotInitFunction = 6, // an operation cannot start on what it was given
  ieCannotInitCompression = 7,
  ieCannotOpenFile = 8,
  ieDataCorrupted = 9,
  ieCannotRealizePalette = 10,
  ieCannotCreateFile = 11,
  ieLoadAbandoned = 12, // the program asked a load in progress to stop (no text of
                        // its own: the general image text)
};

enum TAudioError : int32_t {
  aeConversion = 1,
  aeConversionAcm = 2,
  aeConversionWave = 3,
  aeInvalidFormat = 4,
};

enum TAviError : int32_t {
  avCannotRead = 1,
  avCannotWrite = 2,
  avCannotReadAudio = 3,
  avCannotWriteAudio = 4,
  avCannotOpen = 5,
  avCannotCreate = 6,
  avCannotInitCodec = 7,
  avAudioThroughDirectX = 8,
};

// The codes of ecMovie, and of ecMovieAlt, which shares its texts.
enum TMovieError : int32_t {
  mvInvalidFormat = 1,
  mvCannotWrite = 2,
  mvCannotDecompress = 3,
  mvCannotCompress = 4,
  mvFormatNotSupported = 5,
  mvCannotOpen = 6,
  mvEndReached = 7,
  mvCannotCreate = 8,
  mvCannotRead = 9,
};

enum TWavError : int32_t {
  wvCannotOpen = 1,
  wvCannotCreate = 2,
  wvCannotRead = 3,
  wvCannotWrite = 4,
  wvCannotSeek = 5,
};

enum TKrxError : int32_t { kxEndReached = 1 };
enum TUniError : int32_t { unProtocolFault = 1 };
enum TFlicError : int32_t { flEndReached = 1 };

// The category whose table holds the codes of TCode; 0 for any other type.
template <class TCode> inline constexpr int32_t CategoryOf = 0;
template <> inline constexpr int32_t CategoryOf<TGeneralError> = ecGeneral;
template <> inline constexpr int32_t CategoryOf<TMemoryError> = ecMemory;
template <> inline constexpr int32_t CategoryOf<TFileError> = ecFile;
template <> inline constexpr int32_t CategoryOf<TImageError> = ecImage;
template <> inline constexpr int32_t CategoryOf<TAudioError> = ecAudio;
template <> inline constexpr int32_t CategoryOf<TAviError> = ecAvi;
template <> inline constexpr int32_t CategoryOf<TMovieError> = ecMovie;
template <> inline constexpr int32_t CategoryOf<TWavError> = ecWav;
template <> inline constexpr int32_t CategoryOf<TKrxError> = ecKrx;
template <> inline constexpr int32_t CategoryOf<TUniError> = ecUni;
template <> inline constexpr int32_t CategoryOf<TFlicError> = ecFlic;

// One of the enums of named codes above.
template <class TCode>
concept TErrorCode = CategoryOf<TCode>
!= 0;

struct QMonError {
  int32_t Category = 0;
  int32_t Code = 0;
  std::string Text; // free text of ecLibraryText, ecText and ecException
};

// The last error recorded by the monitor frames.
extern QMonError MonLastError;

// The name most recently given to a tracked file open; quoted by file errors.
extern std::string CurrentFileName;

// The message of the pair (Category, Code); "No errors." when either is 0.
// Never fails.
std::string MonErrorText(int32_t category, int32_t code);

// The message of a named code, in the category of its table.
template <TErrorCode TCode> std::string MonErrorText(TCode code) {
  return MonErrorText(CategoryOf<TCode>, int32_t(code));
}

} // namespace lumivale
