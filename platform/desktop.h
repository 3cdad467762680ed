// The desktop backend of the build. Each target links exactly one library
// that defines OpenDesktopHost (on Linux the Wayland backend, which chooses
// between Wayland and X11; on Windows the Win32 backend), so the program
// body picks its backend without naming it.
#pragma once

#include <memory>

#include "platform/host.h"

namespace lumivale {

// The desktop backend, connected to the user's desktop; nullptr when no
// desktop can be reached. The program then runs on the host's own services,
// without windows.
std::unique_ptr<QHost> OpenDesktopHost();

// The X11 desktop of a Linux build, for that choice: connected to the
// display DISPLAY names, or nullptr when there is none. HandedWindow tells
// whether a screen-saver host handed the program an X window to draw into
// (xscreensaver's); only X11 can then serve the program.
std::unique_ptr<QHost> OpenX11Desktop(bool& handedWindow);

} // namespace lumivale
