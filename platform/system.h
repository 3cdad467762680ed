// The system service: the system-wide settings and services the program
// uses beside its files. The one system setting it reads, the user's own
// data folder and settings, the folder of what it keeps between runs,
// instance markers, the desktop's handler for addresses, installation as
// the system's screen saver, close requests from the system, dates as the
// user reads them, and memory and disk diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dates.h"
#include "platform/host.h"

namespace lumivale {

class QSystemService {
public:
  virtual ~QSystemService() = default;

  // --- settings ---
  // The system-wide string setting Name under Key ("Software\Lumivale",
  // "BaseFolder"), read only. False when the key or the value is missing;
  // may raise EPlatform when the value cannot be read as a string.
  virtual bool ReadSystemString(const std::string& key, const std::string& name,
                                std::string& value) = 0;
  // Where that setting is looked up, in order, as the program's help text
  // names it (files, or a registry key); empty when the host does not say.
  virtual std::vector<std::string> SystemSettingSources() { return {}; }

  // --- the user's own data folder ---
  // The data folder of the user's own that serves when no setting names
  // one, made on first use from the starter set installed with the program
  // (Base), and the photos folder the show reads for it (Photos): Base's own
  // "photos" when it has one, else the user's pictures folder, or the
  // starter photos while that holds none. False when the host has no such
  // folder (the setting must name one; the default) or it cannot be made.
  virtual bool UserDataFolder(std::string& base, std::string& photos) {
    (void)base;
    (void)photos;
    return false;
  }

  // --- the user's own settings ---
  // String settings that belong to the user alone and that the program may
  // change: Name under Key ("Software\Lumivale"), read before the
  // system-wide ones by ReadSystemString. Read gives false when there is
  // none; Write and Erase give false when the host keeps no such settings
  // (the default) or could not change them. Erasing a missing one succeeds.
  virtual bool ReadUserString(const std::string& key, const std::string& name, std::string& value) {
    (void)key;
    (void)name;
    (void)value;
    return false;
  }
  virtual bool WriteUserString(const std::string& key, const std::string& name,
                               const std::string& value) {
    (void)key;
    (void)name;
    (void)value;
    return false;
  }
  virtual bool EraseUserString(const std::string& key, const std::string& name) {
    (void)key;
    (void)name;
    return false;
  }

  // --- what the program keeps between runs ---
  // The user's own folder for what the program remembers from one run to
  // the next (the round of the show), with its trailing separator; it is
  // made when it is missing. Empty when there is none, or when it cannot be
  // made or written. By default there is none.
  virtual std::string StateFolder() { return std::string(); }

  // --- instance markers ---
  // Named instance markers. Open finds an existing marker (0 when there is
  // none), Create makes one (0 on failure); Close releases a handle.
  virtual uintptr_t OpenInstanceMarker(const std::string& name) = 0;
  virtual uintptr_t CreateInstanceMarker(const std::string& name) = 0;
  virtual void CloseInstanceMarker(uintptr_t marker) = 0;

  // --- the desktop shell ---
  // Opens an address or document with the desktop's handler; false when it
  // could not be started.
  virtual bool OpenAddress(const std::string& address) = 0;
  // Records ProgramShortPath as the system's screen saver (the "boot"
  // section's "SCRNSAVE.EXE" entry of the classic host).
  virtual bool SetSystemScreenSaver(const std::string& programShortPath) = 0;
  // Switches the system's screen saver on or off.
  virtual bool SetScreenSaverActive(bool active) = 0;

  // --- the program's own texts ---
  // Shows Text (its help or its version) to whoever started the program:
  // on its standard output, where it has one. By default it is written
  // there and flushed.
  virtual void ShowProgramText(const std::string& title, const std::string& text);

  // --- close requests from the system ---
  // Starts taking the system's requests to end the program (termination
  // signals on POSIX hosts) as close requests; Remove stops it and leaves
  // the system's own handling as it was.
  virtual void InstallCloseRequests() = 0;
  virtual void RemoveCloseRequests() = 0;
  // True, once, when a close request arrived since the last call.
  virtual bool TakeCloseRequest() = 0;
  // Waits at most TimeoutMs for a close request: true when one is pending
  // (it stays for TakeCloseRequest), false when the time passed. By default
  // the time is slept through and false comes back: the request is then
  // only seen by the next TakeCloseRequest.
  virtual bool WaitCloseRequest(uint32_t timeoutMs);

  // --- dates as the user reads them ---
  // The date in the user's time zone of the moment Seconds after
  // 1970-01-01 00:00 UTC (a file's modification time); invalid for a moment
  // outside the years 1 to 9999. By default the date in UTC.
  virtual QDate LocalDate(int64_t seconds) { return DateOfUnixSeconds(seconds); }
  // Date in the user's language and way of writing dates, as UTF-8; empty
  // for an invalid date. By default, and wherever the host cannot write
  // it, yyyy-mm-dd.
  virtual std::string FormatDate(const QDate& date) { return DateIso(date); }

  // --- diagnostics (sizes in bytes; false when unknown) ---
  virtual bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                            uint64_t& freeSwap) = 0;
  virtual bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) = 0;
  // The type of the file system holding Path, or empty.
  virtual std::string FileSystemName(const std::string& path) = 0;
};

// Readies the process for the program, before anything else runs or opens
// a file. On POSIX hosts each of the standard descriptors 0, 1 and 2 that
// is closed (as some session managers and idle tools start programs) is
// opened on /dev/null: otherwise the next file, pipe or display connection
// opened would take its number, and a library printing a diagnostic would
// write into it. Other hosts have nothing to do.
void PrepareProcess();

// The installed system service.
inline QSystemService& SystemService() {
  return *Host().System;
}

} // namespace lumivale
