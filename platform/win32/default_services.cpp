// The host's own services on Windows: the system's clocks, files, registry
// and diagnostics, GDI text, and the picture decoders of the Windows
// Imaging Component. Windows, drawing and dialogs come with the desktop
// backend (OpenDesktopHost); until it is installed the program answers as
// a host without a display.
#include "platform/host.h"
#include "platform/no_display.h"
#include "platform/win32/gdi_text.h"
#include "platform/win32/wic_pictures.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

namespace lumivale {

// The services live on the heap and are never destroyed, so that the
// program-end report can still reach them while static objects are being
// torn down.
const QServices& DefaultServices() {
  static const QServices services{new QWin32Clock,       new QWin32Files,       new QWin32System,
                                  new QNoDisplayWindows, new QNoDisplaySurface, new QGdiText,
                                  new QNoDisplayDialogs, new QWicPictures};
  return services;
}

} // namespace lumivale
