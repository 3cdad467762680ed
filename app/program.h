// The program body, apart from the choice of backend (app/main/): runs one
// whole program on the host that is installed.
#pragma once

namespace lumivale {

// Initialises the codec bindings, makes the system's requests to end the
// program (SIGTERM, SIGINT and SIGHUP on POSIX hosts) close requests,
// creates and shows the main window, runs the message loop until the window
// has closed, then releases everything again. Returns the exit code, 0.
int RunProgram();

} // namespace lumivale
