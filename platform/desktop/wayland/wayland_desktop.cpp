#include <cstdlib>

#include "platform/desktop.h"
#include "platform/desktop/wayland/wayland_host.h"

namespace lumivale {

// Wayland when WAYLAND_DISPLAY names a compositor that answers, X11
// otherwise. A window handed over by xscreensaver is an X window, so X11
// serves that show whatever else runs. Beside a compositor, the X11 desktop
// (XWayland) still shows the dialogs; it is opened first, so that the
// termination signals reach both.
std::unique_ptr<QHost> OpenDesktopHost() {
  bool handedWindow = false;
  std::unique_ptr<QHost> x11 = OpenX11Desktop(handedWindow);
  if (handedWindow) return x11;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name && *name) {
    auto wayland = std::make_unique<QWaylandHost>();
    if (wayland->Open()) {
      wayland->UseDialogHost(std::move(x11));
      return wayland;
    }
  }
  return x11;
}

} // namespace lumivale
