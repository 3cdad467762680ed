// The foundation's process-wide state with non-trivial destructors, kept in
// one place so that its order of construction and destruction is defined:
// the finaliser below is destroyed first, while everything it uses is alive.
#include "foundation/errors.h"
#include "foundation/monitor.h"
#include "foundation/trace.h"

namespace lumivale {

QMonError MonLastError;
std::string CurrentFileName;

#ifdef LUMIVALE_TRACE
bool TraceEnabled = true;
#else
bool TraceEnabled = false;
#endif
std::string TracePath = "/trace.txt";
QMonWarning MonLastWarning;

namespace {
struct Finaliser {
  ~Finaliser() { FoundationFinalize(); }
} finaliser;
} // namespace

} // namespace lumivale
