#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/desktop/headless/headless.h"
#include "platform/library.h"

namespace lumivale {
namespace {

// The headless host measures 6 × 13 pixels per character in the dialogs'
// default font.
class TextTest : public ::testing::Test {
protected:
  QHeadlessHost host;
  QUseHost use{host};
  QFont font;

  QRect Calc(const std::string& text, int32_t width, uint32_t flags) {
    QRect r{0, 0, width, 0};
    DrawTextCalcRect(font, text, r, flags | DT_CALCRECT);
    return r;
  }
};

TEST_F(TextTest, MeasuresAndWrapsAtTheWidth) {
  EXPECT_EQ(TextExtent(font, "abc"), (QSize{18, 13}));
  EXPECT_EQ(AverageCharSize(font), (QSize{6, 13}));
  // "aaa bbb" would need 42 pixels: each word gets a line of its own.
  EXPECT_EQ(Calc("aaa bbb ccc", 40, DT_WORDBREAK), (QRect{0, 0, 18, 39}));
  EXPECT_EQ(Calc("aaa bbb ccc", 42, DT_WORDBREAK), (QRect{0, 0, 42, 26}));
  // A word wider than the width stands alone and widens the rectangle.
  EXPECT_EQ(Calc("a abcdefghij b", 30, DT_WORDBREAK), (QRect{0, 0, 60, 39}));
  // Line breaks always break; a single line ignores them.
  EXPECT_EQ(Calc("ab\r\ncd\nef", 500, DT_WORDBREAK), (QRect{0, 0, 12, 39}));
  EXPECT_EQ(Calc("ab cd", 0, DT_SINGLELINE), (QRect{0, 0, 30, 13}));
  // Tabs reach the next stop of 8 characters.
  EXPECT_EQ(Calc("a\tb", 500, DT_EXPANDTABS), (QRect{0, 0, 54, 13}));
}

TEST(Library, LoadsLooksUpAndFrees) {
  QLibrary lib = LoadLibrary("libm.so.6");
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(GetProcAddress(lib, "cos"), nullptr);
  EXPECT_EQ(GetProcAddress(lib, "no_such_entry_point"), nullptr);
  FreeLibrary(lib);
  EXPECT_EQ(LoadLibrary("liblumivale-no-such-library.so"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
  FreeLibrary(nullptr);
}

} // namespace
} // namespace lumivale
