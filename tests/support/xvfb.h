// A private X server for tests: Xvfb started on a free display (it picks the
// number and reports it), stopped by its process id.
#pragma once

#include <string>

namespace lumivale::testing {

// Starts Xvfb with the given screen ("640x480x8"); its display (":N"), or
// empty when it cannot be started. Stop it with StopXvfb.
std::string StartXvfb(const std::string& screen, int& pid);
void StopXvfb(int pid);

// An Xvfb for the life of the object: declared before the clients that
// connect to it, it goes after them.
class QXvfb {
public:
  explicit QXvfb(const std::string& screen) : FDisplay(StartXvfb(screen, FPid)) {}
  ~QXvfb() { StopXvfb(FPid); }
  QXvfb(const QXvfb&) = delete;
  QXvfb& operator=(const QXvfb&) = delete;
  // ":N", or empty when it could not be started.
  const std::string& Display() const { return FDisplay; }
  int Pid() const { return FPid; }

private:
  int FPid = -1;
  std::string FDisplay;
};

} // namespace lumivale::testing
