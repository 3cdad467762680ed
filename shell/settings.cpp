/*
 * Turns stored text into typed settings and back, and works out which folders the program uses.
 * System-wide and per-user strings come from the system service, while the show's options live in
 * an INI file reached through one process-wide target of file and section. SetIniTarget has to run
 * before the Ini calls, so the functions that take a config path set it first. ResolveDataFolders
 * normally comes before them, as it yields that path, and leaves it empty when the base folder is
 * unusable. An empty path makes reads give defaults and writes do nothing, so callers need no
 * check of their own.
 */
#include "shell/settings.h"

#include <algorithm>

#include "foundation/primitives.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace lumivale {

// These spellings are what is stored on the user's machine; after a change to one, values saved
// under the old name are no longer found and the default is read.
const char* const RegistryKey = "Software\\Lumivale";
const char* const RegistryValue = "BaseFolder";
const char* const ConfigFileName = "config.ini";
const char* const ConfigSection = "Main";
const char* const ImageDelayKey = "ImageDelay";
const char* const ResumeRoundKey = "ResumeRound";
const char* const MonitorsKey = "Monitors";
const char* const PhotoFolderValue = "PhotoFolder";
const char* const DateCaptionKey = "DateCaption";
const char* const BackgroundKey = "Background";
const char* const FillScreenKey = "FillScreen";
const char* const StepKeysKey = "StepKeys";
const char* const BlackAfterKey = "BlackAfter";

namespace {
// Shared by all Ini calls and kept until the next SetIniTarget, so a call made without setting it
// works on whichever file was named last.
std::string iniFile;
std::string iniSection;

// Equal apart from the case of ASCII letters.
bool SameAsciiText(const std::string& a, const std::string& b) {
  // Only A-Z are folded, by adding 32 ('A' 65 becomes 'a' 97); other bytes must match exactly,
  // whatever the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  // The sizes are compared first because this form of std::equal reads as many characters of b as
  // a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}
} // namespace

std::string ReadRegString(QRegRoot root, const std::string& key, const std::string& name,
                          const std::string& defaultValue) {
  // The program reads the one root; the system service answers for it as
  // the user sees the setting (a user's own value comes before the
  // machine's where the host has both).
  if (root != HKEY_LOCAL_MACHINE) return defaultValue;
  try {
    std::string value;
    // A service that throws is treated like one that finds nothing: both fall through to the
    // default.
    if (SystemService().ReadSystemString(key, name, value)) return value;
  } catch (...) {
  }
  return defaultValue;
}

std::string AppendBackslash(const std::string& path) {
  if (path.empty() || path.back() == PathDelim) return path;
  return path + PathDelim;
}

std::string StripBackslashes(const std::string& path) {
  size_t n = path.size();
  while (n > 0 && path[n - 1] == PathDelim) --n;
  return path.substr(0, n);
}

std::string ProgramFolder() {
  return AppendBackslash(ExtractFilePath(ClockService().ProgramPath()));
}

void SetIniTarget(const std::string& file, const std::string& section) {
  iniFile = file;
  iniSection = section;
}

std::string IniReadString(const std::string& key, const std::string& defaultValue) {
  if (iniFile.empty() || iniSection.empty()) return std::string();
  return ProfileReadString(iniSection, key, defaultValue, iniFile, 1024);
}

void IniWriteString(const std::string& key, const std::string& value) {
  if (iniFile.empty() || iniSection.empty()) return;
  WritePrivateProfileString(iniSection, key, value, iniFile);
}

// Value is assigned only on success, so a caller's variable keeps its content when the text is
// rejected.
bool IniStrToInt(const std::string& text, int32_t& value) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < n && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it, such as "-", "$" or "0x", ends here as not a number.
  if (i >= n) return false;
  uint64_t v = 0;
  for (; i < n; ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * (hex ? 16 : 10) + uint64_t(d);
    // Tested at each digit, this keeps v within 32 bits, so the next multiplication cannot
    // overflow 64 bits. Tested only after the loop, a long run of digits could wrap round and
    // pass.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal digits give the 32-bit pattern, as the classic conversion
    // does: $FFFFFFFF is -1.
    int32_t r = int32_t(uint32_t(v));
    // Negating as unsigned avoids signed overflow: "-$1" gives -1, "-$FFFFFFFF" gives 1, and
    // "-$80000000" keeps its pattern.
    value = negative ? int32_t(0u - uint32_t(r)) : r;
    return true;
  }
  // Decimal text must fit the signed range, which reaches one further below zero: "-2147483648"
  // passes, "2147483648" does not.
  if (v > uint64_t(INT32_MAX) + (negative ? 1 : 0)) return false;
  value = negative ? int32_t(-int64_t(v)) : int32_t(v);
  return true;
}

int32_t IniReadInt(const std::string& key, int32_t defaultValue) {
  int32_t v = 0;
  // With an empty default, a missing key fails the conversion just as malformed text does, so one
  // test covers both.
  return IniStrToInt(IniReadString(key, std::string()), v) ? v : defaultValue;
}

void IniWriteInt(const std::string& key, int32_t value) {
  IniWriteString(key, std::to_string(value));
}

void IniWriteStrings(const std::vector<std::pair<std::string, std::string>>& entries) {
  if (iniFile.empty() || iniSection.empty()) return;
  WritePrivateProfileStrings(iniSection, entries, iniFile);
}

namespace {

// Text without the characters of code 32 or less at either end.
std::string TrimControls(const std::string& text) {
  // The cast matters where char is signed: bytes above 127, as in UTF-8 names, would otherwise be
  // negative and be trimmed as controls.
  size_t a = 0, b = text.size();
  while (a < b && uint8_t(text[a]) <= 32) ++a;
  while (b > a && uint8_t(text[b - 1]) <= 32) --b;
  return text.substr(a, b - a);
}

} // namespace

std::string ReadChosenPhotoFolder() {
  std::string value;
  try {
    if (!SystemService().ReadUserString(RegistryKey, PhotoFolderValue, value)) return std::string();
  } catch (...) {
    return std::string();
  }
  return TrimControls(value);
}

bool WriteChosenPhotoFolder(const std::string& folder) {
  const std::string value = TrimControls(folder);
  try {
    QSystemService& system = SystemService();
    // The choice is made on the trimmed text, so a folder of blanks alone also erases the stored
    // value.
    return value.empty() ? system.EraseUserString(RegistryKey, PhotoFolderValue)
                         : system.WriteUserString(RegistryKey, PhotoFolderValue, value);
  } catch (...) {
    return false;
  }
}

QDataFolders ResolveDataFolders() {
  std::string raw =
      TrimControls(ReadRegString(HKEY_LOCAL_MACHINE, RegistryKey, RegistryValue, std::string()));
  // Where no setting names a folder, the user's own serves on hosts that
  // have one, with the photos it names.
  std::string photos;
  if (raw.empty()) {
    std::string base;
    try {
      if (SystemService().UserDataFolder(base, photos)) raw = base;
    } catch (...) {
    }
    // The photos folder counts only together with a base folder; this drops one filled in by a
    // call that failed or gave no base.
    if (raw.empty()) photos.clear();
  }
  QDataFolders f;
  f.BaseFolder = AppendBackslash(raw);
  // With '/' as separator, a setting of "/data" becomes "/data/", and the photos default
  // "/data/photos".
  f.DefaultPhotoFolder = photos.empty() ? f.BaseFolder + "photos" : photos;
  f.ChosenPhotoFolder = ReadChosenPhotoFolder();
  const std::string chosen = StripBackslashes(f.ChosenPhotoFolder);
  f.PhotoFolder =
      !chosen.empty() && DirectoryExists(chosen) ? f.ChosenPhotoFolder : f.DefaultPhotoFolder;
  f.TransitionFolder = f.BaseFolder + "transitions";
  std::string folder = StripBackslashes(f.BaseFolder);
  f.Valid = !folder.empty() && DirectoryExists(folder);
  if (f.Valid) f.ConfigFile = f.BaseFolder + ConfigFileName;
  return f;
}

std::string InvalidDataFolderText(const std::string& baseFolder) {
  return "Invalid data folder: \"" + baseFolder + "\". Please reinstall " + "Lumivale";
}

int32_t ReadImageDelay(const std::string& configFile) {
  SetIniTarget(configFile, ConfigSection);
  // The arguments run high, low, value: a stored 45 reads as 30 and a stored 0 as 1.
  // WriteImageDelay stores its number unclamped, so the limit is applied here.
  return ClampInt(30, 1, IniReadInt(ImageDelayKey, DefaultImageDelay));
}

void WriteImageDelay(const std::string& configFile, int32_t delay) {
  SetIniTarget(configFile, ConfigSection);
  IniWriteInt(ImageDelayKey, delay);
}

namespace {

// A word's position is its enum value, because ReadShowSettings casts the index found; the order
// must follow the enum.
const char* const MonitorWords[] = {"each", "same", "primary"};
const char* const BackgroundWords[] = {"noise", "blur"};

// The index of the key's value among Words, or Default.
template <size_t N> int ReadWord(const char* key, const char* const (&words)[N], int defaultIndex) {
  const std::string value = IniReadString(key, std::string());
  for (size_t i = 0; i < N; ++i)
    if (SameAsciiText(value, words[i])) return int(i);
  return defaultIndex;
}

// Words[Index], the first word for an index beyond them.
template <size_t N> const char* WordOf(const char* const (&words)[N], size_t index) {
  return words[index < N ? index : 0];
}

// The key's value as a number within Low..High, or Default.
int32_t ReadBounded(const char* key, int32_t low, int32_t high, int32_t defaultValue) {
  // A number out of range gives the default, not the nearest limit: with 0..1440 and default 0,
  // 2000 reads as 0.
  const int32_t v = IniReadInt(key, defaultValue);
  return v >= low && v <= high ? v : defaultValue;
}

// A switch: "1" on, "0" off (blanks around them aside), anything else
// Default.
bool ReadSwitch(const char* key, bool defaultValue) {
  const std::string value = IniReadString(key, std::string());
  return value == "1" ? true : value == "0" ? false : defaultValue;
}

} // namespace

const char* MonitorModeName(TMonitorMode mode) {
  return WordOf(MonitorWords, mode);
}

QShowSettings ReadShowSettings(const std::string& configFile) {
  SetIniTarget(configFile, ConfigSection);
  // The fresh structure holds the defaults, and each line below passes its field's current value
  // as the fallback.
  QShowSettings s;
  s.Monitors = TMonitorMode(ReadWord(MonitorsKey, MonitorWords, s.Monitors));
  s.ResumeRound = ReadSwitch(ResumeRoundKey, s.ResumeRound);
  s.DateCaption = ReadSwitch(DateCaptionKey, s.DateCaption);
  s.Background = TBackground(ReadWord(BackgroundKey, BackgroundWords, s.Background));
  s.FillScreen = ReadSwitch(FillScreenKey, s.FillScreen);
  s.StepKeys = ReadSwitch(StepKeysKey, s.StepKeys);
  s.BlackAfter = ReadBounded(BlackAfterKey, 0, MaxBlackAfter, s.BlackAfter);
  return s;
}

void WriteShowSettings(const std::string& configFile, const QShowSettings& settings) {
  // One rewrite for all of them: each rewrite is flushed to the disk, which
  // can take a while on a busy machine, and the program's end waits for it.
  SetIniTarget(configFile, ConfigSection);
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  // BlackAfter is clamped before it is written, since ReadBounded would discard a larger number:
  // 2000 is stored as 1440 instead of later reading as the default.
  IniWriteStrings(
      {{MonitorsKey, MonitorModeName(settings.Monitors)},
       {ResumeRoundKey, flag(settings.ResumeRound)},
       {DateCaptionKey, flag(settings.DateCaption)},
       {BackgroundKey, WordOf(BackgroundWords, settings.Background)},
       {FillScreenKey, flag(settings.FillScreen)},
       {StepKeysKey, flag(settings.StepKeys)},
       {BlackAfterKey, std::to_string(ClampInt(MaxBlackAfter, 0, settings.BlackAfter))}});
}

} // namespace lumivale
