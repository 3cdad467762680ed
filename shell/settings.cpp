#include "shell/settings.h"

#include <algorithm>

#include "foundation/primitives.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace lumivale {

const char* const RegistryKey = "Software\\Lumivale";
const char* const RegistryValue = "BaseFolder";
const char* const ConfigFileName = "config.ini";
const char* const ConfigSection = "Main";
const char* const ImageDelayKey = "ImageDelay";
const char* const ResumeRoundKey = "ResumeRound";
const char* const MonitorsKey = "Monitors";
const char* const DateCaptionKey = "DateCaption";
const char* const BackgroundKey = "Background";
const char* const FillScreenKey = "FillScreen";

namespace {
std::string iniFile;
std::string iniSection;

// Equal apart from the case of ASCII letters.
bool SameAsciiText(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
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
    if (v > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal digits give the 32-bit pattern, as the classic conversion
    // does: $FFFFFFFF is -1.
    int32_t r = int32_t(uint32_t(v));
    value = negative ? int32_t(0u - uint32_t(r)) : r;
    return true;
  }
  if (v > uint64_t(INT32_MAX) + (negative ? 1 : 0)) return false;
  value = negative ? int32_t(-int64_t(v)) : int32_t(v);
  return true;
}

int32_t IniReadInt(const std::string& key, int32_t defaultValue) {
  int32_t v = 0;
  return IniStrToInt(IniReadString(key, std::string()), v) ? v : defaultValue;
}

void IniWriteInt(const std::string& key, int32_t value) {
  IniWriteString(key, std::to_string(value));
}

QDataFolders ResolveDataFolders() {
  std::string raw = ReadRegString(HKEY_LOCAL_MACHINE, RegistryKey, RegistryValue, std::string());
  size_t a = 0, b = raw.size();
  while (a < b && uint8_t(raw[a]) <= 32) ++a;
  while (b > a && uint8_t(raw[b - 1]) <= 32) --b;
  raw = raw.substr(a, b - a);
  // Where no setting names a folder, the user's own serves on hosts that
  // have one, with the photos it names.
  std::string photos;
  if (raw.empty()) {
    std::string base;
    try {
      if (SystemService().UserDataFolder(base, photos)) raw = base;
    } catch (...) {
    }
    if (raw.empty()) photos.clear();
  }
  QDataFolders f;
  f.BaseFolder = AppendBackslash(raw);
  f.PhotoFolder = photos.empty() ? f.BaseFolder + "photos" : photos;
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
  return ClampInt(30, 1, IniReadInt(ImageDelayKey, DefaultImageDelay));
}

void WriteImageDelay(const std::string& configFile, int32_t delay) {
  SetIniTarget(configFile, ConfigSection);
  IniWriteInt(ImageDelayKey, delay);
}

bool ReadResumeRound(const std::string& configFile) {
  SetIniTarget(configFile, ConfigSection);
  const int32_t value = IniReadInt(ResumeRoundKey, -1);
  return value == 0 || value == 1 ? value == 1 : DefaultResumeRound;
}

const char* MonitorModeName(TMonitorMode mode) {
  switch (mode) {
  case mmSame:
    return "same";
  case mmPrimary:
    return "primary";
  default:
    return "each";
  }
}

TMonitorMode ReadMonitorMode(const std::string& configFile) {
  SetIniTarget(configFile, ConfigSection);
  const std::string value = IniReadString(MonitorsKey, std::string());
  for (TMonitorMode mode : {mmEach, mmSame, mmPrimary})
    if (SameAsciiText(value, MonitorModeName(mode))) return mode;
  return DefaultMonitorMode;
}

namespace {

// A switch of config.ini: "1" on, "0" off, anything else its default.
bool IniReadSwitch(const std::string& key, bool defaultValue) {
  const std::string value = IniReadString(key, std::string());
  if (value == "1") return true;
  if (value == "0") return false;
  return defaultValue;
}

bool SameWord(const std::string& a, const char* b) {
  const size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

} // namespace

QPictureSettings ReadPictureSettings(const std::string& configFile) {
  QPictureSettings s;
  if (configFile.empty()) return s;
  SetIniTarget(configFile, ConfigSection);
  s.DateCaption = IniReadSwitch(DateCaptionKey, s.DateCaption);
  s.FillScreen = IniReadSwitch(FillScreenKey, s.FillScreen);
  const std::string background = IniReadString(BackgroundKey, std::string());
  if (SameWord(background, "blur"))
    s.Background = bgBlur;
  else if (SameWord(background, "noise"))
    s.Background = bgNoise;
  return s;
}

} // namespace lumivale
