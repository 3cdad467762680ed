// The host's own service classes under names that do not depend on the host,
// for code that derives from them to change a call or two: the headless
// backend, and test doubles that override one call of a service and leave
// the rest to the host. On POSIX hosts they are the POSIX implementations
// and the FreeType text service; a target for another host gives the same
// names to its own: the Win32 services and GDI text on Windows.
#pragma once

#ifdef _WIN32

#include "platform/win32/gdi_text.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

namespace lumivale {

using QHostClock = QWin32Clock;
using QHostFiles = QWin32Files;
using QHostSystem = QWin32System;
using QHostText = QGdiText;

} // namespace lumivale

#else

#include "platform/posix/freetype_text.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_system.h"

namespace lumivale {

using QHostClock = QPosixClock;
using QHostFiles = QPosixFiles;
using QHostSystem = QPosixSystem;
using QHostText = QFreeTypeText;

} // namespace lumivale

#endif
