// A private X server for tests: Xvfb started on a free display (it picks the
// number and reports it), stopped by its process id.
#pragma once

#include <string>

namespace lumivale::testing {

// Starts Xvfb with the given screen ("640x480x8"); its display (":N"), or
// empty when it cannot be started. Stop it with StopXvfb.
std::string StartXvfb(const std::string& screen, int& pid);
void StopXvfb(int pid);

} // namespace lumivale::testing
