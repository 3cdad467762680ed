// The lumivale program: readies the process (its standard descriptors),
// answers --help and --version at once; otherwise
// runs the program body on the desktop backend when a desktop can be
// reached, else on the host's own services, which have no windows and
// write the program's messages to the error stream.
#include <memory>

#include "app/program.h"
#include "app/usage.h"
#include "platform/desktop.h"
#include "platform/system.h"

int main() {
  lumivale::PrepareProcess();
  if (lumivale::PrintProgramInfo()) return 0;
  std::unique_ptr<lumivale::QHost> desktop = lumivale::OpenDesktopHost();
  if (!desktop) return lumivale::RunProgram();
  lumivale::QUseHost use(*desktop);
  return lumivale::RunProgram();
}
