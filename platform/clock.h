// The clock and program service: the host's clocks, and what the running
// program knows of itself (its file and its command line).
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace lumivale {

class QClockService {
public:
  virtual ~QClockService() = default;

  // --- time ---
  // Milliseconds since some fixed moment, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  // Wall-clock date-time in days since 1899-12-30, time of day as fraction.
  virtual double Now() = 0;
  // Suspends the caller (a virtual clock only advances).
  virtual void Sleep(uint32_t milliseconds) = 0;

  // --- program ---
  // Full path of the running program's file.
  virtual std::string ProgramPath() = 0;
  // The short form of an existing Path (on POSIX hosts the path itself);
  // false when it cannot be had, and ShortPath is then left alone.
  virtual bool ShortPathName(const std::string& path, std::string& shortPath) = 0;
  // The command line the screen-saver switch is read from: the arguments
  // after the program path, joined by single spaces.
  virtual std::string CommandLine() = 0;
};

// The installed clock and program service.
inline QClockService& ClockService() {
  return *Host().Clock;
}

// Short forms used throughout the program.
inline uint32_t GetTickCount() {
  return ClockService().TickCount();
}
inline double Now() {
  return ClockService().Now();
}
inline void Sleep(uint32_t milliseconds) {
  ClockService().Sleep(milliseconds);
}

} // namespace lumivale
