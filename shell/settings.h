// The settings store and the data folders. One system-wide string setting
// names the data folder; it holds the photos, the transition pictures and
// config.ini, whose keys are the pause between pictures and whether the show
// goes on with the round of the shows before. The path rules speak of
// "backslashes": here they apply to the host's folder separator.
#pragma once

#include <cstdint>
#include <string>

#include "raster/fit.h"

namespace lumivale {

// Roots of the system-wide settings; only the machine-wide root exists here.
enum QRegRoot : uint32_t { HKEY_CURRENT_USER = 0x80000001u, HKEY_LOCAL_MACHINE = 0x80000002u };

// The string value Name under Key of Root, or Default when the key or the
// value is missing or cannot be read as a string. Never raises.
std::string ReadRegString(QRegRoot root, const std::string& key, const std::string& name,
                          const std::string& defaultValue);

// Path with a folder separator appended when it is not empty and does not
// end with one; an empty path stays empty.
std::string AppendBackslash(const std::string& path);

// Path without any trailing folder separators; a path of separators only
// becomes empty.
std::string StripBackslashes(const std::string& path);

// The folder of the running program's file, ending with a separator.
std::string ProgramFolder();

// Sets the process-wide INI target (file and section) that the Ini
// operations below use.
void SetIniTarget(const std::string& file, const std::string& section);

// Key's value in the target (at most 1023 characters), or Default when the
// file, section or key is missing; empty, with no file touched, while the
// target's file or section is empty.
std::string IniReadString(const std::string& key, const std::string& defaultValue);

// Writes Key = Value into the target; nothing while the target is
// incomplete. Failures are ignored: the file keeps its old content.
void IniWriteString(const std::string& key, const std::string& value);

// IniReadString(Key, "") as an integer: leading spaces, an optional sign,
// then decimal digits or hexadecimal digits after "$", "x" or "0x". Any other
// character, an empty text or a value beyond 32 bits gives Default.
int32_t IniReadInt(const std::string& key, int32_t defaultValue);

// The conversion IniReadInt applies; false when Text is not such a number.
bool IniStrToInt(const std::string& text, int32_t& value);

// IniWriteString with Value in decimal.
void IniWriteInt(const std::string& key, int32_t value);

// Where the system-wide setting and the settings file live.
extern const char* const RegistryKey;    // "Software\Lumivale"
extern const char* const RegistryValue;  // "BaseFolder"
extern const char* const ConfigFileName; // "config.ini"
extern const char* const ConfigSection;  // "Main"
extern const char* const ImageDelayKey;  // "ImageDelay"
extern const char* const ResumeRoundKey; // "ResumeRound"
extern const char* const MonitorsKey;    // "Monitors"
constexpr int32_t DefaultImageDelay = 6;
constexpr bool DefaultResumeRound = true;

// What the show does with the monitors beside the primary (the value of
// "Monitors" in section "Main": each, same, primary).
enum TMonitorMode : uint8_t {
  mmEach = 0,    // "each": a photo of its own on every monitor, from the one picker
  mmSame = 1,    // "same": one photo, fitted to every monitor
  mmPrimary = 2, // "primary": the show on the primary, the others covered black
};
constexpr TMonitorMode DefaultMonitorMode = mmEach;

// The picture options, keys of config.ini's section "Main" beside
// ImageDelay: a caption of when and where each photo was taken
// ("DateCaption" = 0 | 1), the fill around pictures that do not match the
// screen ("Background" = noise | blur) and the crop of pictures of nearly
// the screen's shape ("FillScreen" = 0 | 1). Missing or other values read
// as the defaults, which are the show without them.
extern const char* const DateCaptionKey; // "DateCaption"
extern const char* const BackgroundKey;  // "Background"
extern const char* const FillScreenKey;  // "FillScreen"
struct QPictureSettings {
  bool DateCaption = false;
  TBackground Background = bgNoise;
  bool FillScreen = false;
  bool operator==(const QPictureSettings&) const = default;
};

// The picture options of ConfigFile; the defaults when it is missing or
// empty. Only reads: every other key and section stays as it is.
QPictureSettings ReadPictureSettings(const std::string& configFile);

// The data folders as the start-up resolves them.
struct QDataFolders {
  std::string BaseFolder;       // trimmed setting with a separator appended, or empty
  std::string PhotoFolder;      // BaseFolder + "photos", or the user's own folder's photos
  std::string TransitionFolder; // BaseFolder + "transitions"
  std::string ConfigFile;       // BaseFolder + "config.ini"; empty when not Valid
  bool Valid = false;           // BaseFolder names an existing folder
};

// Reads the base-folder setting, removes characters of code 32 or less
// from both ends, appends a separator and tests the folder. Where the
// setting names none (missing or blank), the host's data folder of the
// user's own serves, with the photos folder the host names for it
// (QSystemService::UserDataFolder); on a host without one the folder stays
// empty, and so invalid.
QDataFolders ResolveDataFolders();

// The message for an invalid data folder:
// Invalid data folder: "<base>". Please reinstall Lumivale
std::string InvalidDataFolderText(const std::string& baseFolder);

// The pause between pictures from ConfigFile: 6 when missing or malformed,
// clamped to 1..30.
int32_t ReadImageDelay(const std::string& configFile);
// Writes the pause to ConfigFile (nothing when ConfigFile is empty).
void WriteImageDelay(const std::string& configFile, int32_t delay);

// Whether the show goes on with the round the shows before left, from
// ConfigFile: 1 yes, 0 no; missing or any other value reads as the default.
bool ReadResumeRound(const std::string& configFile);

// The monitor mode from ConfigFile: the value's name in any case, the
// default when the key is missing or names no mode.
TMonitorMode ReadMonitorMode(const std::string& configFile);
// The name of a mode as config.ini holds it ("each", "same", "primary").
const char* MonitorModeName(TMonitorMode mode);

} // namespace lumivale
