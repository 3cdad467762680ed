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
#include "support/desktop.h"
#include "support/program_run.h"
#include "support/xvfb.h"

namespace lumivale::testing {

// The backend open on the test server (the test fails when there is none).
QX11Host& TestHost();
// Screen size of the test server.
constexpr int32_t ScreenW = 1024;
constexpr int32_t ScreenH = 768;

// Takes messages until one satisfies Match or TimeoutMs passes; dispatches
// the others. True when the match came; it is then in Message.
template <class F> bool WaitFor(QMessage& message, int32_t timeoutMs, F match) {
  return WaitForOn(TestHost(), message, timeoutMs, match);
}

} // namespace lumivale::testing
