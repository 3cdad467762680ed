// Environment variables changed for one test and put back afterwards.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivale::testing {

class QScopedEnvironment {
public:
  QScopedEnvironment() = default;
  // Puts every variable back as it was before its first Set or Unset.
  ~QScopedEnvironment();
  QScopedEnvironment(const QScopedEnvironment&) = delete;
  QScopedEnvironment& operator=(const QScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

private:
  void Save(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

} // namespace lumivale::testing
