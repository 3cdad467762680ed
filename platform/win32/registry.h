// String values of the registry, as the Windows host's services read and
// write them.
#pragma once

#include <string>

namespace lumivale {

// Where a value is looked up: the user's own part (HKEY_CURRENT_USER), the
// machine's in its 64-bit view, or the machine's 32-bit view (WOW6432Node,
// where a 32-bit program writes).
enum class QRegistryPlace { User, Machine, Machine32 };

// The string value Name of Key under Place, the key opened for reading
// only; false when the key or the value is missing or cannot be read. A
// REG_EXPAND_SZ value has its environment variables put in. Raises
// EPlatform for a value that is not a string.
bool ReadRegistryString(QRegistryPlace place, const std::string& key, const std::string& name,
                        std::string& value);

// The user's own values (HKEY_CURRENT_USER): Write stores Value as REG_SZ,
// making Key when it is missing; Erase removes the value (a missing one
// counts as removed). False when the registry refused.
bool WriteRegistryString(const std::string& key, const std::string& name, const std::string& value);
bool EraseRegistryValue(const std::string& key, const std::string& name);

} // namespace lumivale
