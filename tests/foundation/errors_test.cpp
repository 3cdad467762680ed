#include "foundation/errors.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(MonErrorText, FixedTexts) {
  CurrentFileName = "/data/a.png";
  MonLastError.Text = "free text";
  struct Case {
    int32_t category, code;
    const char* expected;
  } cases[] = {
      {0, 5, "No errors."},
      {5, 0, "No errors."},
      {1, 7, "free text"},
      {2, 1, "free text"},
      {3, MonTextCode, "free text"},
      {4, 1, "Out of range."},
      {4, 3, "Invalid variable type."},
      {4, 9, "General \"GEN\" error."},
      {5, 5, "Invalid memory request."},
      {5, MonTextCode, "General memory fault."},
      {6, 1, "Cannot open file: /data/a.png"},
      {6, 2, "Cannot create file: /data/a.png"},
      {6, 6, "Cannot delete file: \"/data/a.png\". Is file open in another application?"},
      {6, 7, "Cannot append to file: /data/a.png"},
      {6, 9, "File not exist."},
      {6, 11, "Fatal file manager fault."},
      {6, MonTextCode, "General file handling fault."},
      {7, 2, "Invalid image format."},
      {7, 11, "Cannot create image file."},
      {7, 12, "General image handling fault."},
      {8, 4, "Invalid audio format."},
      {8, 5, "General audio handling fault."},
      {9, 8, "Switching to DirectX interface for audio decode (ACM decompressor not found ?)"},
      {9, 0x7fffffff, "General AVI handling fault."},
      {10, 42, "AVI subsystem malfunction: 42"},
      {11, -1, "Video For Windows malfunction: 4294967295"},
      {12, 7, "End of movie reached."},
      {14, 10, "General \"MVI\" handling fault."},
      {13, 5, "Cannot seek in WAV file."},
      {13, 6, "general \"WAV\" handling fault."},
      {15, 1, "End of KRX movie reached."},
      {15, 2, "General \"KRX\" handling fault."},
      {16, 1, "UNI protocol fault."},
      {17, 3, "General \"FLIC\" handling fault."},
      {18, 7, "Undefined error: 18:7"},
      {19, -2, "Fatal error in Audio Compression Manager: 4294967294"},
      {20, 3, "Fatal error in Win-MM: 3"},
      {99, 1, "Undefined error: 99:1"},
      {-1, 1, "Undefined error: 4294967295:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonErrorText(c.category, c.code), c.expected) << c.category << ":" << c.code;
  MonLastError.Text.clear();
  CurrentFileName.clear();
}

} // namespace
} // namespace lumivale
