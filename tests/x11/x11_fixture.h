// A private X server for the desktop tests: the first test of a program
// starts Xvfb on a free display (Xvfb picks it and reports it), opens the
// backend on it and installs it as the host; the server is stopped by its
// process id when the program ends. For the life of the server HOME names
// a scratch folder (and the XDG folders are unset, so they lie inside it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop/x11/x11_host.h"
#include "platform/window.h"
#include "support/child.h"

namespace lumivale::testing {

// The backend open on the test server (the test fails when there is none).
QX11Host& TestHost();
// Screen size of the test server.
constexpr int32_t ScreenW = 1024;
constexpr int32_t ScreenH = 768;

// Starts another Xvfb with the given screen ("640x480x8"); its display
// (":N"), or empty when it cannot be started. Stop it with StopXvfb.
std::string StartXvfb(const std::string& screen, int& pid);
void StopXvfb(int pid);

// Programs started with StartProgram (support/child.h) get the test
// server's display through the environment.
// Waits for a started program; its exit status, -1 on failure.
int WaitProgram(int pid);

// Takes messages until one satisfies Match or TimeoutMs passes; dispatches
// the others. True when the match came; it is then in Message.
template <class F> bool WaitFor(QMessage& message, int32_t timeoutMs, F match) {
  uint32_t start = GetTickCount();
  while (int32_t(GetTickCount() - start) < timeoutMs) {
    if (!TestHost().WaitMessage(message, 100)) continue;
    if (match(message)) return true;
    DispatchMessage(message);
  }
  return false;
}

// A registered window class whose procedure records every message.
struct QRecorder {
  std::string ClassName;
  std::vector<QMessage> Seen;
  explicit QRecorder(const std::string& name);
  ~QRecorder();
  bool Saw(uint32_t message, QWindowId window) const;
};

// A 24-bit top-down DIB header of the given size.
QDibHeader Header24(int32_t width, int32_t height, bool topDown = true);

} // namespace lumivale::testing
