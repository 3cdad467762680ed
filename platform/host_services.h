// The host's own service classes under names that do not depend on the host,
// for code that derives from them to change a call or two: the headless
// backend, and test doubles that override one call of a service and leave
// the rest to the host. On POSIX hosts they are the POSIX implementations
// and the FreeType text service; a target for another host gives the same
// names to its own.
#pragma once

#include "platform/freetype/freetype_text.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_system.h"

namespace lumivale {

using QHostClock = QPosixClock;
using QHostFiles = QPosixFiles;
using QHostSystem = QPosixSystem;
using QHostText = QFreeTypeText;

} // namespace lumivale
