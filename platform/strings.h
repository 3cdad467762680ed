// String routines whose result depends on the host's locale, and the
// conversion between the program's UTF-8 texts and the UTF-16 of hosts
// whose calls take that.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

// Compares two texts without regard to case, in the order of the program's
// locale: -1, 0 or 1. Texts the locale cannot decode compare by their bytes
// with ASCII case folded, so the order is the same on every run.
int32_t AnsiCompareText(const std::string& a, const std::string& b);

// The order of AnsiCompareText with the locale read once, when the order is
// made, for sorting many texts: Compare gives what AnsiCompareText gives
// under the locale of that moment, and asks the locale nothing while the
// texts are plain ASCII and the locale collates by character codes (the
// plain locale always does). Other texts are decoded and collated at each
// comparison, in buffers of the order's own: one thread at a time.
class QTextOrder {
public:
  QTextOrder();
  int32_t Compare(const std::string& a, const std::string& b) const;

private:
  bool FPlain = false;        // the plain locale: bytes, ASCII case folded
  bool FAsciiByCodes = false; // ASCII decodes to itself, collated by codes
  unsigned char FFold[256];   // tolower of every byte
  wchar_t FWideFold[128];     // towlower of every ASCII character
  mutable std::wstring FWideA, FWideB;
};

// The code point of the UTF-8 sequence at Text[I] (I below the size), with I
// moved past it. A surrogate written in the three-byte form is that code
// point; a byte that starts no valid sequence is U+FFFD, and I moves one byte.
uint32_t Utf8Next(const std::string& text, size_t& i);

// UTF-8 to UTF-16. A surrogate code point written in UTF-8's three-byte
// form (how Utf16ToUtf8 keeps an unpaired one) becomes that unit again; a
// byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

// UTF-16 to UTF-8. An unpaired surrogate is kept in the three-byte form, so
// that any name the host hands out comes back to the same name.
std::string Utf16ToUtf8(const std::u16string& text);

} // namespace lumivale
