// Making Lumivale the desktop's screen saver: the program entry in
// xscreensaver's per-user settings file, and the backend's own system.ini
// with the classic boot entry. The file edits are pure text functions, so
// they can be checked without a desktop; the writers read a file only as a
// settings file (platform/posix/settings_file.h) and replace it only
// through a complete temporary copy renamed over it.
#pragma once

#include <string>
#include <vector>

namespace lumivale {

// Content with the program entry "Lumivale" <Command> added to the
// "programs:" list (or the existing Lumivale entry, found by its name or its
// program path, replaced), "mode:" set to "one" and "selected:" to the
// entry's 0-based index. Every other line of Content stays as it was; an
// empty Content gives a file holding just these three settings.
std::string XScreenSaverInstall(const std::string& content, const std::string& command,
                                const std::string& programPath);

// The entry of the "programs:" list that runs Command under the name
// "Lumivale".
std::string XScreenSaverEntry(const std::string& command);
// The index of the Lumivale entry among Entries (the "programs:" list),
// found by its name or its program path; Entries.size() when there is none.
size_t XScreenSaverEntryOf(const std::vector<std::string>& entries, const std::string& programPath);

// Where xscreensaver stands on this machine.
enum TXScreenSaverState {
  xsMissing, // no xscreensaver program on the search path
  xsStopped, // installed, but no daemon runs on the display
  xsRunning, // its daemon runs on the display
};

// What an install did, in lines for the user who ran it: Entry added to
// File (or, Replaced, the old Lumivale entry updated) and selected as
// Index; and, unless the daemon is running, how to install or start it.
std::string XScreenSaverInstallReport(const std::string& file, const std::string& entry,
                                      size_t index, bool replaced, TXScreenSaverState daemon);

// True when an executable named xscreensaver lies on the search path (PATH).
bool XScreenSaverInstalled();

// Content with "mode:" set to Mode ("one", "off", ...); added when missing.
std::string XScreenSaverSetMode(const std::string& content, const std::string& mode);

// The entries of the "programs:" list of Content, each as written (with its
// disabled mark, visual and quoted name), in order.
std::vector<std::string> XScreenSaverPrograms(const std::string& content);

// A path as one word of a shell command line: as it stands when it holds
// only plain characters, else in single quotes.
std::string ShellWord(const std::string& path);

// The user's xscreensaver settings file: $HOME/.xscreensaver.
std::string XScreenSaverFile();
// The backend's system.ini: the per-user settings file (UserSettingsFile),
// $XDG_CONFIG_HOME/lumivale/system.ini or $HOME/.config/lumivale/system.ini.
std::string BackendSystemIni();

// Replaces Path with Content through a temporary file in the same folder,
// flushed to disk and renamed over it, keeping an existing file's
// permissions. False (and the old file intact) on any failure, and for a
// Path that is (or links to) anything but a regular file.
bool WriteFileAtomically(const std::string& path, const std::string& content);

} // namespace lumivale
