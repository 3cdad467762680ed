// Replays every saved fuzzing finding (tests/data/regress/<harness>/) through
// the harness that found it, in the normal build. The harness checks the
// same rules as while fuzzing, so a fault that comes back ends this test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace lumivale {

// Names the harness in test listings instead of its bytes.
void PrintTo(const QFuzzHarness& h, std::ostream* os) {
  *os << h.Name;
}

namespace {

namespace fs = std::filesystem;

fs::path RegressionFolder() {
  const char* data = std::getenv("LUMIVALE_TEST_DATA");
  return fs::path(data ? data : "tests/data") / "regress";
}

std::vector<fs::path> FilesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class Replay : public ::testing::TestWithParam<QFuzzHarness> {};

TEST_P(Replay, EverySavedFindingPasses) {
  const QFuzzHarness& h = GetParam();
  for (const fs::path& file : FilesOf(RegressionFolder() / h.Name)) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(in.good() || in.eof());
    EXPECT_EQ(h.Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay,
                         ::testing::ValuesIn(FuzzHarnesses, FuzzHarnesses + FuzzHarnessCount),
                         [](const auto& info) { return std::string(info.param.Name); });

// A folder under regress/ that names no harness would never be replayed.
TEST(Replay, EveryRegressionFolderBelongsToAHarness) {
  std::set<std::string> names;
  for (size_t i = 0; i < FuzzHarnessCount; ++i) names.insert(FuzzHarnesses[i].Name);
  if (!fs::is_directory(RegressionFolder())) return;
  for (const auto& e : fs::directory_iterator(RegressionFolder()))
    EXPECT_TRUE(names.count(e.path().filename().string())) << e.path();
}

} // namespace
} // namespace lumivale
