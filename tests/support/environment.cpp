#include "support/environment.h"

#include <stdlib.h>

namespace lumivale::testing {

QScopedEnvironment::~QScopedEnvironment() {
  // The earliest saved value is the original one: restore from the last.
  for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
}

void QScopedEnvironment::Save(const std::string& name) {
  const char* old = getenv(name.c_str());
  FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void QScopedEnvironment::Set(const std::string& name, const std::string& value) {
  Save(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void QScopedEnvironment::Unset(const std::string& name) {
  Save(name);
  unsetenv(name.c_str());
}

} // namespace lumivale::testing
