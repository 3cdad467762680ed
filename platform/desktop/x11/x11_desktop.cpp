/*
 * Opens the X11 host, or returns nullptr when DISPLAY is unset or empty or opening fails.
 */
#include <cstdlib>

#include "platform/desktop.h"
#include "platform/desktop/x11/x11_host.h"

namespace lumivale {

std::unique_ptr<QHost> OpenX11Desktop(bool& handedWindow) {
  handedWindow = false;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  auto host = std::make_unique<QX11Host>();
  if (!host->Open()) return nullptr;
  // Set only after Open succeeds, so a nullptr result always leaves it false.
  handedWindow = host->HostWindow() != 0;
  return host;
}

} // namespace lumivale
