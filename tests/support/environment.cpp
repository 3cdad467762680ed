#include "support/environment.h"

#include <cstdlib>

namespace lumivale::testing {

namespace {
// Sets Name to Value, or removes it for no value.
void PutEnvironment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
#endif
}
} // namespace

QScopedEnvironment::~QScopedEnvironment() {
  // The earliest saved value is the original one: restore from the last.
  for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) PutEnvironment(it->first, it->second);
}

void QScopedEnvironment::Save(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void QScopedEnvironment::Set(const std::string& name, const std::string& value) {
  Save(name);
  PutEnvironment(name, value);
}

void QScopedEnvironment::Unset(const std::string& name) {
  Save(name);
  PutEnvironment(name, std::nullopt);
}

} // namespace lumivale::testing
