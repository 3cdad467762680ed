/*
 * Appends lines to the trace file and sends warnings, exceptions and the closing memory and disk
 * report there. TraceText, TraceEvent, TraceException and MonFinalReport all end in TraceWrite,
 * which opens and closes the file for each line. TraceWrite turns TraceEnabled off meanwhile, so a
 * call back into these functions writes nothing.
 */
#include "foundation/trace.h"

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/monitor.h"
#include "foundation/primitives.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace lumivale {

void TraceWrite(const std::string& line) {
  if (!TraceEnabled) return;
  // Nothing done while writing may be traced or raised: hold the error lock
  // and switch the log off for the duration.
  bool savedLock = MonErrorLock();
  MonSetErrorLock(true);
  TraceEnabled = false;
  std::string savedName = CurrentFileName;
  if (!TracePath.empty()) {
    int32_t handle = InvalidHandle;
    // When the open fails, the line is dropped without an error.
    if (MonTextOpen(handle, TracePath, 8) == 0) {
      MonTextWriteLn(handle, line);
      MonTextClose(handle);
    }
  }
  CurrentFileName = savedName;
  // Plain true is the value to restore, since the early return lets only an enabled trace get
  // here.
  TraceEnabled = true;
  // The saved value goes back rather than false, so a caller that already held the lock keeps it.
  MonSetErrorLock(savedLock);
}

void TraceText(const std::string& text) {
  if (!TraceEnabled) return;
  if (text.empty()) {
    TraceWrite("#");
    return;
  }
  // "a\r\n\r\nb" gives "#a", "#" and "#b"; a CR LF at the very end adds no line, because nothing
  // is left after it.
  std::string rest = text;
  while (!rest.empty()) {
    size_t pos = rest.find("\r\n");
    if (pos == std::string::npos) {
      TraceWrite("#" + rest);
      break;
    }
    TraceWrite("#" + rest.substr(0, pos));
    rest.erase(0, pos + 2);
  }
}

void TraceEvent(char kind, int32_t category, int32_t code) {
  if (!TraceEnabled) return;
  TraceWrite(std::string(1, kind) + std::to_string(category) + ":" + std::to_string(code) + ";\"" +
             MonErrorText(category, code) + "\"");
  TraceWrite("@;0");
}

void MonSetWarning(int32_t category, int32_t code) {
  // A zero in either number clears the warning instead of storing half a pair.
  if (category != 0 && code != 0) {
    TraceEvent('?', category, code);
    MonLastWarning.Category = category;
    MonLastWarning.Code = code;
  } else {
    MonClearWarning();
  }
}

void MonSetWarningText(int32_t category, const std::string& /*text*/) {
  // The warning carries only its pair; its quoted text in the trace is the
  // free text of the last error.
  MonSetWarning(category, MonTextCode);
}

void MonClearWarning() {
  MonLastWarning = QMonWarning{};
}

void TraceException() {
  if (!TraceEnabled) return;
  TraceWrite("Error: " + CurrentExceptionDescription());
  TraceWrite("");
}

void MemoryStatusMB(int32_t& totalPhys, int32_t& freePhys, int32_t& totalSwap, int32_t& freeSwap) {
  uint64_t tp = 0, fp = 0, ts = 0, fs = 0;
  // On failure the outputs keep the caller's values, which is why MonFinalReport sets its own to 0
  // first.
  if (!SystemService().MemoryStatus(tp, fp, ts, fs)) return;
  totalPhys = int32_t(tp >> 20);
  freePhys = int32_t(fp >> 20);
  totalSwap = int32_t(ts >> 20);
  freeSwap = int32_t(fs >> 20);
}

void DiskSpaceMB(const std::string& path, int32_t& total, int32_t& free) {
  uint64_t t = 0, a = 0;
  // Unlike MemoryStatusMB, a failure here gives 0 for both figures.
  if (!SystemService().DiskSpace(path, t, a)) t = a = 0;
  total = int32_t(t >> 20);
  free = int32_t(a >> 20);
}

std::string FileSystemName(const std::string& path) {
  return SystemService().FileSystemName(path);
}

void MonFinalReport() {
  if (TraceEnabled) {
    if (MonDepth() > 0)
      TraceText("Monitoring failure: " + std::to_string(MonDepth()) + " hanging processes.");
    int32_t totalPhys = 0, freePhys = 0, totalSwap = 0, freeSwap = 0;
    MemoryStatusMB(totalPhys, freePhys, totalSwap, freeSwap);
    auto mb = [](int32_t v) { return IntToStrFmt(100, uint32_t(v)); };
    TraceText("Physical memory:");
    TraceText("  total: " + mb(totalPhys) + " MB, free: " + mb(freePhys) + " MB");
    TraceText("Swap memory:");
    TraceText("  total: " + mb(totalSwap) + " MB, free: " + mb(freeSwap) + " MB");
    std::string program = ClockService().ProgramPath().substr(0, 255);
    int32_t total = 0, free = 0;
    DiskSpaceMB(program, total, free);
    TraceText("Drive " + program + " (" + FileSystemName(program) + ")");
    TraceText("  total: " + mb(total) + " MB, free: " + mb(free) + " MB");
  }
  // This must follow the report: TraceWrite skips an empty path, so nothing is written from here
  // on.
  TracePath.clear();
  MonClearWarning();
  MonLastError.Text.clear();
}

} // namespace lumivale
