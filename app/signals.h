// Termination signals as close requests. SIGTERM, SIGINT and SIGHUP only
// raise a flag (all a signal handler may safely do); the program's loop poll
// takes the flag and turns it into a WM_CLOSE of the main window, so a
// running show stops, the settings are saved and the program ends normally.
#pragma once

namespace lumivale {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP. A SIGTERM handler
// that was there before (a desktop backend's, which wakes its event wait) is
// still called, for all three signals.
void InstallCloseSignals();
// Puts back the handlers that were there before InstallCloseSignals.
void RemoveCloseSignals();

// True, once, when a close signal arrived since the last call.
bool TakeCloseRequest();

} // namespace lumivale
