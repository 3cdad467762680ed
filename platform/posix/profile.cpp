#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumivale {

namespace {

// Blanks here are spaces and tabs, as in the classic profile files.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string TrimRight(const std::string& s) {
  size_t b = s.size();
  while (b > 0 && IsBlank(s[b - 1])) --b;
  return s.substr(0, b);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A file's lines without their endings, and each line's own ending ("\r\n",
// "\n", or "" / "\r" for a last line without a line feed). A rewrite puts
// every untouched line back with the ending it had, so that even a file of
// mixed endings keeps every other value byte for byte; new lines take the
// ending of the file's first line.
struct Profile {
  std::vector<std::string> Lines;
  std::vector<std::string> Ends;
  std::string Eol = "\n";
};

bool ReadProfile(const std::string& file, Profile& p) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  size_t nl = all.find('\n');
  if (nl != std::string::npos && nl > 0 && all[nl - 1] == '\r') p.Eol = "\r\n";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    std::string line =
        all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string ending = end == std::string::npos ? "" : "\n";
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      ending.insert(0, "\r");
    }
    p.Lines.push_back(line);
    p.Ends.push_back(ending);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// The section name of a "[name]" line (trimmed), or false.
bool SectionOf(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// The key and raw value of a "key = value" line, or false (comments, blank
// lines and lines without '=').
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// Line index of the section's header, or -1.
long FindSection(const Profile& p, const std::string& section) {
  std::string name;
  for (size_t i = 0; i < p.Lines.size(); ++i)
    if (SectionOf(p.Lines[i], name) && SameText(name, section)) return long(i);
  return -1;
}

// Finds Key within the section starting at line Header: its line index, or
// -1; End receives the index of the line after the section's last key line.
long FindKey(const Profile& p, long header, const std::string& key, std::string* value,
             size_t& end) {
  end = size_t(header) + 1;
  std::string name, k, v;
  for (size_t i = size_t(header) + 1; i < p.Lines.size(); ++i) {
    if (SectionOf(p.Lines[i], name)) break;
    if (!Trim(p.Lines[i]).empty()) end = i + 1;
    if (KeyOf(p.Lines[i], k, v) && SameText(k, key)) {
      if (value) *value = v;
      return long(i);
    }
  }
  return -1;
}

} // namespace

std::string ProfileReadString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& file,
                              uint32_t size) {
  std::string result = TrimRight(defaultValue);
  Profile p;
  if (!Trim(section).empty() && !Trim(key).empty() && ReadProfile(file, p)) {
    long header = FindSection(p, Trim(section));
    std::string value;
    size_t end = 0;
    if (header >= 0 && FindKey(p, header, Trim(key), &value, end) >= 0) {
      // Matching quotes around the whole value are not part of it.
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      result = value;
    }
  }
  if (size == 0) return std::string();
  if (result.size() > size - 1) result.resize(size - 1);
  return result;
}

uint32_t GetPrivateProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue, char* buffer, uint32_t size,
                                 const std::string& file) {
  if (!buffer || size == 0) return 0;
  std::string v = ProfileReadString(section, key, defaultValue, file, size);
  std::memcpy(buffer, v.data(), v.size());
  buffer[v.size()] = '\0';
  return uint32_t(v.size());
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
  if (!ProfileEntryWritable(section, key, value) || file.empty()) return false;
  std::string sec = Trim(section), k = Trim(key);

  Profile p;
  struct stat old {};
  bool existed = stat(file.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return false;
  if (existed && !ReadProfile(file, p)) return false;

  std::string entry = k + "=" + value;
  long header = FindSection(p, sec);
  if (header < 0) {
    p.Lines.push_back("[" + sec + "]");
    p.Ends.push_back(p.Eol);
    p.Lines.push_back(entry);
    p.Ends.push_back(p.Eol);
  } else {
    size_t end = 0;
    long at = FindKey(p, header, k, nullptr, end);
    if (at >= 0) {
      p.Lines[size_t(at)] = entry;
    } else {
      p.Lines.insert(p.Lines.begin() + long(end), entry);
      p.Ends.insert(p.Ends.begin() + long(end), p.Eol);
    }
  }

  // A line without a line feed (the old last line) gets one: something may
  // follow it now, and the file ends with a line break as it always did.
  std::string text;
  for (size_t i = 0; i < p.Lines.size(); ++i) {
    const std::string& e = p.Ends[i];
    text += p.Lines[i] + (e.empty() ? p.Eol : e == "\r" ? "\r\n" : e);
  }

  // Write beside the file and rename over it, so that a failure at any point
  // leaves the old content whole.
  std::string tmpl = file + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  if (ok) {
    // The replacement keeps the old file's permissions; a new file gets the
    // usual ones for the user's file-creation mask.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, existed ? (old.st_mode & 07777) : (0666 & ~mask));
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), file.c_str()) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

} // namespace lumivale
