#include "platform/strings.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace lumivale {

namespace {

// Bytes with ASCII case folded, the shorter text first on a tie.
int32_t CompareFolded(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue; // most of two paths is their common folder
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// True when the program's locale is the plain one, where no text with a
// byte above 127 can be decoded and only ASCII letters have case: the
// comparison below then comes to CompareFolded, without its conversions.
bool PlainLocale() {
  auto plain = [](const char* name) {
    return name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
  };
  return plain(std::setlocale(LC_COLLATE, nullptr)) && plain(std::setlocale(LC_CTYPE, nullptr));
}

} // namespace

int32_t AnsiCompareText(const std::string& a, const std::string& b) {
  if (PlainLocale()) return CompareFolded(a, b);
  // Case is folded character by character in the program's locale, then the
  // locale's collation decides; names that cannot be decoded compare by
  // their folded bytes, so the order is the same on every run.
  auto widen = [](const std::string& s, std::wstring& out) {
    std::mbstate_t state{};
    const char* src = s.c_str();
    size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
    if (n == size_t(-1)) return false;
    out.resize(n);
    src = s.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(out.data(), &src, n, &state);
    for (wchar_t& c : out) c = wchar_t(std::towlower(wint_t(c)));
    return true;
  };
  std::wstring wa, wb;
  if (widen(a, wa) && widen(b, wb)) {
    int r = std::wcscoll(wa.c_str(), wb.c_str());
    if (r != 0) return r < 0 ? -1 : 1;
    r = wa.compare(wb);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  return CompareFolded(a, b);
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  auto byte = [&](size_t i) { return uint8_t(text[i]); };
  auto continuation = [&](size_t i) { return i < n && (byte(i) & 0xC0) == 0x80; };
  for (size_t i = 0; i < n;) {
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
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i += length;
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
