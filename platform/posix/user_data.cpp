#include "platform/posix/user_data.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/posix/settings_file.h"

namespace lumivale {

namespace {

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// $HOME, when it names a folder by an absolute path.
std::string HomeFolder() {
  std::string home = Environment("HOME");
  return !home.empty() && home[0] == '/' ? home : std::string();
}

// An XDG base folder: the variable when it holds an absolute path (the
// base-directory rules ignore a relative one), else Fallback under $HOME.
std::string XdgFolder(const char* variable, const char* fallback) {
  std::string v = Environment(variable);
  if (!v.empty() && v[0] == '/') return v;
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/" + fallback;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in Folder, without "." and "..".
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

// Copies the regular file From to the new file To.
bool CopyFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
    if (!ok) break;
  }
  close(in);
  if (close(out) != 0) ok = false;
  return ok;
}

// Removes the folder this module builds: plain files, links and the one
// level of folders under it. Nothing else is ever in it.
void RemoveBuiltFolder(const std::string& folder) {
  for (const std::string& n : FolderNames(folder)) {
    std::string path = folder + "/" + n;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      for (const std::string& inner : FolderNames(path)) unlink((path + "/" + inner).c_str());
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  rmdir(folder.c_str());
}

// Fills the new data folder Folder; false on the first failure.
bool FillDataFolder(const std::string& folder, const std::string& starter) {
  std::string transitions = folder + "/transitions";
  if (mkdir(transitions.c_str(), 0755) != 0) return false;
  if (!starter.empty()) {
    for (const std::string& n : FolderNames(starter + "/transitions")) {
      std::string from = starter + "/transitions/" + n;
      struct stat st {};
      if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (!CopyFile(from, transitions + "/" + n)) return false;
    }
  }
  std::string pictures = UserPicturesFolder();
  std::string photos = pictures;
  if (!HoldsPictures(pictures) && !starter.empty() && IsFolder(starter + "/photos"))
    photos = starter + "/photos";
  std::string link = folder + "/photos";
  if (photos.empty()) return mkdir(link.c_str(), 0755) == 0;
  return symlink(photos.c_str(), link.c_str()) == 0;
}

} // namespace

bool MakeFolders(const std::string& folder, mode_t mode) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      std::string part = folder.substr(0, i);
      if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  return IsFolder(folder);
}

std::string UserSettingsFile() {
  std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
  return config.empty() ? config : config + "/lumivale/system.ini";
}

std::string UserStateFolder() {
  std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
  return state.empty() ? state : state + "/lumivale";
}

std::string MakeUserStateFolder() {
  const std::string folder = UserStateFolder();
  // The base-directory rules make the state folders the user's alone.
  if (folder.empty() || !MakeFolders(folder, 0700) || access(folder.c_str(), W_OK | X_OK) != 0)
    return std::string();
  return folder + "/";
}

bool ExpandUserPlaceholder(std::string& value) {
  struct QPlaceholder {
    const char* Text;
    bool Data; // the user's data folder rather than the home folder
  };
  static const QPlaceholder placeholders[] = {{"${XDG_DATA_HOME}", true},
                                              {"$XDG_DATA_HOME", true},
                                              {"${HOME}", false},
                                              {"$HOME", false},
                                              {"~", false}};
  for (const QPlaceholder& p : placeholders) {
    std::string text = p.Text;
    if (value.compare(0, text.size(), text) != 0) continue;
    if (value.size() > text.size() && value[text.size()] != '/') continue;
    std::string folder = p.Data ? XdgFolder("XDG_DATA_HOME", ".local/share") : HomeFolder();
    if (folder.empty()) return false;
    value = folder + value.substr(text.size());
    return true;
  }
  return false;
}

std::string UserPicturesFolder() {
  std::string home = HomeFolder();
  if (home.empty()) return home;
  std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
  std::string text;
  ReadSettingsFile(config + "/user-dirs.dirs", text);
  std::istringstream dirs(text);
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(dirs, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // The file names folders as "$HOME/..." or by an absolute path; one
    // that is the home folder itself means the user has none.
    if (v.compare(0, 5, "$HOME") == 0 && (v.size() == 5 || v[5] == '/')) v = home + v.substr(5);
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    if (v.empty() || v[0] != '/') break;
    return v == home ? std::string() : v;
  }
  return home + "/Pictures";
}

std::string InstalledStarterFolder() {
#ifdef LUMIVALE_STARTER_FOLDER
  char program[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  if (n <= 0) return std::string();
  std::string path(program, size_t(n));
  std::string folder = path.substr(0, path.find_last_of('/')) + "/" + LUMIVALE_STARTER_FOLDER;
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) && IsFolder(resolved)) return resolved;
#endif
  return std::string();
}

bool MakeUserDataFolder(const std::string& base, const std::string& starter) {
  if (IsFolder(base)) return true;
  size_t slash = base.find_last_of('/');
  if (base.empty() || base[0] != '/' || slash == std::string::npos || slash + 1 == base.size())
    return false;
  std::string parent = slash == 0 ? "/" : base.substr(0, slash);
  if (!MakeFolders(parent)) return false;
  std::string temp = base.substr(0, slash + 1) + "." + base.substr(slash + 1) + ".new-XXXXXX";
  if (!mkdtemp(temp.data())) return false;
  // mkdtemp makes the folder private; the data folder is an ordinary one.
  mode_t mask = umask(0);
  umask(mask);
  chmod(temp.c_str(), 0755 & ~mask);
  if (!FillDataFolder(temp, starter) || rename(temp.c_str(), base.c_str()) != 0) {
    RemoveBuiltFolder(temp);
    // Another program may have made it in the meantime.
    return IsFolder(base);
  }
  return true;
}

} // namespace lumivale
