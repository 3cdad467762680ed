#include "platform/strings.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace lumivale {

namespace {

// Texts compared character by character through Fold, the shorter text
// first on a tie.
template <typename Fold>
int32_t CompareFolded(const std::string& a, const std::string& b, Fold fold) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Most of two paths is their common folder: passed over a word at a time.
  for (uint64_t wa, wb; i + sizeof wa <= n; i += sizeof wa) {
    std::memcpy(&wa, a.data() + i, sizeof wa);
    std::memcpy(&wb, b.data() + i, sizeof wb);
    if (wa != wb) break;
  }
  for (; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const auto ca = fold(static_cast<unsigned char>(a[i]));
    const auto cb = fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Case folded byte by byte in the program's locale.
int LowerByte(unsigned char c) {
  return std::tolower(c);
}

bool PlainName(const char* name) {
  return name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
}

// True when the program's locale is the plain one, where no text with a
// byte above 127 can be decoded and only ASCII letters have case: the
// comparison of decoded texts then comes to the bytes folded by
// LowerByte, without its conversions.
bool PlainLocale() {
  return PlainName(std::setlocale(LC_COLLATE, nullptr)) &&
         PlainName(std::setlocale(LC_CTYPE, nullptr));
}

// Case folded character by character in the program's locale.
wchar_t LowerCharacter(wchar_t c) {
  return wchar_t(std::towlower(wint_t(c)));
}

// Out := S decoded in the program's locale, with case folded by Fold (as
// LowerCharacter folds it); false when S cannot be decoded.
template <typename Fold> bool Widen(const std::string& s, std::wstring& out, Fold fold) {
  std::mbstate_t state{};
  const char* src = s.c_str();
  out.resize(s.size() + 1); // never more characters than bytes
  const size_t n = std::mbsrtowcs(out.data(), &src, out.size(), &state);
  if (n == size_t(-1)) return false;
  out.resize(n);
  for (wchar_t& c : out) c = fold(c);
  return true;
}

// Case folded by WideFold, then the locale's collation decides; names that
// cannot be decoded compare by their bytes folded by ByteFold, so the order
// is the same on every run. Wa and Wb are the buffers of the decoded texts.
template <typename WideFold, typename ByteFold>
int32_t CompareDecoded(const std::string& a, const std::string& b, std::wstring& wa,
                       std::wstring& wb, WideFold wideFold, ByteFold byteFold) {
  if (Widen(a, wa, wideFold) && Widen(b, wb, wideFold)) {
    int r = std::wcscoll(wa.c_str(), wb.c_str());
    if (r != 0) return r < 0 ? -1 : 1;
    r = wa.compare(wb);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  return CompareFolded(a, b, byteFold);
}

// True when S is ASCII without a NUL (which would end the decoded text);
// looked at a word at a time.
bool IsAscii(const std::string& s) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  size_t i = 0;
  for (uint64_t w; i + sizeof w <= s.size(); i += sizeof w) {
    std::memcpy(&w, s.data() + i, sizeof w);
    if ((w & highs) || ((w - ones) & ~w & highs)) return false; // a high byte, a zero byte
  }
  for (; i < s.size(); ++i)
    if (s[i] == 0 || static_cast<unsigned char>(s[i]) >= 128) return false;
  return true;
}

} // namespace

int32_t AnsiCompareText(const std::string& a, const std::string& b) {
  if (PlainLocale()) return CompareFolded(a, b, LowerByte);
  std::wstring wa, wb;
  return CompareDecoded(a, b, wa, wb, LowerCharacter, LowerByte);
}

QTextOrder::QTextOrder() {
  const bool plainCollation = PlainName(std::setlocale(LC_COLLATE, nullptr));
  FPlain = plainCollation && PlainName(std::setlocale(LC_CTYPE, nullptr));
  for (int c = 0; c < 256; ++c) FFold[c] = static_cast<unsigned char>(std::tolower(c));
  // A plain collation compares decoded texts by their character codes.
  // When every ASCII byte decodes alone to its own code and leaves the
  // decoder as it was, an ASCII text decodes to its bytes, and two such
  // texts compare by their codes folded as the decoding folds them.
  FAsciiByCodes = !FPlain && plainCollation;
  for (int c = 0; c < 128; ++c) {
    FWideFold[c] = LowerCharacter(wchar_t(c));
    const char byte = char(c);
    wchar_t decoded = 0;
    std::mbstate_t state{};
    FAsciiByCodes = FAsciiByCodes && (c == 0 || (std::mbrtowc(&decoded, &byte, 1, &state) == 1 &&
                                                 decoded == wchar_t(c) && std::mbsinit(&state)));
  }
}

int32_t QTextOrder::Compare(const std::string& a, const std::string& b) const {
  auto byteFold = [this](unsigned char c) { return FFold[c]; };
  if (FPlain) return CompareFolded(a, b, byteFold);
  if (FAsciiByCodes && IsAscii(a) && IsAscii(b))
    return CompareFolded(a, b, [this](unsigned char c) { return FWideFold[c]; });
  return CompareDecoded(
      a, b, FWideA, FWideB,
      [this](wchar_t c) { return uint32_t(c) < 128 ? FWideFold[c] : LowerCharacter(c); }, byteFold);
}

uint32_t Utf8Next(const std::string& text, size_t& i) {
  const size_t n = text.size();
  auto byte = [&](size_t k) { return uint8_t(text[k]); };
  auto continuation = [&](size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  const uint8_t b = byte(i);
  uint32_t c = 0xFFFD;
  size_t length = 1;
  if (b < 0x80) {
    c = b;
  } else if (b >= 0xC2 && b <= 0xDF && continuation(i + 1)) {
    c = uint32_t(b & 0x1F) << 6 | (byte(i + 1) & 0x3F);
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
    const uint32_t v =
        uint32_t(b & 0x0F) << 12 | uint32_t(byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
    if (v >= 0x800) { // shorter forms have a shorter encoding
      c = v;
      length = 3;
    }
  } else if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) &&
             continuation(i + 3)) {
    const uint32_t v = uint32_t(b & 0x07) << 18 | uint32_t(byte(i + 1) & 0x3F) << 12 |
                       uint32_t(byte(i + 2) & 0x3F) << 6 | (byte(i + 3) & 0x3F);
    if (v >= 0x10000 && v <= 0x10FFFF) {
      c = v;
      length = 4;
    }
  }
  i += length;
  return c;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint32_t c = Utf8Next(text, i);
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

} // namespace lumivale
