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

} // namespace lumivale
