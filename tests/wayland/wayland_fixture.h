// A private compositor for the Wayland tests: the first test of a program
// starts headless sway with one 1920 x 1080 output, opens the backend on it
// and installs it as the host; the compositor is stopped when the program
// ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/wayland/wayland_host.h"
#include "support/desktop.h"
#include "support/sway_session.h"

namespace lumivale::testing {

class QVirtualPointer;

// The compositor and the backend open on it (the test fails when there is
// none), and a pointer on its seat.
QSwaySession& TestSession();
QWaylandHost& TestHost();
QVirtualPointer& TestPointer();
constexpr int32_t ScreenW = 1920;
constexpr int32_t ScreenH = 1080;

// Takes messages of the test host until one satisfies Match or TimeoutMs
// passes; dispatches the others.
template <class F> bool WaitFor(QMessage& message, int32_t timeoutMs, F match) {
  return WaitForOn(TestHost(), message, timeoutMs, match);
}

// Handles the host's messages until Done() holds or TimeoutMs passes; its
// last answer.
template <class F> bool PumpUntil(QWaylandHost& host, int32_t timeoutMs, F done) {
  uint32_t start = GetTickCount();
  while (!done()) {
    if (int32_t(GetTickCount() - start) >= timeoutMs) return false;
    QMessage m;
    if (host.WaitMessage(m, 20)) DispatchMessage(m);
  }
  return true;
}

// A screenshot of the test compositor once the frames sent so far are on
// it: the backend's requests are handled first (a round trip).
QScreenshot Shot(const std::string& output = std::string());

// A synthetic pointer on a compositor through the virtual-pointer protocol:
// its motions make the compositor move the pointer and tell the surface
// under it.
class QVirtualPointer {
public:
  QVirtualPointer() = default;
  ~QVirtualPointer();
  QVirtualPointer(const QVirtualPointer&) = delete;
  QVirtualPointer& operator=(const QVirtualPointer&) = delete;
  // Connects to the compositor at Socket; false when it has no such protocol.
  bool Connect(const std::string& socket);
  // Moves the pointer by (Dx, Dy) compositor units in Steps motions.
  bool Move(double dx, double dy, int steps = 1);

private:
  struct QState;
  QState* S = nullptr;
};

} // namespace lumivale::testing
