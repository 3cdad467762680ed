/*
 * Answers the program's requests to Windows for settings, folders, instance markers, screen saver
 * options and machine figures, and turns console events into close requests. The two folder
 * methods share FPlaces and fall back to the local application data folder where it names none.
 * Close requests are the part with state across threads: a raise sets a flag and an event and
 * wakes the loop thread, and the program later takes the request, which clears both.
 * InstallCloseRequests has to run on the thread whose message wait is to be woken, since it
 * records the caller's id.
 */
#include "platform/win32/win32_system.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/file_service.h"
#include "platform/types.h"
#include "platform/win32/registry.h"
#include "platform/win32/user_data.h"
#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

#include <shellapi.h>
#include <shlobj.h>

namespace lumivale {

// A Windows program has no numbered descriptors that a later file could take.
void PrepareProcess() {}

QWin32System::QWin32System(QWin32UserPlaces places) : FPlaces(std::move(places)) {}

std::vector<std::string> QWin32System::SystemSettingSources() {
  return {"the registry, under HKEY_CURRENT_USER",
          "the registry, under HKEY_LOCAL_MACHINE (its 64-bit view, then its 32-bit one)"};
}

namespace {

// Counts the space and the control characters below it as blank, so an empty text is blank too.
// The cast matters where char is signed: the byte 0xC3 would compare as -61 and pass for blank.
bool Blank(const std::string& text) {
  for (char c : text)
    if (uint8_t(c) > 32) return false;
  return true;
}

} // namespace

bool QWin32System::ReadSystemString(const std::string& key, const std::string& name,
                                    std::string& value) {
  // The user's own value first, then the machine's: in its 64-bit view, then
  // where a 32-bit installer writes it. A blank value names nothing and lets
  // the next one speak.
  for (QRegistryPlace place :
       {QRegistryPlace::User, QRegistryPlace::Machine, QRegistryPlace::Machine32}) {
    // A fresh string for each place keeps a failed or blank read away from the caller's value,
    // which is unchanged when false is returned.
    std::string v;
    if (!ReadRegistryString(place, key, name, v) || Blank(v)) continue;
    value = v;
    return true;
  }
  return false;
}

bool QWin32System::UserDataFolder(std::string& base, std::string& photos) {
  std::string folder = FPlaces.DataFolder;
  if (folder.empty()) {
    const std::string local = UserLocalAppDataFolder();
    if (local.empty()) return false;
    folder = local + "\\Lumivale";
  }
  // One starter folder serves both steps: it fills the data folder here and is the choice
  // UserPhotoFolder gets below. Both outputs are left alone if the folder cannot be made.
  const std::string starter = FPlaces.Starter.empty() ? InstalledStarterFolder() : FPlaces.Starter;
  if (!MakeUserDataFolder(folder, starter)) return false;
  base = folder;
  photos = UserPhotoFolder(
      folder, FPlaces.Pictures.empty() ? UserPicturesFolder() : FPlaces.Pictures, starter);
  return true;
}

bool QWin32System::ReadUserString(const std::string& key, const std::string& name,
                                  std::string& value) {
  // A value that is not a string counts as missing here, while ReadSystemString lets the same
  // exception through to its caller.
  try {
    return ReadRegistryString(QRegistryPlace::User, key, name, value);
  } catch (const EPlatform&) {
    return false;
  }
}

bool QWin32System::WriteUserString(const std::string& key, const std::string& name,
                                   const std::string& value) {
  return WriteRegistryString(key, name, value);
}

bool QWin32System::EraseUserString(const std::string& key, const std::string& name) {
  return EraseRegistryValue(key, name);
}

std::string QWin32System::StateFolder() {
  // The per-user local application data folder, where the user's own data
  // folder is made too (UserDataFolder); the tests' places name their own.
  std::string folder = FPlaces.DataFolder;
  if (folder.empty()) {
    const std::string local = UserLocalAppDataFolder();
    if (local.empty()) return folder;
    folder = local + "\\Lumivale";
  }
  const std::wstring path = WidePath(folder);
  ::CreateDirectoryW(path.c_str(), nullptr);
  // CreateDirectoryW also fails when the folder already exists, so the attributes decide instead;
  // they turn down a plain file of that name as well. It makes just the last level, so a missing
  // parent ends in the empty string.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::string();
  return folder + '\\';
}

uintptr_t QWin32System::OpenInstanceMarker(const std::string& name) {
  return uintptr_t(::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, Wide(name).c_str()));
}

// If the name is already taken, CreateSemaphoreW returns a handle to the existing semaphore, so a
// nonzero result does not prove that this process came first; OpenInstanceMarker is the probe for
// that.
uintptr_t QWin32System::CreateInstanceMarker(const std::string& name) {
  return uintptr_t(::CreateSemaphoreW(nullptr, 0, 1, Wide(name).c_str()));
}

// The semaphore's name lasts until its last handle is closed, so a marker must stay open for as
// long as the instance is to be found. Zero, the result of a failed open or create, is ignored.
void QWin32System::CloseInstanceMarker(uintptr_t marker) {
  if (marker) ::CloseHandle(HANDLE(marker));
}

void QWin32System::ShowProgramText(const std::string& title, const std::string& text) {
  std::string lines; // the system's line ends
  // Expects bare line feeds: "a\nb" goes out as four characters, and a carriage return already in
  // the text would be doubled.
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  QFileService& files = FileService();
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE &&
      files.FileWrite(QFileHandle(out), lines.data(), int64_t(lines.size())))
    return;
  // Fails when the parent has no console or this process already has one; the message box then
  // shows the text.
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    bool written = console != INVALID_HANDLE_VALUE &&
                   files.FileWrite(QFileHandle(console), lines.data(), int64_t(lines.size()));
    if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
    ::FreeConsole();
    if (written) return;
  }
  ::MessageBoxW(nullptr, Wide(lines).c_str(), Wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

bool QWin32System::OpenAddress(const std::string& address) {
  HWND owner = ::GetForegroundWindow();
  if (!owner) owner = ::GetDesktopWindow();
  HINSTANCE r = ::ShellExecuteW(owner, nullptr, Wide(address).c_str(), nullptr, nullptr, SW_SHOW);
  // ShellExecuteW reports success as a value above 32 and errors as smaller ones; the result is no
  // real module handle.
  return reinterpret_cast<INT_PTR>(r) > 32;
}

bool QWin32System::SetSystemScreenSaver(const std::string& programShortPath) {
  return ::WritePrivateProfileStringW(L"boot", L"SCRNSAVE.EXE", Wide(programShortPath).c_str(),
                                      L"system.ini") != 0;
}

bool QWin32System::SetScreenSaverActive(bool active) {
  return ::SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, active ? 1 : 0, nullptr,
                                 SPIF_UPDATEINIFILE) != 0;
}

// --- close requests --------------------------------------------------------

namespace {

std::atomic<bool> closeRequested{false};
// Zero means that there is no loop to wake; a raise then sets just the flag and the event.
std::atomic<DWORD> loopThread{0};
bool installed = false;

// Windows calls this on a thread of its own, beside the message loop, so the shared flag and
// thread id are atomic. TRUE keeps the default handler from ending the process on Ctrl+C.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    RaiseCloseRequest();
    return TRUE;
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    // The process ends when this handler returns: give the program a few
    // seconds to stop its show and save its settings first.
    RaiseCloseRequest();
    ::Sleep(5000);
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

void* Win32CloseRequestEvent() {
  // The static is initialized once even if two threads arrive together, so raiser and waiter share
  // one event. It is kept for the life of the process.
  static const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

bool Win32CloseRequestPending() {
  return closeRequested.load();
}

void RaiseCloseRequest() {
  closeRequested = true;
  ::SetEvent(Win32CloseRequestEvent());
  // A message of no meaning ends the wait of GetMessage, so that the loop
  // poll runs and sees the request.
  if (DWORD thread = loopThread.load()) ::PostThreadMessageA(thread, WM_NULL, 0, 0);
}

void QWin32System::InstallCloseRequests() {
  if (installed) return;
  closeRequested = false;
  // Stored before the handler is registered, so that a Ctrl+C arriving right afterwards already
  // finds a thread to wake.
  loopThread = ::GetCurrentThreadId();
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  installed = true;
}

void QWin32System::RemoveCloseRequests() {
  if (!installed) return;
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  loopThread = 0;
  installed = false;
}

bool QWin32System::TakeCloseRequest() {
  // The flag is what counts: a request raised between the two steps keeps
  // it set, and a wait looks at it before the event.
  if (!closeRequested.exchange(false)) return false;
  ::ResetEvent(Win32CloseRequestEvent());
  return true;
}

bool QWin32System::WaitCloseRequest(uint32_t timeoutMs) {
  if (closeRequested) return true;
  // The request stays pending for TakeCloseRequest. The second look at the flag catches one that
  // came as the wait ran out.
  return ::WaitForSingleObject(Win32CloseRequestEvent(), timeoutMs) == WAIT_OBJECT_0 ||
         closeRequested;
}

// --- diagnostics -----------------------------------------------------------

bool QWin32System::MemoryStatus(uint64_t& totalPhys, uint64_t& freePhys, uint64_t& totalSwap,
                                uint64_t& freeSwap) {
  MEMORYSTATUSEX m{};
  // GlobalMemoryStatusEx fails unless the size is filled in first.
  m.dwLength = sizeof m;
  if (!::GlobalMemoryStatusEx(&m)) return false;
  totalPhys = m.ullTotalPhys;
  freePhys = m.ullAvailPhys;
  // The page file counts physical memory too; what lies beyond is the swap.
  totalSwap = m.ullTotalPageFile > m.ullTotalPhys ? m.ullTotalPageFile - m.ullTotalPhys : 0;
  // With 9 GB available in the page file figure and 6 GB of free memory, 3 GB is free swap; the
  // test avoids an unsigned wrap when the first is smaller.
  freeSwap = m.ullAvailPageFile > m.ullAvailPhys ? m.ullAvailPageFile - m.ullAvailPhys : 0;
  return true;
}

bool QWin32System::DiskSpace(const std::string& path, uint64_t& total, uint64_t& available) {
  ULARGE_INTEGER avail{}, all{}, free{};
  if (!::GetDiskFreeSpaceExW(Wide(path).c_str(), &avail, &all, &free)) return false;
  total = all.QuadPart;
  // This is what the calling user may still fill, which a disk quota can hold below the volume's
  // free space.
  available = avail.QuadPart;
  return true;
}

std::string QWin32System::FileSystemName(const std::string& path) {
  wchar_t volume[MAX_PATH + 1] = {};
  // GetVolumeInformationW wants a volume's root with its trailing backslash, so the path is first
  // cut down to its mount point.
  if (!::GetVolumePathNameW(Wide(path).c_str(), volume, MAX_PATH + 1)) return std::string();
  wchar_t type[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, type, MAX_PATH + 1))
    return std::string();
  return Narrow(type);
}

} // namespace lumivale
