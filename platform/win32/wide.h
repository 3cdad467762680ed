// The program's UTF-8 texts in the system's wide (UTF-16) calls. Every call
// of the Windows host that takes or gives a name goes through these, so
// that a name of any script reaches the system whatever its code page.
#pragma once

#include <string>

namespace lumivale {

// Text for a wide call, and a wide call's text (of Length characters, or up
// to its terminating zero when Length is -1) for the program.
std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text, ptrdiff_t length = -1);

// Path for a wide file call. A path longer than the system's classic limit
// is made absolute and given the "\\?\" prefix ("\\?\UNC\" for a share),
// which lifts the limit wherever the system has not been told to; a shorter
// one is passed as it stands.
std::wstring WidePath(const std::string& path);

// A wide call's buffer of Size characters, grown until the text the call
// writes fits: Call(buffer, size) returns the length written, or the size
// needed when that is larger than Size (as most of the system's calls do),
// or 0 on failure. Gives the text without its terminating zero, or empty.
template <class TCall> std::wstring WideCall(TCall call, unsigned long size = 260) {
  std::wstring buffer(size, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const unsigned long n = call(buffer.data(), (unsigned long)buffer.size());
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return buffer.substr(0, n);
    buffer.assign(size_t(n) + 1 > buffer.size() * 2 ? size_t(n) + 1 : buffer.size() * 2, L'\0');
  }
  return std::wstring();
}

} // namespace lumivale
