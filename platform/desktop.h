// The desktop backend of the build. Each target links exactly one library
// that defines OpenDesktopHost (the X11 backend on Linux), so the program
// body picks its backend without naming it.
#pragma once

#include <memory>

#include "platform/host.h"

namespace lumivale {

// The desktop backend, connected to the user's desktop; nullptr when no
// desktop can be reached. The program then runs on the host's own services,
// without windows.
std::unique_ptr<QHost> OpenDesktopHost();

} // namespace lumivale
