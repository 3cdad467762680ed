#include "platform/profile.h"

#include <vector>

#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

namespace {
bool Blank(const std::string& s) {
  return s.find_first_not_of(" \t") == std::string::npos;
}
} // namespace

std::string ProfileReadString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& file,
                              uint32_t size) {
  if (size == 0) return std::string();
  std::vector<wchar_t> buffer(size);
  // A blank section or key would list names instead of reading a value:
  // it reads as a missing key, as on every host.
  if (Blank(section) || Blank(key)) {
    std::string d = defaultValue;
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
    return d.substr(0, size - 1);
  }
  // Size counts UTF-16 units here; a text cut to it is cut again, whole
  // characters only, to Size - 1 bytes.
  const DWORD n = ::GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(),
                                             Wide(defaultValue).c_str(), buffer.data(), size,
                                             Wide(file).c_str());
  std::string value = Narrow(buffer.data(), ptrdiff_t(std::min<size_t>(n, size - 1)));
  if (value.size() > size - 1) {
    size_t cut = size - 1;
    while (cut > 0 && (uint8_t(value[cut]) & 0xC0) == 0x80) --cut;
    value.resize(cut);
  }
  return value;
}

uint32_t GetPrivateProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue, char* buffer, uint32_t size,
                                 const std::string& file) {
  if (!buffer || size == 0) return 0;
  const std::string v = ProfileReadString(section, key, defaultValue, file, size);
  v.copy(buffer, v.size());
  buffer[v.size()] = '\0';
  return uint32_t(v.size());
}

namespace {

// Sets Key of Section in File to *Value, or removes the key when Value is
// null.
bool ChangeProfile(const std::string& section, const std::string& key, const std::string* value,
                   const std::string& file) {
  if (!ProfileEntryWritable(section, key, value ? *value : std::string()) || file.empty())
    return false;
  // A read-only file is not written. The system refuses it; the check keeps
  // it so where the file system would let it through (an emulated system
  // run by the superuser).
  const std::wstring path = Wide(file);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && !value) return true; // nothing to remove
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  // A file the call makes holds the system's 8-bit text, as before: the
  // program writes nothing but digits and plain ASCII words.
  const std::wstring v = value ? Wide(*value) : std::wstring();
  return ::WritePrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(),
                                      value ? v.c_str() : nullptr, path.c_str()) != 0;
}

} // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
  return ChangeProfile(section, key, &value, file);
}

bool WritePrivateProfileStrings(const std::string& section, const QProfileEntries& entries,
                                const std::string& file) {
  for (const auto& [key, value] : entries)
    if (!ProfileEntryWritable(section, key, value)) return false;
  bool written = !entries.empty();
  for (const auto& [key, value] : entries)
    written = ChangeProfile(section, key, &value, file) && written;
  return written;
}

bool ProfileEraseKey(const std::string& section, const std::string& key, const std::string& file) {
  return ChangeProfile(section, key, nullptr, file);
}

} // namespace lumivale
