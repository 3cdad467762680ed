// A desktop user's own places on a POSIX host: the per-user settings file
// and state folder, the home and data folders behind the placeholders a
// setting may use, the pictures folder, and the per-user data folder that
// is made on first use from the starter set installed with the program.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumivale {

// The per-user settings file: $XDG_CONFIG_HOME/lumivale/system.ini when that
// variable holds an absolute path, else $HOME/.config/lumivale/system.ini;
// empty when there is no home folder. Its [Software\Lumivale] entries are
// read before the system-wide file's, and the install mode records the
// program in its [boot] section.
std::string UserSettingsFile();

// Makes Folder and each missing folder above it, with Mode; true when
// Folder is a folder afterwards.
bool MakeFolders(const std::string& folder, mode_t mode = 0755);

// The per-user folder of what the program keeps between runs:
// $XDG_STATE_HOME/lumivale when that variable holds an absolute path, else
// $HOME/.local/state/lumivale; empty when there is no home folder.
std::string UserStateFolder();

// UserStateFolder with a trailing '/', made (with the folders above it,
// private to the user) when it is missing; empty when there is none or it
// cannot be made or written.
std::string MakeUserStateFolder();

// Replaces a per-user placeholder at the start of Value: "~" and "$HOME" by
// the home folder, "$XDG_DATA_HOME" by $XDG_DATA_HOME when that is absolute,
// else by $HOME/.local/share ("${HOME}" and "${XDG_DATA_HOME}" too). The
// placeholder stands alone or is followed by '/'. True when one was
// replaced; false, with Value unchanged, when there is none or no home
// folder to put in its place.
bool ExpandUserPlaceholder(std::string& value);

// The user's pictures folder: XDG_PICTURES_DIR of user-dirs.dirs in the
// user's configuration folder, else $HOME/Pictures; empty when there is no
// home folder or user-dirs.dirs switches it off (names the home itself).
std::string UserPicturesFolder();

// The starter set installed with the program (photos/ and transitions/):
// the folder the build names relative to the program's own folder, or empty
// when the build names none or it does not exist.
std::string InstalledStarterFolder();

// Makes the data folder Base when it does not exist yet: transitions/ holds
// copies of Starter's transitions (the user may add or remove some), and
// photos is a link to the user's pictures folder when that holds pictures,
// else to Starter's photos, else to the pictures folder all the same. It is
// built under a temporary name beside Base and renamed into place, so a
// half-made folder is never seen and two programs starting at once make it
// once. True when Base exists afterwards; false, with nothing left behind,
// when it cannot be made. An existing Base is left as it is.
bool MakeUserDataFolder(const std::string& base, const std::string& starter);

} // namespace lumivale
