/*
 * Checks text comparison and UTF-8/UTF-16 conversion against fixed tables, and checks that
 * comparison results agree across locales. The comparison tests depend on the process-wide C
 * locale, so a scope guard changes it and puts the old one back when the test leaves, even by a
 * skip. Results from AnsiCompareText serve as the reference, either for the same call under
 * another locale or for a QTextOrder made under the same one. The conversion tests set no locale.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace lumivale {
namespace {

// Sets the program's locale for the life of the guard.
class QLocaleScope {
public:
  // The old name is copied into a string before the second call, because a later setlocale may
  // overwrite the text the first one returned. A failed call leaves the locale unchanged.
  explicit QLocaleScope(const char* name) : FOld(std::setlocale(LC_ALL, nullptr)) {
    FSet = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~QLocaleScope() { std::setlocale(LC_ALL, FOld.c_str()); }
  bool Set() const { return FSet; }

private:
  std::string FOld;
  bool FSet = false;
};

TEST(AnsiCompareText, ThePlainLocaleOrdersAsTheDecodingOneDoesForAscii) {
  const std::vector<std::string> texts = {
      "a.jpg",         "A.JPG",         "a.jpeg", "B.jpg", "b",  "",   "/p/2019/x.jpg",
      "/p/2019 x.jpg", "/p/2019/X.jpg", "_x",     "[x",    "Zz", "zZ~"};
  // Holds 13 x 13 = 169 results, row by row; the second pass must walk the pairs in the same order
  // for k to match.
  std::vector<int32_t> plain;
  for (const std::string& a : texts)
    for (const std::string& b : texts) plain.push_back(AnsiCompareText(a, b));
  QLocaleScope utf8("C.UTF-8");
  if (!utf8.Set()) GTEST_SKIP() << "no C.UTF-8 locale";
  size_t k = 0;
  for (const std::string& a : texts)
    for (const std::string& b : texts)
      EXPECT_EQ(AnsiCompareText(a, b), plain[k++]) << a << " " << b;
}

// Folding decides "photos/B" against "photos/a": as raw bytes B (0x42) would sort before a (0x61),
// but the expected order is 1. Other bytes count as unsigned, so 0xC3 comes after 'f' (0x66).
TEST(AnsiCompareText, ThePlainLocaleFoldsAsciiAndComparesOtherBytes) {
  struct Case {
    const char* a;
    const char* b;
    int32_t order;
  } cases[] = {
      {"photos/A.jpg", "photos/a.JPG", 0}, {"photos/a", "photos/a.jpg", -1},
      {"photos/B", "photos/a", 1},         {"\xc3\xa9t\xc3\xa9", "f", 1}, // bytes above 127
      {"x\xc3\x89", "X\xc3\xa9", -1},                                     // not folded
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiCompareText(c.a, c.b), c.order) << c.a << " " << c.b;
}

TEST(AnsiCompareText, AnOrderMadeOnceComparesAsEachCallDoes) {
  // Case alone, at and past word boundaries of long common folders; texts
  // that decode (in a UTF-8 locale) and texts that do not; a NUL, which
  // ends a decoded text but not the bytes.
  const std::vector<std::string> texts = {
      "",
      "a",
      "A",
      "abcdefgh",
      "abcdefgH",
      "abcdefghi",
      std::string("abcdefgh\0", 9),
      "/photos/A.jpg",
      "/photos/b.jpg",
      "/photos/2019/Summer/IMG_0001.JPG",
      "/photos/2019/summer/img_0001.jpg",
      "/photos/2019/Summer/IMG_0001.JPG2",
      "/photos/2019 Summer/IMG_0001.JPG",
      "/photos/2019/Summer/dsc_0001.jpg",
      "/photos/\xc3\xa9t\xc3\xa9/IMG_0001.JPG",
      "/photos/\xc3\x89T\xc3\x89/img_0001.jpg",
      "/photos/\xc3\xa9t\xc3\xa9/IMG_0002.JPG",
      "/photos/\xff\xfe/IMG_0001.JPG",
      "/photos/\xff\xfe/img_0001.jpg",
      "_x",
      "Zz",
      std::string("name\0b.jpg", 10),
      std::string("name\0C.jpg", 10),
      std::string("NAME\0a.jpg", 10),
  };
  struct Locale {
    int Category;
    const char* Name;
  } locales[] = {{LC_ALL, "C"}, {LC_CTYPE, "C.UTF-8"}, {LC_ALL, "C.UTF-8"}};
  for (const Locale& locale : locales) {
    // Starting from "C" keeps the other categories plain when only LC_CTYPE is switched. The guard
    // also restores the locale on continue.
    QLocaleScope scope("C");
    if (!std::setlocale(locale.Category, locale.Name)) continue; // not installed
    const QTextOrder order;
    for (const std::string& a : texts)
      for (const std::string& b : texts)
        EXPECT_EQ(order.Compare(a, b), AnsiCompareText(a, b))
            << locale.Name << ": " << a << " " << b;
  }
}

// U+1F338 becomes the pair D83C DF38. The bytes ED A0 BD carry the lone surrogate D83D, which
// strict UTF-8 forbids but which must survive both directions.
TEST(Utf16, NamesOfEveryScriptComeBackAsTheyWere) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"caf\xc3\xa9.jpg", u"caf\u00e9.jpg"},
      {"\xce\x91\xce\xba\xcf\x81", u"\u0391\u03ba\u03c1"},
      {"\xe6\x9d\xb1\xe4\xba\xac", u"\u6771\u4eac"},
      {"\xf0\x9f\x8c\xb8 blossom", u"\U0001F338 blossom"},       // beyond 16 bits: a pair
      {"\xed\xa0\xbd!", std::u16string{char16_t(0xD83D), u'!'}}, // an unpaired surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

// Each rejected byte here gives its own U+FFFD, so this runs one way only: the original bytes
// cannot be recovered.
TEST(Utf16, BytesThatStartNoSequenceBecomeReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\xff"
       "b",
       u"a\uFFFDb"},
      {"\xc3", u"\uFFFD"},                               // cut short
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                     // an overlong '/'
      {"\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},           // another
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
}

} // namespace
} // namespace lumivale
