// Harnesses of the settings store: profile files read, written and read
// back, and the integer conversion of the one setting.

#include <dirent.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/harness.h"
#include "platform/profile.h"
#include "shell/settings.h"

namespace lumivale {

namespace {

// A carriage return is not a blank, which is why ProbesOf strips it before it trims a line.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  // For a text of blanks alone a reaches b, and the result is empty.
  return s.substr(a, b - a);
}

// Compares names as a profile lookup is expected to: outer blanks ignored and ASCII letters
// without case, so " imagedelay" matches "ImageDelay". Other bytes must be equal, and no locale is
// involved.
bool SameName(const std::string& a, const std::string& b) {
  const std::string x = Trim(a), y = Trim(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char p = x[i], q = y[i];
    if (p >= 'a' && p <= 'z') p = char(p - 32);
    if (q >= 'a' && q <= 'z') q = char(q - 32);
    if (p != q) return false;
  }
  return true;
}

// What a value written as it stands reads back as: blanks trimmed, one pair
// of matching quotes around the whole removed, cut to 1023 characters.
std::string ReadBackOf(const std::string& value) {
  std::string v = Trim(value);
  // Trimming comes first, so quotes protect the blanks inside them: the value "  ' a '  " gives "
  // a ". A lone quote character is too short to be a pair and stays.
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    v = v.substr(1, v.size() - 2);
  // The cut comes last, so a removed pair of quotes does not count towards the 1023 characters.
  if (v.size() > 1023) v.resize(1023);
  return v;
}

// Gives one part more than there are separators, empty parts included: "a==b" split at '=' gives
// "a", "" and "b". An empty text gives one empty part, so the first element exists for every
// input.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// A place to read and the value found there before the write. ProbesOf leaves Value empty and
// FuzzIniFile fills it.
struct QProbe {
  std::string Section, Key, Value;
};

// Every (section, key) the text seems to hold, found by a loose scan: a probe
// that names nothing still has to read the same before and after a write.
std::vector<QProbe> ProbesOf(const std::string& text) {
  std::vector<QProbe> probes;
  std::string section;
  for (std::string line : Split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      const size_t close = t.find(']');
      // The length is close - 1 because the name starts after the bracket: in "[Main]" close is 5
      // and the name has 4 characters. Without a closing bracket the rest of the line is the name.
      section = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      // A section gets a probe even when it has no keys, so that its header is exercised too.
      probes.push_back({section, "x", ""});
      continue;
    }
    const size_t eq = t.find('=');
    if (eq != std::string::npos) probes.push_back({section, t.substr(0, eq), ""});
    if (probes.size() >= 64) break;
  }
  return probes;
}

// A file that cannot be opened reads as empty, the same as an empty file; FuzzIniFile therefore
// counts the files as well.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts subfolders as well as files, and gives 0 for a folder that cannot be opened.
size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
  }
  return n;
}

// The conversion read independently from the rules: leading spaces, an
// optional sign, decimal digits or hexadecimal digits after "$", "x" or
// "0x"; decimal values must fit 32 signed bits, hexadecimal ones 32 bits,
// taken as their bit pattern.
bool ExpectedInteger(const std::string& text, int32_t& value) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool negative = false;
  // The sign is read before the base prefix, so "-$10" is -16. For a lone "-" i now equals the
  // length, which compare still accepts, and the test for no digits below refuses the text.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (text.compare(i, 1, "$") == 0 || text.compare(i, 1, "x") == 0 ||
      text.compare(i, 1, "X") == 0) {
    base = 16;
    i += 1;
  } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  }
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  if (first == last) return false;
  // Every character is checked before the conversion, so a second sign, a trailing blank or a
  // hexadecimal letter in a decimal number refuses the whole text.
  for (const char* c = first; c != last; ++c) {
    const bool digit = *c >= '0' && *c <= '9';
    const bool hexLetter = (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F');
    if (!digit && !(base == 16 && hexLetter)) return false;
  }
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(first, last, magnitude, base);
  // Digits that overflow even 64 bits come back as an error here; the 32-bit limits are applied
  // afterwards.
  if (error != std::errc() || end != last) return false;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull) return false;
    const uint32_t bits = uint32_t(magnitude);
    // Negation is done on unsigned bits, where it wraps: "$FFFFFFFF" gives -1, and "-$FFFFFFFF"
    // gives 1.
    value = int32_t(negative ? 0u - bits : bits);
    return true;
  }
  // The negative range reaches one further: "-2147483648" is accepted and "2147483648" is refused.
  if (magnitude > uint64_t(INT32_MAX) + (negative ? 1 : 0)) return false;
  // Negating in 64 bits keeps the magnitude 2147483648 from overflowing before it is narrowed.
  value = int32_t(negative ? -int64_t(magnitude) : int64_t(magnitude));
  return true;
}

} // namespace

// The input is up to four fields separated by zero bytes: file text, section, key and value, with
// defaults for absent ones. The harness reads the file, writes one key, and checks the written
// value, the other keys and the folder's contents.
int FuzzIniFile(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      Split(std::string(reinterpret_cast<const char*>(data), size), '\0');
  const std::string text = parts[0];
  const std::string section = parts.size() > 1 ? parts[1] : "Main";
  const std::string key = parts.size() > 2 ? parts[2] : "ImageDelay";
  const std::string value = parts.size() > 3 ? parts[3] : "7";

  const std::string folder = FuzzScratchPath("ini");
  // The file goes first because a folder can be removed only when empty, and the mkdir below fails
  // if the folder is still there.
  std::remove((folder + "/config.ini").c_str());
  std::remove(folder.c_str());
  FuzzCheck(::mkdir(folder.c_str(), 0700) == 0, "the INI folder can be made");
  const std::string file = folder + "/config.ini";
  // An empty text stands for a missing file: the write has to create it.
  if (!text.empty()) FuzzWriteFile(file, text.data(), text.size());

  std::vector<QProbe> probes = ProbesOf(text);
  // These values have to be taken before the write, since they are what the later loop compares
  // with.
  for (QProbe& p : probes) p.Value = ProfileReadString(p.Section, p.Key, "<none>", file);

  // A read into a small buffer is cut and zero-terminated.
  const std::string before = ProfileReadString(section, key, "<none>", file);
  char buffer[8];
  std::memset(buffer, '*', sizeof buffer);
  // The room runs from 0 to 8 and so never exceeds the buffer. With room 4 and the value "abcdef",
  // got must be 3 and the buffer must hold "abc" and a zero.
  const uint32_t room = uint32_t(size % 9);
  const uint32_t got = GetPrivateProfileString(section, key, "<none>", buffer, room, file);
  if (room == 0) {
    FuzzCheck(got == 0 && buffer[0] == '*', "a zero-size buffer is not touched");
  } else {
    FuzzCheck(got == std::min<size_t>(before.size(), room - 1), "a read is cut to the buffer");
    FuzzCheck(buffer[got] == '\0' && std::memcmp(buffer, before.data(), got) == 0,
              "a cut read is the start of the value, zero-terminated");
  }

  const std::string oldContent = ReadWhole(file);
  const bool written = WritePrivateProfileString(section, key, value, file);
  // A refused write to a missing file must not create one, so the count is then 0. In the other
  // cases exactly the settings file may be there.
  FuzzCheck(FilesIn(folder) == (written || !text.empty() ? 1u : 0u),
            "a write leaves no temporary file beside the settings file");
  if (written) {
    // The room of 1024 goes with the cut to 1023 characters in ReadBackOf.
    FuzzCheck(ProfileReadString(section, key, "<none>", file, 1024) == ReadBackOf(value),
              "a written value reads back");
  } else {
    FuzzCheck(ReadWhole(file) == oldContent, "a refused write leaves the file as it was");
  }
  for (const QProbe& p : probes) {
    // The written key is expected to change, also where the text spells it with other case or
    // blanks, so those probes are left out.
    if (SameName(p.Section, section) && SameName(p.Key, key)) continue;
    if (ProfileReadString(p.Section, p.Key, "<none>", file) != p.Value) {
      std::fprintf(stderr, "[%s] %s was \"%s\"\n", p.Section.c_str(), p.Key.c_str(),
                   p.Value.c_str());
      FuzzCheck(false, "a write keeps the value of every other key");
    }
  }

  // The same through the settings store's target.
  SetIniTarget(file, section);
  if (written) FuzzCheck(IniReadString(key, "<none>") == ReadBackOf(value), "the target reads it");
  // The target outlasts this call, so it is cleared before the file it names is removed.
  SetIniTarget(std::string(), std::string());
  std::remove(file.c_str());
  std::remove(folder.c_str());
  return 0;
}

// Runs the conversion on the raw text, on four spellings of a 32-bit value, and through a settings
// file.
int FuzzIniInteger(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The starting value is a marker: after a refused text it must still be there.
  int32_t value = 0x12345678, expected = 0;
  const bool ok = IniStrToInt(text, value);
  const bool expectedOk = ExpectedInteger(text, expected);
  if (ok != expectedOk || (ok && value != expected)) {
    std::fprintf(stderr, "text \"%s\": got %d (%d), expected %d (%d)\n", text.c_str(), ok, value,
                 expectedOk, expected);
    FuzzCheck(false, "IniStrToInt agrees with the conversion rules");
  }
  if (!ok) FuzzCheck(value == 0x12345678, "a refused text leaves the value alone");

  // Every 32-bit value survives decimal and each hexadecimal spelling.
  if (size >= 4) {
    int32_t v = 0;
    // The input bytes need not be aligned for an int32_t, hence the copy.
    std::memcpy(&v, data, 4);
    char spelled[4][32];
    // For -1 the spellings are "-1", "$FFFFFFFF", "0xffffffff" and "  xFFFFFFFF", which cover the
    // sign, the three prefixes and leading spaces.
    std::snprintf(spelled[0], sizeof spelled[0], "%d", v);
    std::snprintf(spelled[1], sizeof spelled[1], "$%X", uint32_t(v));
    std::snprintf(spelled[2], sizeof spelled[2], "0x%x", uint32_t(v));
    std::snprintf(spelled[3], sizeof spelled[3], "  x%08X", uint32_t(v));
    for (const char* s : spelled) {
      int32_t back = 0;
      FuzzCheck(IniStrToInt(s, back) && back == v, "a 32-bit value reads back from its spelling");
    }
  }

  // Through a settings file: IniReadInt and the clamped pause.
  if (text.find_first_of("\r\n") == std::string::npos) {
    // A text with a line break would spread over several lines of the file, so such inputs skip
    // this part.
    const std::string file = FuzzScratchPath("delay.ini");
    const std::string content = "[Main]\nImageDelay=" + text + "\n";
    FuzzWriteFile(file, content.data(), content.size());
    const std::string stored = ProfileReadString("Main", "ImageDelay", "", file);
    int32_t fromFile = 0;
    // The expectation comes from the stored text because reading a profile may change it: '"12"'
    // in double quotes is refused by the direct conversion but is stored as 12. A text that does
    // not convert gives the default, 6.
    const int32_t want = ExpectedInteger(stored, fromFile) ? fromFile : 6;
    SetIniTarget(file, "Main");
    FuzzCheck(IniReadInt("ImageDelay", 6) == want, "IniReadInt converts the stored text");
    SetIniTarget(std::string(), std::string());
    const int32_t delay = ReadImageDelay(file);
    // A stored 99 gives 30, -5 gives 1, and a text that is no number gives 6.
    FuzzCheck(delay == (want > 30 ? 30 : want < 1 ? 1 : want), "the pause is clamped to 1..30");
    std::remove(file.c_str());
  }
  return 0;
}

} // namespace lumivale
