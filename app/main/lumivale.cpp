// The lumivale program: picks the backend for this run and runs the program
// body on it.
#include <cstdlib>
#include <memory>

#include "app/program.h"
#include "platform/host.h"
#ifdef LUMIVALE_HAVE_X11
#include "platform/x11/x11_host.h"
#endif

namespace lumivale {

// The one place where the backend is chosen: the X11 desktop when the build
// has it and a display is named, otherwise the plain POSIX host, which has
// no windows and writes the program's messages to the error stream.
std::unique_ptr<QHost> CreateHost() {
#ifdef LUMIVALE_HAVE_X11
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    auto host = std::make_unique<QX11Host>();
    if (host->Open()) return host;
  }
#endif
  return std::make_unique<QPosixHost>();
}

} // namespace lumivale

int main() {
  std::unique_ptr<lumivale::QHost> host = lumivale::CreateHost();
  int code;
  {
    lumivale::QUseHost use(*host);
    code = lumivale::RunProgram();
  }
  return code;
}
