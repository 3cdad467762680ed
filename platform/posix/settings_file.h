// Settings files as the program reads them (config.ini, system.ini,
// ~/.xscreensaver, user-dirs.dirs): only a regular file is read, and only
// its first SettingsFileLimit bytes. A named pipe would hold the start in
// open() until some writer came, and a link to a device such as /dev/zero
// would read without end; both count as unreadable.
#pragma once

#include <cstddef>
#include <string>

namespace lumivale {

// The most of a settings file that is read; the rest is ignored, and a
// file that holds more is never rewritten.
constexpr size_t SettingsFileLimit = size_t(1) << 20;

enum TSettingsFileRead {
  sfRead,       // Content holds the whole file
  sfCut,        // Content holds its first SettingsFileLimit bytes only
  sfMissing,    // there is no file of that name (nor a folder above it)
  sfUnreadable, // not a regular file, or the reading failed
};

// Reads the settings file Path into Content. It is opened without blocking
// (a named pipe does not wait for a writer) and without becoming the
// terminal of the process, and its type is checked on the open descriptor,
// so a name swapped meanwhile cannot lead elsewhere. Content is empty
// unless the answer is sfRead or sfCut.
TSettingsFileRead ReadSettingsFile(const std::string& path, std::string& content);

} // namespace lumivale
