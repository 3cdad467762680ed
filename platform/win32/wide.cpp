#include "platform/win32/wide.h"

#include "platform/strings.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide calls take UTF-16");

std::wstring Wide(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(u.data()), u.size());
}

std::string Narrow(const wchar_t* text, ptrdiff_t length) {
  if (!text) return std::string();
  const size_t n = length < 0 ? wcslen(text) : size_t(length);
  return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), n));
}

std::wstring WidePath(const std::string& path) {
  std::wstring w = Wide(path);
  // Folders are limited to 248 characters, so that a name of 12 more fits.
  constexpr size_t Limit = MAX_PATH - 12;
  if (w.size() < Limit || w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) return w;
  // The prefix turns off the system's own tidying: "..", "." and '/' are
  // resolved here first.
  std::wstring full = WideCall([&](wchar_t* buffer, unsigned long size) {
    return ::GetFullPathNameW(w.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) return w;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

} // namespace lumivale
