/*
 * Checks, without touching a file, whether a section, key and value can be stored as profile
 * lines.
 */
#include "platform/profile.h"

namespace lumivale {

namespace {

// Blanks here are spaces and tabs, as in the classic profile files.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

bool HasLineBreak(const std::string& s) {
  return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}

} // namespace

bool ProfileEntryWritable(const std::string& section, const std::string& key,
                          const std::string& value) {
  const std::string sec = Trim(section), k = Trim(key);
  // The test for an empty key must come before k[0] is examined. First characters are checked
  // after trimming, so " ;x" is refused as well.
  return !sec.empty() && !k.empty() && !HasLineBreak(section) && !HasLineBreak(key) &&
         !HasLineBreak(value) && sec.find(']') == std::string::npos &&
         k.find('=') == std::string::npos && k[0] != ';' && k[0] != '#' && k[0] != '[';
}

} // namespace lumivale
