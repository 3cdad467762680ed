#include <cstdlib>

#include "platform/desktop.h"
#include "platform/desktop/x11/x11_host.h"

namespace lumivale {

// The X11 desktop when a display is named and can be opened.
std::unique_ptr<QHost> OpenDesktopHost() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  auto host = std::make_unique<QX11Host>();
  if (!host->Open()) return nullptr;
  return host;
}

} // namespace lumivale
