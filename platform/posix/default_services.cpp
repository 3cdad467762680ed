// The host's own services on POSIX: the system's clocks, files, settings
// and diagnostics, FreeType for caption glyphs, no display, and no picture
// decoders of the system (the optional codec libraries serve instead).
#include "platform/host.h"
#include "platform/no_display.h"
#include "platform/picture_service.h"
#include "platform/posix/freetype_text.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_system.h"

namespace lumivale {

// The services live on the heap and are never destroyed, so that the
// program-end report can still reach them while static objects are being
// torn down.
const QServices& DefaultServices() {
  static const QServices services{new QPosixClock,       new QPosixFiles,       new QPosixSystem,
                                  new QNoDisplayWindows, new QNoDisplaySurface, new QFreeTypeText,
                                  new QNoDisplayDialogs, new QPictureService};
  return services;
}

} // namespace lumivale
