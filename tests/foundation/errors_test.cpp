/*
 * Checks the message built for an error from its category and code, using a table of pairs and the
 * exact text expected for each. Some messages also depend on two globals, the current file name
 * and the text of the last error, so both are set before the loop and cleared after the last
 * check. One more call passes a named code alone.
 */
#include "foundation/errors.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(MonErrorText, FixedTexts) {
  CurrentFileName = "/data/a.png";
  // Rows in ecLibraryText and ecText return this text with codes 7 and 1; the ecException row does
  // so with MonTextCode.
  MonLastError.Text = "free text";
  // A zero in either half of the pair means no error. In the categories tried with an unnamed
  // code, such as ecImage with 13, the general text of that category comes back.
  struct Case {
    // Both are signed, but the messages print them as unsigned 32-bit numbers: -1 appears as
    // 4294967295 and -2 as 4294967294.
    int32_t category, code;
    const char* expected;
  } cases[] = {
      {0, meInvalidRequest, "No errors."},
      {ecMemory, 0, "No errors."},
      {ecLibraryText, 7, "free text"},
      {ecText, 1, "free text"},
      {ecException, MonTextCode, "free text"},
      {ecGeneral, geOutOfRange, "Out of range."},
      {ecGeneral, geInvalidVariableType, "Invalid variable type."},
      {ecGeneral, 9, "General \"GEN\" error."},
      {ecMemory, meInvalidRequest, "Invalid memory request."},
      {ecMemory, MonTextCode, "General memory fault."},
      {ecFile, feCannotOpen, "Cannot open file: /data/a.png"},
      {ecFile, feCannotCreate, "Cannot create file: /data/a.png"},
      {ecFile, feCannotDelete,
       "Cannot delete file: \"/data/a.png\". Is file open in another application?"},
      {ecFile, feCannotAppend, "Cannot append to file: /data/a.png"},
      {ecFile, feNotExist, "File not exist."},
      {ecFile, feFatalManagerFault, "Fatal file manager fault."},
      {ecFile, MonTextCode, "General file handling fault."},
      {ecImage, ieInvalidFormat, "Invalid image format."},
      {ecImage, ieCannotCreateFile, "Cannot create image file."},
      {ecImage, ieLoadAbandoned, "General image handling fault."},
      {ecImage, 13, "General image handling fault."},
      {ecAudio, aeInvalidFormat, "Invalid audio format."},
      {ecAudio, 5, "General audio handling fault."},
      {ecAvi, avAudioThroughDirectX,
       "Switching to DirectX interface for audio decode (ACM decompressor not found ?)"},
      {ecAvi, MonTextCode, "General AVI handling fault."},
      {ecAviSubsystem, 42, "AVI subsystem malfunction: 42"},
      {ecVideoForWindows, -1, "Video For Windows malfunction: 4294967295"},
      {ecMovie, mvEndReached, "End of movie reached."},
      {ecMovieAlt, 10, "General \"MVI\" handling fault."},
      {ecWav, wvCannotSeek, "Cannot seek in WAV file."},
      {ecWav, 6, "general \"WAV\" handling fault."},
      {ecKrx, kxEndReached, "End of KRX movie reached."},
      {ecKrx, 2, "General \"KRX\" handling fault."},
      {ecUni, unProtocolFault, "UNI protocol fault."},
      {ecFlic, 3, "General \"FLIC\" handling fault."},
      {18, 7, "Undefined error: 18:7"},
      {ecAcm, -2, "Fatal error in Audio Compression Manager: 4294967294"},
      {ecWinMM, 3, "Fatal error in Win-MM: 3"},
      {99, 1, "Undefined error: 99:1"},
      {-1, 1, "Undefined error: 4294967295:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonErrorText(c.category, c.code), c.expected) << c.category << ":" << c.code;
  // A named code finds its own category.
  EXPECT_EQ(MonErrorText(feCannotOpen), "Cannot open file: /data/a.png");
  // These globals outlive the test, so values left here would reach later tests in the same
  // process.
  MonLastError.Text.clear();
  CurrentFileName.clear();
}

} // namespace
} // namespace lumivale
