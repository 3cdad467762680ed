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

struct QMonError {
  int32_t Category = 0;
  int32_t Code = 0;
  std::string Text; // free text of categories 1, 2 and 3
};

// The last error recorded by the monitor frames.
extern QMonError MonLastError;

// The name most recently given to a tracked file open; quoted by file errors.
extern std::string CurrentFileName;

// The message of the pair (Category, Code); "No errors." when either is 0.
// Never fails.
std::string MonErrorText(int32_t category, int32_t code);

} // namespace lumivale
