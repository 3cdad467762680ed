// Profile (INI) files with the classic semantics: sections and keys are
// matched without regard to case, blanks around names and values are
// trimmed, a missing file, section or key reads as the default, and a write
// creates what is missing while keeping every other line of the file. The
// host's own profile calls where it has them, with their own rules for
// encodings and special files.
//
// Elsewhere plain file work: only a regular file is read (a named pipe or a
// link to a device reads as a missing file and is never replaced), and
// only its first megabyte (a longer file is never rewritten). Its text may
// be UTF-8 with or without a byte-order mark or UTF-16 after its mark in
// either byte order, its lines may end in CR LF, LF or CR alone: all read
// as the same lines, values come back as UTF-8, and a rewrite stores the
// file in its own encoding and line ends.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumivale {

// Reads Key of Section from File into Buffer (Size characters including the
// terminating zero) and returns the number of characters copied, without the
// zero. A missing file, section or key gives Default (with its trailing
// blanks removed). A value longer than Size - 1 is cut to Size - 1. A value
// enclosed in matching single or double quotes loses the quotes. Size 0
// copies nothing and returns 0.
uint32_t GetPrivateProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue, char* buffer, uint32_t size,
                                 const std::string& file);

// The same read as a string, with room for Size - 1 characters.
std::string ProfileReadString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& file,
                              uint32_t size = 1024);

// Writes Value under Key of Section in File: replaces the key's line, or
// adds the key at the end of its section, or adds the section at the end of
// the file, or creates the file. Every other line stays as it was. A
// symbolic link is followed: its target is written and the link stays. The
// new content goes to a temporary file beside the file that then replaces
// it with the old owner and permissions; where that cannot be done (a
// folder that takes no new file, an owner the user cannot give) an existing
// file is written in place, grown first so that a full disk or a file-size
// limit leaves its old content. A file the user may not write is left as it
// is. Returns false on failure (empty section or key, a file that cannot be
// read or written, a folder that cannot be written for a new file).
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);

// Keys and their values, in order.
using QProfileEntries = std::vector<std::pair<std::string, std::string>>;

// Writes every Key = Value of Entries under Section as
// WritePrivateProfileString writes one; where the host does the work
// itself (POSIX), in one rewrite of the file, all of them or none. False
// when any entry could not be written (an entry that could never read back
// writes none).
bool WritePrivateProfileStrings(const std::string& section, const QProfileEntries& entries,
                                const std::string& file);

// Removes Key of Section from File, keeping every other line as
// WritePrivateProfileString does; a missing file, section or key is left as
// it is and counts as removed. False when the file could not be rewritten
// (or Section or Key could never be written).
bool ProfileEraseKey(const std::string& section, const std::string& key, const std::string& file);

// True when Key = Value under Section makes lines that read back as they
// were written; every host's WritePrivateProfileString refuses the others.
// A line break in any part, a ']' in the section name or a '=' in the key
// would not, nor would a key that starts like a comment or a section header
// (its line would never read back, and "[Other]=x" would even open a second
// [Other] above the real one and hide every key of it). Section and key
// must not be blank.
bool ProfileEntryWritable(const std::string& section, const std::string& key,
                          const std::string& value);

} // namespace lumivale
