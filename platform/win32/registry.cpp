#include "platform/win32/registry.h"

#include <algorithm>
#include <vector>

#include "platform/types.h"
#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

namespace {

// An open registry key, closed with the guard.
struct QRegKey {
  HKEY Key = nullptr;
  QRegKey() = default;
  QRegKey(const QRegKey&) = delete;
  QRegKey& operator=(const QRegKey&) = delete;
  ~QRegKey() {
    if (Key) ::RegCloseKey(Key);
  }
};

// The string value Name of the open Key, as ReadRegistryString gives it.
bool ReadValue(HKEY key, const std::string& name, std::string& value) {
  const std::wstring wname = Wide(name);
  DWORD type = 0, size = 0;
  if (::RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw EPlatform("The registry value " + name + " is not a string");
  // The value may change between the two calls: ask again while it grows.
  std::vector<wchar_t> buffer(size_t(size) / sizeof(wchar_t) + 1);
  for (;;) {
    DWORD got = DWORD((buffer.size() - 1) * sizeof(wchar_t));
    const LONG r = ::RegQueryValueExW(key, wname.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (r == ERROR_MORE_DATA && buffer.size() < (size_t(1) << 23)) {
      buffer.resize(size_t(got) / sizeof(wchar_t) + 2);
      continue;
    }
    if (r != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      throw EPlatform("The registry value " + name + " is not a string");
    // A stored string may or may not hold its terminating zero, and ends at
    // the first one.
    std::wstring text(buffer.data(), std::min<size_t>(got / sizeof(wchar_t), buffer.size() - 1));
    text.resize(std::min(text.size(), text.find(L'\0')));
    if (type == REG_EXPAND_SZ) {
      // The call counts the terminating zero in what it needs and in what
      // it wrote.
      std::wstring expanded(text.size() + 64, L'\0');
      for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n =
            ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), DWORD(expanded.size()));
        if (n == 0) break;
        if (n <= expanded.size()) {
          text = expanded.substr(0, n - 1);
          break;
        }
        expanded.assign(n, L'\0');
      }
    }
    value = Narrow(text.c_str(), ptrdiff_t(text.size()));
    return true;
  }
}

} // namespace

bool ReadRegistryString(QRegistryPlace place, const std::string& key, const std::string& name,
                        std::string& value) {
  // Read access is all the program needs; asking for more would fail for
  // every user without administrator rights.
  HKEY root = place == QRegistryPlace::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  REGSAM view = place == QRegistryPlace::Machine     ? KEY_WOW64_64KEY
                : place == QRegistryPlace::Machine32 ? KEY_WOW64_32KEY
                                                     : 0;
  QRegKey k;
  if (::RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_QUERY_VALUE | view, &k.Key) != ERROR_SUCCESS)
    return false;
  return ReadValue(k.Key, name, value);
}

bool WriteRegistryString(const std::string& key, const std::string& name,
                         const std::string& value) {
  QRegKey k;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &k.Key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::wstring text = Wide(value);
  return ::RegSetValueExW(k.Key, Wide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool EraseRegistryValue(const std::string& key, const std::string& name) {
  QRegKey k;
  const LONG r = ::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_SET_VALUE, &k.Key);
  if (r == ERROR_FILE_NOT_FOUND) return true;
  if (r != ERROR_SUCCESS) return false;
  const LONG d = ::RegDeleteValueW(k.Key, Wide(name).c_str());
  return d == ERROR_SUCCESS || d == ERROR_FILE_NOT_FOUND;
}

} // namespace lumivale
