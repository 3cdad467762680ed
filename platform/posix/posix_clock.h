// The clocks and the running program on a POSIX host: the monotonic clock
// for ticks, the real-time clock in local time for dates, /proc for the
// program's file and command line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace lumivale {

class QPosixClock : public QClockService {
public:
  uint32_t TickCount() override;
  double Now() override;
  void Sleep(uint32_t milliseconds) override;
  std::string ProgramPath() override;
  // The path itself, provided it names something that exists.
  bool ShortPathName(const std::string& path, std::string& shortPath) override;
  // The arguments after the program path: the path always holds '/', which
  // the switch parser would otherwise take for the switch.
  std::string CommandLine() override;
};

} // namespace lumivale
