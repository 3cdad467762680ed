/*
 * Writes the given content to a file in googletest's temporary folder on construction and deletes
 * it on destruction.
 */
#include "support/temp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace lumivale::testing {

QTempFile::QTempFile(const std::string& name, const std::string& content)
    : FPath(::testing::TempDir() + name) {
  std::ofstream(FPath, std::ios::binary) << content;
}

QTempFile::~QTempFile() {
  std::remove(FPath.c_str());
}

} // namespace lumivale::testing
