// The system service on a POSIX host: a settings file for the system
// setting, lock files for instance markers, xdg-open for addresses,
// termination signals as close requests, and /proc and statvfs for the
// diagnostics. It has no screen-saver host of its own to install into; a
// desktop backend that has one overrides the two installation calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace lumivale {

class QPosixSystem : public QSystemService {
public:
  // The system-wide settings file: the file named by the environment
  // variable LUMIVALE_SYSTEM_SETTINGS, else /etc/lumivale/system.ini. Each
  // key is a section of that file ("[Software\Lumivale]"), each value a key.
  bool ReadSystemString(const std::string& key, const std::string& name,
                        std::string& value) override;
  // Instance markers are lock files in the runtime folder, held with an
  // exclusive lock, so a marker vanishes with the process that made it.
  uintptr_t OpenInstanceMarker(const std::string& name) override;
  uintptr_t CreateInstanceMarker(const std::string& name) override;
  void CloseInstanceMarker(uintptr_t marker) override;
  // Starts xdg-open with the address as its only argument (no shell),
  // detached: it is not waited for and outlives the program.
  bool OpenAddress(const std::string& address) override;
  bool SetSystemScreenSaver(const std::string& programShortPath) override;
  bool SetScreenSaverActive(bool active) override;

  // SIGTERM, SIGINT and SIGHUP become close requests. Their handler only
  // raises a flag (all a signal handler may safely do), and it still calls
  // a SIGTERM handler that was there before (a desktop backend's, which
  // wakes its event wait), for all three signals.
  void InstallCloseRequests() override;
  void RemoveCloseRequests() override;
  bool TakeCloseRequest() override;
  // The handler also writes into a pipe, which ends the wait at once.
  bool WaitCloseRequest(uint32_t timeoutMs) override;

  bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                    uint64_t& freeSwap) override;
  bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) override;
  std::string FileSystemName(const std::string& path) override;

protected:
  // The descriptor that becomes readable when a close request arrives, for
  // a backend that waits on descriptors of its own as well; -1 while close
  // requests are not installed.
  static int CloseRequestDescriptor();
};

} // namespace lumivale
