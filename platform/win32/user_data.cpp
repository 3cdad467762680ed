#include "platform/win32/user_data.h"

#include <vector>

#include "platform/files.h"
#include "platform/types.h"
#include "platform/win32/registry.h"
#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace lumivale {

const char* const UninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumivale";

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  // A folder that is named but missing (a Pictures folder the user deleted)
  // is still given: the caller looks.
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
    folder = Narrow(path);
  ::CoTaskMemFree(path);
  return folder;
}

bool IsFolder(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(WidePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::string& path) {
  return ::CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}

// The files (not folders) directly in Folder.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW d{};
  HANDLE find = ::FindFirstFileW(WidePath(folder + "\\*").c_str(), &d);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(d.cFileName));
  } while (::FindNextFileW(find, &d));
  ::FindClose(find);
  return names;
}

// Makes Folder and the folders above it that are missing.
bool MakeFolders(const std::string& folder) {
  if (IsFolder(folder)) return true;
  const size_t slash = folder.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
    return false;
  return MakeFolder(folder) || IsFolder(folder);
}

// Removes what this module builds: the files of transitions\ and the two
// folders. Nothing else is ever in it.
void RemoveBuiltFolder(const std::string& folder) {
  const std::string transitions = folder + "\\transitions";
  for (const std::string& n : FileNames(transitions))
    ::DeleteFileW(WidePath(transitions + "\\" + n).c_str());
  ::RemoveDirectoryW(WidePath(transitions).c_str());
  ::RemoveDirectoryW(WidePath(folder).c_str());
}

// The InstallLocation of the program's entry in Place, or empty.
std::string InstallLocation(QRegistryPlace place) {
  std::string folder;
  try {
    if (!ReadRegistryString(place, UninstallKey, "InstallLocation", folder)) return std::string();
  } catch (const EPlatform&) {
    return std::string();
  }
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '"')) folder.pop_back();
  if (!folder.empty() && folder.front() == '"') folder.erase(0, 1);
  return folder;
}

bool IsStarterFolder(const std::string& folder) {
  return !folder.empty() && (IsFolder(folder + "\\photos") || IsFolder(folder + "\\transitions"));
}

} // namespace

std::string UserLocalAppDataFolder() {
  return KnownFolder(FOLDERID_LocalAppData);
}

std::string UserPicturesFolder() {
  return KnownFolder(FOLDERID_Pictures);
}

std::string InstalledStarterFolder() {
  const std::string program = Narrow(WideCall([](wchar_t* buffer, unsigned long size) {
                                       return ::GetModuleFileNameW(nullptr, buffer, size);
                                     }).c_str());
  const size_t slash = program.find_last_of('\\');
  // An installation for all users puts the program where the system keeps
  // its screen savers, and the starter set in the programs folder.
  for (const std::string& folder :
       {slash == std::string::npos ? std::string() : program.substr(0, slash),
        InstallLocation(QRegistryPlace::User), InstallLocation(QRegistryPlace::Machine)})
    if (IsStarterFolder(folder)) return folder;
  return std::string();
}

bool MakeUserDataFolder(const std::string& base, const std::string& starter) {
  if (IsFolder(base)) return true;
  const size_t slash = base.find_last_of('\\');
  if (slash == std::string::npos || slash + 1 == base.size() || !MakeFolders(base.substr(0, slash)))
    return false;
  std::string temp;
  for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
    const std::string name = base + ".new-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount() + DWORD(attempt));
    if (MakeFolder(name)) temp = name;
  }
  if (temp.empty()) return IsFolder(base);
  const std::string transitions = temp + "\\transitions";
  bool ok = MakeFolder(transitions);
  if (ok && !starter.empty())
    for (const std::string& n : FileNames(starter + "\\transitions"))
      if (!(ok = ::CopyFileW(WidePath(starter + "\\transitions\\" + n).c_str(),
                             WidePath(transitions + "\\" + n).c_str(), TRUE) != 0))
        break;
  if (ok && ::MoveFileExW(WidePath(temp).c_str(), WidePath(base).c_str(), 0)) return true;
  RemoveBuiltFolder(temp);
  // Another program may have made it in the meantime.
  return IsFolder(base);
}

std::string UserPhotoFolder(const std::string& base, const std::string& pictures,
                            const std::string& starter) {
  const std::string own = base + "\\photos";
  if (IsFolder(own)) return own;
  if (HoldsPictures(pictures)) return pictures;
  if (!starter.empty() && IsFolder(starter + "\\photos")) return starter + "\\photos";
  return pictures;
}

} // namespace lumivale
