// A file of a test's own in the temporary folder, removed when the test is
// done with it, whatever way the test ends.
#pragma once

#include <string>

namespace lumivale::testing {

class QTempFile {
public:
  // Writes Content to Name in the temporary folder. Each test gives its own
  // name: the tests run in parallel processes.
  QTempFile(const std::string& name, const std::string& content = "");
  ~QTempFile();
  QTempFile(const QTempFile&) = delete;
  QTempFile& operator=(const QTempFile&) = delete;

  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

} // namespace lumivale::testing
