// The system service on a POSIX host: settings files for the system
// setting (the user's own, then the system-wide one), lock files for
// instance markers, xdg-open for addresses, termination signals as close
// requests, and /proc, statvfs and statfs for the diagnostics. It has no
// screen-saver host of its own to install into; a desktop backend that has
// one overrides the two installation calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"

namespace lumivale {

// A strftime format without the conversions that write a time of day or a
// zone, each with the text that leads up to it from the conversion before,
// and without blanks at either end: "%a %b %e %H:%M:%S %Z %Y" gives
// "%a %b %e %Y".
std::string PosixDateOnlyFormat(const std::string& format);

class QPosixSystem : public QSystemService {
public:
  // SystemFile is the system-wide settings file; Starter the starter set a
  // new per-user data folder is made from (empty: the one installed with
  // the program). Tests name their own.
  explicit QPosixSystem(std::string systemFile = "/etc/lumivale/system.ini",
                        std::string starter = std::string());

  // Each key is a section of a settings file ("[Software\Lumivale]"), each
  // value a key of it. The files of SystemSettingSources are read in their
  // order and the first that holds the value gives it. A value that starts
  // with a per-user placeholder ("~", "$HOME", "$XDG_DATA_HOME") has it
  // replaced; when such a value names the data folder ("BaseFolder") and it
  // does not exist yet, it is made from the starter set (MakeUserDataFolder).
  bool ReadSystemString(const std::string& key, const std::string& name,
                        std::string& value) override;
  // The file named by the environment variable LUMIVALE_SYSTEM_SETTINGS
  // alone, when it is set; else the per-user file (UserSettingsFile), then
  // the system-wide one.
  std::vector<std::string> SystemSettingSources() override;
  // The user's own settings are entries of the per-user settings file
  // (UserSettingsFile, whatever LUMIVALE_SYSTEM_SETTINGS names): Key its
  // section, Name its key, beside what else the file holds. A value read
  // has a per-user placeholder at its start replaced, as ReadSystemString
  // does. Write makes the file's folder when it is missing.
  bool ReadUserString(const std::string& key, const std::string& name, std::string& value) override;
  bool WriteUserString(const std::string& key, const std::string& name,
                       const std::string& value) override;
  bool EraseUserString(const std::string& key, const std::string& name) override;
  // MakeUserStateFolder: $XDG_STATE_HOME/lumivale/, else
  // ~/.local/state/lumivale/.
  std::string StateFolder() override;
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
  // wakes its event wait), for all three signals. SIGPIPE is ignored until
  // Remove, so that a write to a vanished reader fails instead of ending
  // the program.
  void InstallCloseRequests() override;
  void RemoveCloseRequests() override;
  bool TakeCloseRequest() override;
  // The handler also writes into a pipe, which ends the wait at once.
  bool WaitCloseRequest(uint32_t timeoutMs) override;

  // The C library's local time (TZ, else the system's zone).
  QDate LocalDate(int64_t seconds) override;
  // In the locale that the environment gives LC_TIME (LC_ALL, LC_TIME,
  // LANG): the format of the locale's date(1) output without the time of
  // day, weekday and month by name ("Sun 14 Jul 2019", "So 14. Jul 2019"),
  // or its numeric date format where it has no such format. The plain
  // locales (C, POSIX, C.UTF-8) and one that is not installed give
  // yyyy-mm-dd.
  std::string FormatDate(const QDate& date) override;

  bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                    uint64_t& freeSwap) override;
  bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) override;
  // The kernel's name from the process's mount table where it lists the
  // device that holds Path; else (a root that is no mount point of the
  // process, no /proc) the name of the file system's magic number.
  std::string FileSystemName(const std::string& path) override;

protected:
  // The descriptor that becomes readable when a close request arrives, for
  // a backend that waits on descriptors of its own as well; -1 while close
  // requests are not installed.
  static int CloseRequestDescriptor();

private:
  std::string FSystemFile;
  std::string FStarter;
};

} // namespace lumivale
