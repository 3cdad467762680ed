// The clocks and the running program on Windows: the tick counter, Sleep and
// the local system time; the module's file name, its short form and the
// process's command line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace lumivale {

class QWin32Clock : public QClockService {
public:
  uint32_t TickCount() override;
  double Now() override;
  void Sleep(uint32_t milliseconds) override;
  std::string ProgramPath() override;
  // GetShortPathNameW into a buffer of 260 characters; false when the call
  // fails or the short form does not fit.
  bool ShortPathName(const std::string& path, std::string& shortPath) override;
  // The process's command line without the program path that stands first
  // (quoted or not), so that a '/' or '-' in the path is never taken for
  // the switch.
  std::string CommandLine() override;
};

// The command line Line without its first word, the program path: a quoted
// path ends at the closing quote, an unquoted one at the first blank. The
// blanks after it go too.
std::string StripProgramPath(const std::string& line);

} // namespace lumivale
