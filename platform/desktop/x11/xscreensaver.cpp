#include "platform/desktop/x11/xscreensaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/x11/x11_internal.h"
#include "platform/posix/settings_file.h"
#include "platform/posix/user_data.h"
#include "platform/profile.h"

namespace lumivale {

namespace {

std::vector<std::string> SplitLines(const std::string& content, bool& finalNewline) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : content) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  finalNewline = content.empty() || content.back() == '\n';
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A line continues on the next one when it ends in an odd number of
// backslashes (an even number are escaped backslashes).
bool Continues(const std::string& line) {
  size_t n = 0;
  for (size_t i = line.size(); i > 0 && line[i - 1] == '\\'; --i) ++n;
  return n % 2 == 1;
}

// The resource a line sets ("mode" of "mode:   one"), or empty.
std::string ResourceOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == '!' || t[0] == '#') return std::string();
  size_t colon = t.find(':');
  if (colon == std::string::npos) return std::string();
  std::string name = Trim(t.substr(0, colon));
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '*' || c == '_'))
      return std::string();
  // "xscreensaver.mode" and "*mode" name the same setting.
  size_t dot = name.find_last_of(".*");
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

struct QFileLines {
  std::vector<std::string> Lines;
  bool FinalNewline = true;
  size_t ProgramsFirst = std::string::npos; // the "programs:" block, lines [First, Last]
  size_t ProgramsLast = std::string::npos;
  std::vector<std::string> Entries;
};

QFileLines Parse(const std::string& content) {
  QFileLines f;
  f.Lines = SplitLines(content, f.FinalNewline);
  for (size_t i = 0; i < f.Lines.size(); ++i) {
    size_t first = i;
    while (i + 1 < f.Lines.size() && Continues(f.Lines[i])) ++i;
    if (f.ProgramsFirst != std::string::npos || ResourceOf(f.Lines[first]) != "programs") continue;
    f.ProgramsFirst = first;
    f.ProgramsLast = i;
    // The value: the lines joined without their continuation marks, then
    // split at the "\n" escapes that separate the entries.
    std::string value;
    for (size_t k = first; k <= i; ++k) {
      std::string line = f.Lines[k];
      if (k == first) line = line.substr(line.find(':') + 1);
      if (Continues(line)) line.pop_back();
      value += line;
    }
    std::string entry;
    for (size_t k = 0; k < value.size(); ++k) {
      if (value[k] == '\\' && k + 1 < value.size() && value[k + 1] == 'n') {
        if (!Trim(entry).empty()) f.Entries.push_back(Trim(entry));
        entry.clear();
        ++k;
      } else {
        entry += value[k];
      }
    }
    if (!Trim(entry).empty()) f.Entries.push_back(Trim(entry));
  }
  return f;
}

// The quoted name and the program of an entry ("-", a visual and the name
// are optional: "- GL: \"Name\" command args").
void EntryParts(const std::string& entry, std::string& name, std::string& program) {
  std::string t = Trim(entry);
  if (!t.empty() && t[0] == '-') t = Trim(t.substr(1));
  size_t sp = t.find_first_of(" \t");
  if (!t.empty() && t[0] != '"' && sp != std::string::npos && t[sp - 1] == ':')
    t = Trim(t.substr(sp));
  name.clear();
  if (!t.empty() && t[0] == '"') {
    size_t end = t.find('"', 1);
    if (end != std::string::npos) {
      name = t.substr(1, end - 1);
      t = Trim(t.substr(end + 1));
    }
  }
  program.clear();
  if (!t.empty() && t[0] == '\'') {
    size_t end = t.find('\'', 1);
    program = t.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    program = t.substr(0, t.find_first_of(" \t"));
  }
}

std::string ProgramsBlock(const std::vector<std::string>& entries) {
  std::string block = "programs:\t\t\t\t\t\t\t\t      \\\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    block += "\t\t\t\t" + entries[i] + "\t\t\t\t    \\n";
    // Every entry line continues on the next, except the last one.
    block += i + 1 < entries.size() ? "\\\n" : "\n";
  }
  return block;
}

// Sets Resource to Value: its line is replaced, or a line is added before
// the programs block (or at the end).
void SetResource(QFileLines& f, const std::string& resource, const std::string& value) {
  std::string line = resource + ":\t\t" + value;
  for (size_t i = 0; i < f.Lines.size(); ++i) {
    if (f.ProgramsFirst != std::string::npos && i >= f.ProgramsFirst && i <= f.ProgramsLast)
      continue;
    if (ResourceOf(f.Lines[i]) == resource) {
      // A value that continues on further lines goes with it.
      size_t last = i;
      while (last + 1 < f.Lines.size() && Continues(f.Lines[last])) ++last;
      f.Lines.erase(f.Lines.begin() + long(i) + 1, f.Lines.begin() + long(last) + 1);
      if (f.ProgramsFirst != std::string::npos && f.ProgramsFirst > i) {
        f.ProgramsFirst -= last - i;
        f.ProgramsLast -= last - i;
      }
      f.Lines[i] = line;
      return;
    }
  }
  size_t at = f.ProgramsFirst != std::string::npos ? f.ProgramsFirst : f.Lines.size();
  f.Lines.insert(f.Lines.begin() + long(at), line);
  if (f.ProgramsFirst != std::string::npos) {
    ++f.ProgramsFirst;
    ++f.ProgramsLast;
  }
}

std::string Join(const QFileLines& f) {
  std::string out;
  for (size_t i = 0; i < f.Lines.size(); ++i) {
    out += f.Lines[i];
    if (i + 1 < f.Lines.size() || f.FinalNewline) out += '\n';
  }
  return out;
}

} // namespace

std::vector<std::string> XScreenSaverPrograms(const std::string& content) {
  return Parse(content).Entries;
}

std::string XScreenSaverEntry(const std::string& command) {
  return "\"Lumivale\"  " + command;
}

std::string ShellWord(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._+-,:@%=", c)))
      plain = false;
  if (plain) return path;
  std::string out = "'";
  for (char c : path) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

size_t XScreenSaverEntryOf(const std::vector<std::string>& entries,
                           const std::string& programPath) {
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string name, program;
    EntryParts(entries[i], name, program);
    if (name == "Lumivale" || (!programPath.empty() && program == programPath)) return i;
  }
  return entries.size();
}

std::string XScreenSaverInstall(const std::string& content, const std::string& command,
                                const std::string& programPath) {
  QFileLines f = Parse(content);
  std::string ours = XScreenSaverEntry(command);
  std::vector<std::string> entries = f.Entries;
  const size_t index = XScreenSaverEntryOf(entries, programPath);
  if (index == entries.size())
    entries.push_back(ours);
  else
    entries[index] = ours;

  // The block is written anew; the entries of the others keep their text.
  std::vector<std::string> block;
  {
    bool dummy = true;
    block = SplitLines(ProgramsBlock(entries), dummy);
  }
  if (f.ProgramsFirst == std::string::npos) {
    f.Lines.insert(f.Lines.end(), block.begin(), block.end());
    f.ProgramsFirst = f.Lines.size() - block.size();
    f.ProgramsLast = f.Lines.size() - 1;
  } else {
    f.Lines.erase(f.Lines.begin() + long(f.ProgramsFirst),
                  f.Lines.begin() + long(f.ProgramsLast) + 1);
    f.Lines.insert(f.Lines.begin() + long(f.ProgramsFirst), block.begin(), block.end());
    f.ProgramsLast = f.ProgramsFirst + block.size() - 1;
  }
  SetResource(f, "mode", "one");
  SetResource(f, "selected", std::to_string(index));
  f.FinalNewline = true;
  return Join(f);
}

std::string XScreenSaverSetMode(const std::string& content, const std::string& mode) {
  QFileLines f = Parse(content);
  SetResource(f, "mode", mode);
  f.FinalNewline = true;
  return Join(f);
}

std::string XScreenSaverFile() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.xscreensaver";
}

std::string BackendSystemIni() {
  // The per-user settings file, whose [Software\Lumivale] entries the
  // program reads before the system-wide ones, so both live in one place.
  std::string file = UserSettingsFile();
  return file.empty() ? "./.config/lumivale/system.ini" : file;
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  // A link is followed, so the file it names is the one replaced.
  std::string target = path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) target = resolved;
  mode_t mode = 0644;
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    // Only a regular file is replaced: never a device or a pipe a link
    // leads to.
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }
  std::string temp = target + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && rename(name.data(), target.c_str()) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

namespace {

// Reads xscreensaver's settings file for an edit: true with its content,
// or empty for a missing one; false for one that must stay as it is, with
// the reason on the error stream when Say is set.
bool ReadXScreenSaverFile(const std::string& file, std::string& content, bool say) {
  const TSettingsFileRead read = ReadSettingsFile(file, content);
  if (read == sfRead || read == sfMissing) return true;
  if (say && read == sfCut)
    std::fprintf(stderr, "Lumivale: %s is larger than %zu bytes; it is as it was.\n", file.c_str(),
                 SettingsFileLimit);
  else if (say)
    std::fprintf(stderr, "Lumivale: %s is not a regular file that can be read; it is as it was.\n",
                 file.c_str());
  return false;
}

} // namespace

std::string XScreenSaverInstallReport(const std::string& file, const std::string& entry,
                                      size_t index, bool replaced, TXScreenSaverState daemon) {
  std::string text = std::string("Lumivale: ") + (replaced ? "updated" : "added") + " the entry " +
                     entry + " in " + file +
                     " and selected it (mode: one, selected: " + std::to_string(index) + ").\n";
  const char* start = "start it with \"xscreensaver --no-splash &\", or add that command to "
                      "the programs your desktop starts at login.\n";
  switch (daemon) {
  case xsRunning:
    return text + "xscreensaver is running and reads the change itself.\n";
  case xsStopped:
    return text + "xscreensaver is installed but not running: " + start;
  case xsMissing:
    break;
  }
  return text +
         "xscreensaver is not installed: install it with \"sudo apt-get install "
         "xscreensaver\", then " +
         start;
}

bool XScreenSaverInstalled() {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string program = folder + "/xscreensaver";
    struct stat st {};
    if (stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(program.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

TXScreenSaverState QX11Host::XScreenSaverState() {
  // The daemon marks a window of its own, a child of the root, with its
  // version; without a display nothing can tell whether it runs.
  if (S->Dpy) {
    const Atom version = XInternAtom(S->Dpy, "_SCREENSAVER_VERSION", True);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool running = false;
    QX11ErrorTrap trap(S->Dpy); // a child may vanish while it is asked
    if (version != XNone && XQueryTree(S->Dpy, S->Root, &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !running; ++i) {
        Atom type = XNone;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(S->Dpy, children[i], version, 0, 0, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            type != XNone)
          running = true;
        if (data) XFree(data);
      }
      if (children) XFree(children);
    }
    trap.Failed();
    if (running) return xsRunning;
  }
  return XScreenSaverInstalled() ? xsStopped : xsMissing;
}

bool QX11Host::SetSystemScreenSaver(const std::string& programShortPath) {
  std::string ini = BackendSystemIni();
  bool ok = MakeFolders(ini.substr(0, ini.find_last_of('/'))) &&
            WritePrivateProfileString("boot", "SCRNSAVE.EXE", programShortPath, ini);
  std::string file = XScreenSaverFile();
  std::string content;
  // A missing file starts empty; one that is not a regular file, or too
  // large to be read whole, is left as it is.
  if (!ReadXScreenSaverFile(file, content, true)) return false;
  const std::string command = ShellWord(programShortPath) + " /s";
  const std::string updated = XScreenSaverInstall(content, command, programShortPath);
  if (!WriteFileAtomically(file, updated)) {
    std::fprintf(stderr, "Lumivale: could not write %s; it is as it was.\n", file.c_str());
    return false;
  }
  // Whoever ran the install learns what it did, and what else the show
  // needs to start when the desktop is idle.
  const std::vector<std::string> before = XScreenSaverPrograms(content);
  const bool replaced = XScreenSaverEntryOf(before, programShortPath) < before.size();
  const std::vector<std::string> after = XScreenSaverPrograms(updated);
  ShowProgramText("Lumivale",
                  XScreenSaverInstallReport(file, XScreenSaverEntry(command),
                                            XScreenSaverEntryOf(after, programShortPath), replaced,
                                            XScreenSaverState()));
  return ok;
}

bool QX11Host::SetScreenSaverActive(bool active) {
  std::string file = XScreenSaverFile();
  std::string content;
  if (!active && access(file.c_str(), F_OK) != 0 && errno == ENOENT)
    return true; // nothing to switch off
  // The install has said why a file is left alone.
  if (!ReadXScreenSaverFile(file, content, false)) return false;
  // Active: a saver runs ("one" keeps the selected entry); off: none runs.
  std::string mode = active ? "one" : "off";
  return WriteFileAtomically(file, XScreenSaverSetMode(content, mode));
}

} // namespace lumivale
