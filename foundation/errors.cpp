/*
 * Turns an error, given as a category and a code within it, into an English sentence. MonErrorText
 * is the way in: it switches on the category and then takes the text from a table through
 * FromTable, from the switch in FileText, from a fixed sentence, or from a prefix with the code
 * appended by Num. Nothing here is stored or changed, but two shared values are read at the moment
 * of the call: MonLastError.Text and CurrentFileName. A caller must therefore ask for the text
 * while both still belong to the error in question.
 */
#include "foundation/errors.h"

#include <iterator>

#include "foundation/primitives.h"

namespace lumivale {

namespace {

const char* const QuoteMark = "\"";

// The cast hands a negative code on as its 32-bit pattern, so -1 arrives at IntToStrFmt as
// 4294967295.
std::string Num(int32_t v) {
  return IntToStrFmt(0, uint32_t(v));
}

// Looks up Code in a 1-based table; codes outside it give General.
template <size_t N>
std::string FromTable(const char* const (&table)[N], int32_t code, const std::string& general) {
  // Code 1 is row 0. With the six memory texts, code 6 gives table[5], while 7 and -1 fall through
  // to the general text. The lower bound also keeps 0 from reading in front of the table.
  if (code >= 1 && size_t(code) <= N) return table[code - 1];
  return general;
}

// In this and the following tables a row's position is its code, so a row put in the middle shifts
// the message of every code after it.
const char* const GeneralTexts[] = {"Out of range.", "Not supported.", "Invalid variable type."};
const char* const MemoryTexts[] = {"Memory allocation fault.",   "Memory manager fault.",
                                   "Memory reallocation fault.", "Memory could not be deallocated.",
                                   "Invalid memory request.",    "Fatal memory manager error."};
const char* const ImageTexts[] = {"Image format not supported.",
                                  "Invalid image format.",
                                  "Cannot decompress image data.",
                                  "Image header invalid.",
                                  "Cannot compress image data.",
                                  "Cannot initialize image function.",
                                  "Cannot initialize image compression data.",
                                  "Cannot open image file.",
                                  "Image data corrupted.",
                                  "Cannot realize palette.",
                                  "Cannot create image file."};
const char* const AudioTexts[] = {"Audio conversion error.", "Audio conversion error (ACM).",
                                  "Audio conversion error (WAVE).", "Invalid audio format."};
// The last row tells of a switch to another interface rather than of a failure, but it is looked
// up by its code like the others.
const char* const AviTexts[] = {
    "Cannot read from AVI file.",
    "Cannot write to AVI file.",
    "Cannot read audio data from AVI file.",
    "Cannot write audio data to AVI file.",
    "Cannot open AVI file.",
    "Cannot create AVI file.",
    "Cannot initialize AVI codec.",
    "Switching to DirectX interface for audio decode (ACM decompressor not found ?)"};
const char* const MovieTexts[] = {"Invalid movie format.",
                                  "Cannot write to movie file.",
                                  "Cannot decompress movie image data.",
                                  "Cannot compress movie image data.",
                                  "Movie format not supported.",
                                  "Cannot open movie file.",
                                  "End of movie reached.",
                                  "Cannot create movie file.",
                                  "Cannot read from movie file."};
const char* const WavTexts[] = {"Cannot open WAV file.", "Cannot create WAV file.",
                                "Cannot read from WAV file.", "Cannot write to WAV file.",
                                "Cannot seek in WAV file."};

// Every named code has its row: the tables end with the last code. The one
// exception is ieLoadAbandoned, the program's own code for a load it stopped,
// which has no row: like every image code without one it reads as the
// general image text.
static_assert(std::size(GeneralTexts) == geInvalidVariableType);
// These checks compare lengths only: a row added or dropped without its code stops the build,
// while two rows swapped still pass.
static_assert(std::size(MemoryTexts) == meFatalManagerError);
// The second condition keeps ieLoadAbandoned beyond the 11 rows; at 11 or below it would show some
// other failure's message.
static_assert(std::size(ImageTexts) == ieCannotCreateFile && ieLoadAbandoned > ieCannotCreateFile);
static_assert(std::size(AudioTexts) == aeInvalidFormat);
static_assert(std::size(AviTexts) == avAudioThroughDirectX);
static_assert(std::size(MovieTexts) == mvCannotRead);
static_assert(std::size(WavTexts) == wvCannotSeek);

// Works by named code, so the order of the cases does not matter, and a code without a case gets
// the general sentence. The open, create, delete and append texts name the file.
std::string FileText(int32_t code) {
  switch (code) {
  case feCannotOpen:
    return "Cannot open file: " + CurrentFileName;
  case feCannotCreate:
    return "Cannot create file: " + CurrentFileName;
  case feCannotRead:
    return "Cannot read from file.";
  case feCannotWrite:
    return "Cannot write to file.";
  case feCannotSeek:
    return "Cannot seek in file.";
  case feCannotDelete:
    // The std::string has to come first, because the literal and QuoteMark are both plain pointers
    // and cannot be joined with +.
    return std::string("Cannot delete file: ") + QuoteMark + CurrentFileName + QuoteMark +
           ". Is file open in another application?";
  case feCannotAppend:
    return "Cannot append to file: " + CurrentFileName;
  case feCannotClose:
    return "Cannot close file.";
  case feNotExist:
    return "File not exist.";
  case feRenameFailed:
    return "File name change failed.";
  case feFatalManagerFault:
    return "Fatal file manager fault.";
  default:
    return "General file handling fault.";
  }
}

std::string Quoted(const char* word) {
  return std::string(QuoteMark) + word + QuoteMark;
}

} // namespace

std::string MonErrorText(int32_t category, int32_t code) {
  // Comes before the switch, so a zero code reads as no error even in the categories that would
  // return a stored text.
  if (category == 0 || code == 0) return "No errors.";
  switch (category) {
  // For these three the code only has to be nonzero; the stored text is returned as it is, even
  // when empty.
  case ecLibraryText:
  case ecText:
  case ecException:
    return MonLastError.Text;
  case ecGeneral:
    return FromTable(GeneralTexts, code, "General " + Quoted("GEN") + " error.");
  case ecMemory:
    return FromTable(MemoryTexts, code, "General memory fault.");
  case ecFile:
    return FileText(code);
  case ecImage:
    return FromTable(ImageTexts, code, "General image handling fault.");
  case ecAudio:
    return FromTable(AudioTexts, code, "General audio handling fault.");
  case ecAvi:
    return FromTable(AviTexts, code, "General AVI handling fault.");
  case ecAviSubsystem:
    // This category has no table, so the number itself is the only detail the reader gets.
    return "AVI subsystem malfunction: " + Num(code);
  case ecVideoForWindows:
    return "Video For Windows malfunction: " + Num(code);
  case ecMovie:
  case ecMovieAlt:
    return FromTable(MovieTexts, code, "General " + Quoted("MVI") + " handling fault.");
  case ecWav:
    return FromTable(WavTexts, code, "general " + Quoted("WAV") + " handling fault.");
  case ecKrx:
    // One code has a sentence of its own here; any other nonzero code gives the general text.
    return code == kxEndReached ? "End of KRX movie reached."
                                : "General " + Quoted("KRX") + " handling fault.";
  case ecUni:
    return code == unProtocolFault ? "UNI protocol fault."
                                   : "General " + Quoted("UNI") + " handling fault.";
  case ecFlic:
    return code == flEndReached ? "End of FLIC movie reached."
                                : "General " + Quoted("FLIC") + " handling fault.";
  case ecAcm:
    return "Fatal error in Audio Compression Manager: " + Num(code);
  case ecWinMM:
    return "Fatal error in Win-MM: " + Num(code);
  default:
    // Shows both numbers, category first, so that an unknown pair can still be traced.
    return "Undefined error: " + Num(category) + ":" + Num(code);
  }
}

} // namespace lumivale
