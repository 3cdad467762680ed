// The time source of the program. The platform layer installs its own clock
// (the headless backend a virtual one that only moves when told); until one
// is installed the system clocks are read.
#pragma once

#include <cstdint>

namespace lumivale {

class QClock {
 public:
  virtual ~QClock() = default;
  // Milliseconds since some fixed moment, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  // Wall-clock date-time in days since 1899-12-30, the time of day as fraction.
  virtual double Now() = 0;
  // Suspends the caller for Milliseconds (a virtual clock just advances).
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// Installs Clock (not owned); nullptr restores the system clocks.
void SetClock(QClock* clock);

uint32_t GetTickCount();
double Now();
void Sleep(uint32_t milliseconds);

}  // namespace lumivale
