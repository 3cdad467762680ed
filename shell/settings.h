// The settings store and the data folders. One system-wide string setting
// names the data folder; it holds the photos, the transition pictures and
// config.ini, whose section [Main] keeps the pause between pictures and the
// options of the show (QShowSettings), among them whether the show goes on
// with the round of the shows before. The user may choose a photos folder
// of their own, kept in the user's own settings. The path rules speak of
// "backslashes": here they apply to the host's folder separator.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// IniWriteString of every key and value of Entries, in one rewrite of the
// file where the host allows it.
void IniWriteStrings(const std::vector<std::pair<std::string, std::string>>& entries);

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

// The user's own choice of photos folder: the value PhotoFolderValue under
// RegistryKey among the user's own settings (QSystemService::ReadUserString).
extern const char* const PhotoFolderValue; // "PhotoFolder"

// The data folders as the start-up resolves them.
struct QDataFolders {
  std::string BaseFolder;         // trimmed setting with a separator appended, or empty
  std::string PhotoFolder;        // the folder the show reads: ChosenPhotoFolder when it
                                  // exists, else DefaultPhotoFolder
  std::string DefaultPhotoFolder; // BaseFolder + "photos", or the user's own folder's photos
  std::string ChosenPhotoFolder;  // the user's choice, trimmed; empty when there is none
  std::string TransitionFolder;   // BaseFolder + "transitions"
  std::string ConfigFile;         // BaseFolder + "config.ini"; empty when not Valid
  bool Valid = false;             // BaseFolder names an existing folder
};

// Reads the base-folder setting, removes characters of code 32 or less
// from both ends, appends a separator and tests the folder. Where the
// setting names none (missing or blank), the host's data folder of the
// user's own serves, with the photos folder the host names for it
// (QSystemService::UserDataFolder); on a host without one the folder stays
// empty, and so invalid. A photos folder the user chose (ReadChosenPhotoFolder)
// wins over that default while it names an existing folder; one that has
// gone (a drive unplugged, a share offline) is passed over and the default
// serves, the choice staying for the next start.
QDataFolders ResolveDataFolders();

// The user's chosen photos folder with characters of code 32 or less
// removed from both ends, or empty when there is none. Never raises.
std::string ReadChosenPhotoFolder();
// Keeps Folder as the user's choice, or forgets the choice when Folder is
// empty (the default then serves). False when the host could not keep it.
bool WriteChosenPhotoFolder(const std::string& folder);

// The message for an invalid data folder:
// Invalid data folder: "<base>". Please reinstall Lumivale
std::string InvalidDataFolderText(const std::string& baseFolder);

// The pause between pictures from ConfigFile: 6 when missing or malformed,
// clamped to 1..30.
int32_t ReadImageDelay(const std::string& configFile);
// Writes the pause to ConfigFile (nothing when ConfigFile is empty).
void WriteImageDelay(const std::string& configFile, int32_t delay);

// The options of the show, keys of config.ini's [Main] beside ImageDelay.
// Each starts as its default, which is the show as it always was.
struct QShowSettings {
  TMonitorMode Monitors = DefaultMonitorMode; // "Monitors": each | same | primary
  bool ResumeRound = DefaultResumeRound;      // "ResumeRound": 1 | 0, a round goes on across runs
  bool DateCaption = false;         // "DateCaption": 0 | 1, a caption with date and folder
  TBackground Background = bgNoise; // "Background": noise | blur (raster/fit.h)
  bool FillScreen = false;          // "FillScreen": 0 | 1, crop a photo within 10 %
  bool StepKeys = false;            // "StepKeys": 0 | 1, keys step through the photos
  int32_t BlackAfter = 0;           // "BlackAfter": minutes of photos, then black; 0 never
  bool operator==(const QShowSettings&) const = default;
};

// The other keys of QShowSettings.
extern const char* const DateCaptionKey; // "DateCaption"
extern const char* const BackgroundKey;  // "Background"
extern const char* const FillScreenKey;  // "FillScreen"
extern const char* const StepKeysKey;    // "StepKeys"
extern const char* const BlackAfterKey;  // "BlackAfter"
// The most minutes BlackAfter takes: a day.
constexpr int32_t MaxBlackAfter = 1440;

// The options from ConfigFile's [Main]. A missing file, section or key
// reads as the default, and so does a bad value: a word other than the
// key's own (in any case), a switch other than 0 or 1, minutes outside
// 0..MaxBlackAfter.
QShowSettings ReadShowSettings(const std::string& configFile);
// Writes every option to ConfigFile's [Main], the words in lower case and
// the switches as 0 or 1, keeping every other key, section and comment
// (nothing when ConfigFile is empty).
void WriteShowSettings(const std::string& configFile, const QShowSettings& settings);

// The name of a mode as config.ini holds it ("each", "same", "primary").
const char* MonitorModeName(TMonitorMode mode);

} // namespace lumivale
