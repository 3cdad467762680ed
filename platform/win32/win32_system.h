// The system service on Windows: the registry for the system setting and
// the user's own settings, the user's own data folder and the folder of
// what the program keeps between runs under the local application data,
// named semaphores for instance markers, the shell for addresses,
// system.ini and SystemParametersInfoW for the screen saver, console
// control events and the end of the session as close requests, and the
// memory, disk and volume calls for the diagnostics. Every text goes
// through the wide calls (platform/win32/wide.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace lumivale {

// Where the user's own data folder is made and filled from; an empty
// member is the system's own (tests name their own).
struct QWin32UserPlaces {
  std::string DataFolder; // the data folder; %LOCALAPPDATA%\Lumivale
  std::string Starter;    // the starter set; InstalledStarterFolder()
  std::string Pictures;   // the user's pictures; the shell's Pictures folder
};

class QWin32System : public QSystemService {
public:
  explicit QWin32System(QWin32UserPlaces places = {});

  // The string value Name of Key, opened for reading only: the user's own
  // (HKEY_CURRENT_USER) first, then HKEY_LOCAL_MACHINE in its 64-bit view,
  // then in its 32-bit view (WOW6432Node, where a 32-bit installer writes).
  // The first that holds a value that is not blank gives it; a REG_EXPAND_SZ
  // value has its environment variables put in. Raises EPlatform for a
  // value that is not a string.
  bool ReadSystemString(const std::string& key, const std::string& name,
                        std::string& value) override;
  // The registry's HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE.
  std::vector<std::string> SystemSettingSources() override;
  // %LOCALAPPDATA%\Lumivale, made on first use (MakeUserDataFolder), and
  // its photos (UserPhotoFolder): the shell's Pictures folder, or the
  // starter photos while that holds none.
  bool UserDataFolder(std::string& base, std::string& photos) override;
  // String values under HKEY_CURRENT_USER\Key; Write stores REG_SZ and
  // makes the key when it is missing.
  bool ReadUserString(const std::string& key, const std::string& name, std::string& value) override;
  bool WriteUserString(const std::string& key, const std::string& name,
                       const std::string& value) override;
  bool EraseUserString(const std::string& key, const std::string& name) override;
  // %LOCALAPPDATA%\Lumivale\ (SHGetKnownFolderPath of
  // FOLDERID_LocalAppData), made when it is missing.
  std::string StateFolder() override;
  // Named semaphores: OpenSemaphoreW(SEMAPHORE_MODIFY_STATE) probes,
  // CreateSemaphoreW(count 0, maximum 1) makes the marker.
  uintptr_t OpenInstanceMarker(const std::string& name) override;
  uintptr_t CreateInstanceMarker(const std::string& name) override;
  void CloseInstanceMarker(uintptr_t marker) override;
  // ShellExecuteW with the foreground window (else the desktop) as owner,
  // no verb, parameters or folder, shown normally.
  bool OpenAddress(const std::string& address) override;
  // The "boot" section's "SCRNSAVE.EXE" key of system.ini in the Windows
  // folder.
  bool SetSystemScreenSaver(const std::string& programShortPath) override;
  // SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, Active, none,
  // SPIF_UPDATEINIFILE).
  bool SetScreenSaverActive(bool active) override;
  // A windowed program has no console of its own: the text goes to the
  // standard output it was given (redirected to a file or a pipe), else to
  // the console of the program that started it, else into a message box.
  void ShowProgramText(const std::string& title, const std::string& text) override;

  // Console control events (Ctrl+C, the console closing, log-off and
  // shut-down) and the end of the session (RaiseCloseRequest, called by the
  // window backend on WM_ENDSESSION) become close requests; the thread that
  // installed them is woken from its message wait.
  void InstallCloseRequests() override;
  void RemoveCloseRequests() override;
  bool TakeCloseRequest() override;
  // Waits on the close-request event (Win32CloseRequestEvent).
  bool WaitCloseRequest(uint32_t timeoutMs) override;

  // The date in the zone the user set (SystemTimeToTzSpecificLocalTime).
  QDate LocalDate(int64_t seconds) override;
  // The user's long date format, in the user's language
  // (GetDateFormatEx, LOCALE_NAME_USER_DEFAULT, DATE_LONGDATE: "Sunday,
  // July 14, 2019" on an English system); yyyy-mm-dd where the system
  // cannot write the date (before 1601).
  std::string FormatDate(const QDate& date) override;

  bool MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                    uint64_t& freeSwap) override;
  bool DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) override;
  std::string FileSystemName(const std::string& path) override;

private:
  QWin32UserPlaces FPlaces;
};

// Records a close request from the system and wakes the program's message
// wait; safe to call from any thread.
void RaiseCloseRequest();

// A manual-reset event that is set while a close request is pending, for
// waits that also watch other things (the message wait of the window
// backend).
void* Win32CloseRequestEvent();

// True while a close request is pending (it stays for TakeCloseRequest).
bool Win32CloseRequestPending();

} // namespace lumivale
