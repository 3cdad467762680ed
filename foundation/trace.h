// The trace log and system diagnostics. Everything passes through one
// switch, TraceEnabled, off unless the build turns it on.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

extern bool TraceEnabled;
// The trace file; it must already exist to be written. Emptied at program end.
extern std::string TracePath;

struct QMonWarning {
  int32_t Category = 0;
  int32_t Code = 0;
};
extern QMonWarning MonLastWarning;

// Appends Line to the trace file.
void TraceWrite(const std::string& line);
// Appends each CR LF separated line of Text, prefixed by "#".
void TraceText(const std::string& text);
// Appends the two lines of an error ('!') or a warning ('?').
void TraceEvent(char kind, int32_t category, int32_t code);

// Records a warning (both non-zero) or clears it; never raises.
void MonSetWarning(int32_t category, int32_t code);
void MonSetWarningText(int32_t category, const std::string& text);
void MonClearWarning();

// Inside a catch handler: appends "Error: " and the exception's description.
void TraceException();

// Memory and disk figures in MB; the outputs stay unset on failure.
void MemoryStatusMB(int32_t& totalPhys, int32_t& freePhys, int32_t& totalSwap, int32_t& freeSwap);
void DiskSpaceMB(const std::string& path, int32_t& total, int32_t& free);
// The type of the file system holding Path ("ext4", "tmpfs"...), or empty.
std::string FileSystemName(const std::string& path);

// The error unit's program-end report (after MemLeakReport).
void MonFinalReport();

} // namespace lumivale
