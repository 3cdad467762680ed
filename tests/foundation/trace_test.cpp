/*
 * Checks the exact text written to the trace file, its on/off switch, and the queries for memory
 * and disk figures. The fixture points the global TracePath at an empty file and turns
 * TraceEnabled on; a test then calls trace or monitor functions and reads the file back through
 * Log. Path, switch and MonLastError are process-wide, so what a test changes has to be put back
 * before the next one runs.
 */
#include "foundation/trace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "support/temp_file.h"

namespace lumivale {
namespace {

class Trace : public ::testing::Test {
protected:
  std::string path;
  void SetUp() override {
    // A file of each test's own: ctest runs the tests of this fixture in
    // parallel processes.
    path = ::testing::TempDir() + "lumivale_trace_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(::getpid()) + ".txt";
    // The file must exist beforehand: tracing does not create it, as MissingTraceFileIsNotCreated
    // checks.
    std::ofstream(path).close();
    TracePath = path;
    TraceEnabled = true;
  }
  void TearDown() override {
    TraceEnabled = false;
    TracePath = "/trace.txt";
    std::remove(path.c_str());
  }
  std::string Log() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Trace, TextLinesArePrefixed) {
  // Line breaks split the text, so this call gives three lines, the middle one empty. A closing
  // line break adds no extra line, while empty text still gives a bare #.
  TraceText("a\r\n\r\nb");
  TraceText("");
  TraceText("c\r\n");
  EXPECT_EQ(Log(), "#a\r\n#\r\n#b\r\n#\r\n#c\r\n");
}

TEST_F(Trace, ErrorsAndWarningsAreTraced) {
  CurrentFileName = "x.png";
  MonSetError(feCannotOpen); // outside a frame: recorded and traced
  // For ecLibraryText the traced text comes from MonLastError.Text; the string passed in the next
  // call does not appear.
  MonLastError.Text = "libpng said";
  MonSetWarningText(ecLibraryText, "ignored");
  EXPECT_EQ(Log(), "!6:1;\"Cannot open file: x.png\"\r\n@;0\r\n"
                   "?1:2147483647;\"libpng said\"\r\n@;0\r\n");
  EXPECT_EQ(MonLastWarning.Category, ecLibraryText);
  EXPECT_EQ(CurrentFileName, "x.png"); // writing the trace does not disturb it
  EXPECT_EQ(MonFileCount(), 0);
  MonLastError = QMonError{};
}

TEST_F(Trace, ExceptionLine) {
  try {
    throw std::runtime_error("quantiser step");
  } catch (...) {
    TraceException();
  }
  std::string log = Log();
  EXPECT_EQ(log.rfind("Error: Exception std::runtime_error in module ", 0), 0u) << log;
  EXPECT_NE(log.find("quantiser step.\r\n\r\n\r\n"), std::string::npos) << log;
}

TEST_F(Trace, MissingTraceFileIsNotCreated) {
  std::remove(path.c_str());
  TraceWrite("lost");
  EXPECT_FALSE(std::ifstream(path).good());
}

TEST(TraceOff, WritesNothingAndFinalReportOnlyEmptiesState) {
  testing::QTempFile file("lumivale_trace_off.txt");
  const std::string& path = file.Path();
  TracePath = path;
  TraceWrite("x");
  TraceText("y");
  MonLastError.Text = "left over";
  MonFinalReport();
  std::ifstream in(path);
  EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());
  EXPECT_TRUE(TracePath.empty());
  EXPECT_TRUE(MonLastError.Text.empty());
  TracePath = "/trace.txt";
}

TEST(Diagnostics, ReadTheSystem) {
  int32_t tp = -1, fp = -1, ts = -1, fs = -1;
  MemoryStatusMB(tp, fp, ts, fs);
  EXPECT_GT(tp, 0);
  EXPECT_GE(fp, 0);
  int32_t total = -1, free = -1;
  DiskSpaceMB("/", total, free);
  EXPECT_GT(total, 0);
  EXPECT_FALSE(FileSystemName("/").empty());
  // total still holds the positive figure for /, so 0 shows that a failed query overwrites it.
  DiskSpaceMB("/no/such/path", total, free);
  EXPECT_EQ(total, 0);
}

} // namespace
} // namespace lumivale
