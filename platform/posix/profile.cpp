#include "platform/profile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/posix_files.h"
#include "platform/posix/settings_file.h"
#include "platform/strings.h"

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

// How a settings file's text is stored: plain bytes (UTF-8 or any other
// single-byte text), UTF-8 after a byte-order mark, or UTF-16 in either byte
// order after its mark, as editors on other systems write it. A rewrite
// stores the text as the file had it.
enum TProfileEncoding { peBytes, peUtf8Mark, peUtf16Le, peUtf16Be };

// A file's lines without their endings, as UTF-8, and each line's own
// ending: "\r\n", "\n" or "\r" (editors write all three), or "" for a last
// line without one. A rewrite puts every untouched line back with the
// ending it had, so that even a file of mixed endings keeps every other
// value byte for byte; new lines take the file's first ending.
struct Profile {
  std::vector<std::string> Lines;
  std::vector<std::string> Ends;
  std::string Eol = "\n";
  TProfileEncoding Encoding = peBytes;
  std::string Tail;   // an odd last byte of a UTF-16 file, kept as it was
  std::string Stored; // the file's bytes as read
  bool Cut = false;   // longer than the limit: read in part, never rewritten
};

// UTF-16 text (without its mark) as UTF-8. A surrogate without its partner
// becomes the three bytes of its own number, so the text goes back as it
// came; an odd last byte goes to Tail.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string& tail) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const uint8_t a = uint8_t(bytes[2 * i]), b = uint8_t(bytes[2 * i + 1]);
    units[i] = char16_t(bigEndian ? a << 8 | b : b << 8 | a);
  }
  tail = bytes.substr(2 * units.size());
  return lumivale::Utf16ToUtf8(units);
}

// UTF-8 text as UTF-16 (the reverse of Utf16ToUtf8); false for bytes that
// are no UTF-8, which a UTF-16 file cannot hold.
bool Utf8ToUtf16(const std::string& text, bool bigEndian, std::string& out) {
  auto put = [&](uint32_t u) {
    out += char(bigEndian ? u >> 8 : u & 0xFF);
    out += char(bigEndian ? u & 0xFF : u >> 8);
  };
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const uint32_t c = Utf8Next(text, i);
    // A byte that starts no sequence is passed over one at a time; U+FFFD
    // written out takes three.
    if (c == 0xFFFD && i - at == 1) return false;
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return true;
}

bool StartsWith(const std::string& s, const char* prefix, size_t size) {
  return s.size() >= size && s.compare(0, size, prefix, size) == 0;
}

// Reads the settings file into lines; false when it is missing or cannot
// be read (not a regular file, among others).
bool ReadProfile(const std::string& file, Profile& p) {
  const TSettingsFileRead read = ReadSettingsFile(file, p.Stored);
  if (read != sfRead && read != sfCut) return false;
  p.Cut = read == sfCut;
  std::string all;
  if (StartsWith(p.Stored, "\xEF\xBB\xBF", 3)) {
    p.Encoding = peUtf8Mark;
    all = p.Stored.substr(3);
  } else if (StartsWith(p.Stored, "\xFF\xFE", 2) || StartsWith(p.Stored, "\xFE\xFF", 2)) {
    p.Encoding = p.Stored[0] == '\xFF' ? peUtf16Le : peUtf16Be;
    all = Utf16ToUtf8(p.Stored.substr(2), p.Encoding == peUtf16Be, p.Tail);
  } else {
    all = p.Stored;
  }
  bool eolKnown = false;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      p.Lines.push_back(all.substr(start));
      p.Ends.push_back("");
      break;
    }
    const size_t ending = all.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    p.Lines.push_back(all.substr(start, end - start));
    p.Ends.push_back(all.substr(end, ending));
    if (!eolKnown) p.Eol = p.Ends.back();
    eolKnown = true;
    start = end + ending;
  }
  return true;
}

// The bytes of the profile's lines stored as its file stores them; false
// when its encoding cannot hold them.
bool StoredText(const Profile& p, std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < p.Lines.size(); ++i) text += p.Lines[i] + p.Ends[i];
  switch (p.Encoding) {
  case peBytes:
    bytes = text;
    return true;
  case peUtf8Mark:
    bytes = "\xEF\xBB\xBF" + text;
    return true;
  case peUtf16Le:
  case peUtf16Be:
    bytes = p.Encoding == peUtf16Le ? "\xFF\xFE" : "\xFE\xFF";
    if (!Utf8ToUtf16(text, p.Encoding == peUtf16Be, bytes)) return false;
    bytes += p.Tail;
    return true;
  }
  return false;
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

// The file a write to File changes: File itself, or the file at the end of
// its chain of symbolic links, which the write updates in place of the link
// (it need not exist yet).
std::string WriteTarget(const std::string& file) {
  std::string path = file;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(PATH_MAX);
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0 || size_t(n) >= buf.size()) return path;
    std::string link(buf.data(), size_t(n));
    // A relative link counts from the folder that holds it.
    size_t slash = path.rfind('/');
    if (link[0] != '/' && slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    path = link;
  }
  return path;
}

bool WriteAll(int fd, const std::string& text, size_t from, size_t to) {
  while (from < to) {
    ssize_t n = pwrite(fd, text.data() + from, to - from, off_t(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += size_t(n);
  }
  return true;
}

// Writes Text to a new file beside Target and renames it over Target, so
// that any failure leaves the old file whole. The new file takes the old
// one's owner and permissions (a new file: the user's, after the
// file-creation mask); false when it cannot keep the owner, which a write
// in place then does.
bool ReplaceFile(const std::string& target, const std::string& text, const struct stat* old) {
  std::string tmpl = target + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text, 0, text.size());
  if (ok && old) {
    // The owner first: a change of owner may clear the set-id bits.
    if (old->st_uid != geteuid() || old->st_gid != getegid())
      ok = fchown(fd, old->st_uid, old->st_gid) == 0;
    ok = ok && fchmod(fd, old->st_mode & 07777) == 0;
  } else if (ok) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), target.c_str()) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

// Writes Text over the content of the existing file Target, for a file
// whose folder takes no new file (or whose owner a replacement could not
// keep). The file grows first, by writing the part of Text beyond the old
// end, and only then is the old content overwritten: a full disk or a
// file-size limit stops the growth and the old content is left as it was.
bool WriteInPlace(const std::string& target, const std::string& text) {
  int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const size_t oldSize = ok ? size_t(st.st_size) : 0;
  // The limit also binds writes below the old end when the file is past it.
  struct rlimit limit {};
  if (ok && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      std::max(text.size(), oldSize) > limit.rlim_cur)
    ok = false;
  if (ok && text.size() > oldSize && !WriteAll(fd, text, oldSize, text.size())) {
    // The growth stopped part way: back to the old end. The old content
    // before it was never touched, whether or not this succeeds.
    ok = false;
    int ignored = ftruncate(fd, off_t(oldSize));
    (void)ignored;
  }
  ok = ok && WriteAll(fd, text, 0, std::min(text.size(), oldSize));
  if (ok && text.size() < oldSize) ok = ftruncate(fd, off_t(text.size())) == 0;
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  return ok;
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

namespace {

// One change of a key: a new value, or its line removed.
struct QProfileChange {
  std::string Key;
  const std::string* Value; // null: remove the key
};

// Applies Changes to Section of File in one rewrite. A removal of a key
// that is not there changes nothing (nor does it make a missing file).
bool ChangeProfile(const std::string& section, const std::vector<QProfileChange>& changes,
                   const std::string& file) {
  if (file.empty() || changes.empty()) return false;
  bool removalsOnly = true;
  for (const QProfileChange& c : changes) {
    if (!ProfileEntryWritable(section, c.Key, c.Value ? *c.Value : std::string())) return false;
    if (c.Value) removalsOnly = false;
  }
  const std::string sec = Trim(section);

  const std::string target = WriteTarget(file);
  struct stat old {};
  const bool existed = lstat(target.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) return false;
  if (!existed && removalsOnly) return true;
  // Only a plain file is rewritten (a chain of links too long to follow
  // stays a link here, and is refused with the rest).
  if (existed && !S_ISREG(old.st_mode)) return false;
  // A file the user may not write keeps its content, even where the folder
  // would let a new file take its place.
  if (existed && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  Profile p;
  if (existed && !ReadProfile(target, p)) return false;
  // Only the first part of a huge file was read: a rewrite would lose the rest.
  if (p.Cut) return false;

  for (const QProfileChange& c : changes) {
    const std::string k = Trim(c.Key);
    const long header = FindSection(p, sec);
    size_t end = 0;
    const long at = header < 0 ? -1 : FindKey(p, header, k, nullptr, end);
    if (!c.Value) {
      if (at < 0) continue;
      p.Lines.erase(p.Lines.begin() + at);
      p.Ends.erase(p.Ends.begin() + at);
    } else if (header < 0) {
      p.Lines.push_back("[" + sec + "]");
      p.Ends.push_back(p.Eol);
      p.Lines.push_back(k + "=" + *c.Value);
      p.Ends.push_back(p.Eol);
    } else if (at >= 0) {
      p.Lines[size_t(at)] = k + "=" + *c.Value;
    } else {
      p.Lines.insert(p.Lines.begin() + long(end), k + "=" + *c.Value);
      p.Ends.insert(p.Ends.begin() + long(end), p.Eol);
    }
  }

  // A line without an ending (the old last line) gets one: something may
  // follow it now, and the file ends with a line break as it always did.
  for (std::string& e : p.Ends)
    if (e.empty()) e = p.Eol;
  std::string text;
  if (!StoredText(p, text)) return false;

  // Most writes (the pause saved as a show ends) give the file back as it
  // is: nothing is written then. The write's flush to the disk can take
  // seconds on a busy machine, and the program's end would wait for it.
  if (existed && text == p.Stored) return true;

  // A file hard-linked elsewhere is one file under several names; a
  // replacement would part them.
  QIgnoreFileSizeSignal quiet;
  if ((!existed || old.st_nlink == 1) && ReplaceFile(target, text, existed ? &old : nullptr))
    return true;
  return existed && WriteInPlace(target, text);
}

} // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
  return ChangeProfile(section, {{key, &value}}, file);
}

bool WritePrivateProfileStrings(const std::string& section, const QProfileEntries& entries,
                                const std::string& file) {
  std::vector<QProfileChange> changes;
  for (const auto& [key, value] : entries) changes.push_back({key, &value});
  return ChangeProfile(section, changes, file);
}

bool ProfileEraseKey(const std::string& section, const std::string& key, const std::string& file) {
  return ChangeProfile(section, {{key, nullptr}}, file);
}

} // namespace lumivale
