// The host services: everything Lumivale needs from the operating system and
// the desktop goes through one QHost object. The program body (or a test
// fixture) picks the backend once with SetHost; until then a plain POSIX host
// serves the system clocks, files and diagnostics and has no display.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

class QHost {
public:
  virtual ~QHost() = default;

  // --- time ---
  // Milliseconds since some fixed moment, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  // Wall-clock date-time in days since 1899-12-30, time of day as fraction.
  virtual double Now() = 0;
  // Suspends the caller (a virtual clock only advances).
  virtual void Sleep(uint32_t milliseconds) = 0;

  // --- program ---
  // Full path of the running program's file.
  virtual std::string ProgramPath() = 0;

  // --- messages to the user ---
  // A modal error box with Caption and Text; returns when it is closed.
  virtual void FatalMessageBox(const std::string& text, const std::string& caption) = 0;

  // --- diagnostics (sizes in bytes; false when unknown) ---
  virtual bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                            uint64_t& freeSwap) = 0;
  virtual bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) = 0;
  // The type of the file system holding Path, or empty.
  virtual std::string FileSystemName(const std::string& path) = 0;
};

// The host in use; the POSIX host when none was installed.
QHost& Host();
// Installs Host (not owned); nullptr goes back to the POSIX host.
void SetHost(QHost* host);

// The POSIX implementation of the system services, which the desktop and
// headless backends build on.
class QPosixHost : public QHost {
public:
  uint32_t TickCount() override;
  double Now() override;
  void Sleep(uint32_t milliseconds) override;
  std::string ProgramPath() override;
  void FatalMessageBox(const std::string& text, const std::string& caption) override;
  bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                    uint64_t& freeSwap) override;
  bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) override;
  std::string FileSystemName(const std::string& path) override;
};

// Short forms used throughout the program.
inline uint32_t GetTickCount() {
  return Host().TickCount();
}
inline double Now() {
  return Host().Now();
}
inline void Sleep(uint32_t milliseconds) {
  Host().Sleep(milliseconds);
}

} // namespace lumivale
