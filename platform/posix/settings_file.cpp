/*
 * Reads a regular file in pieces until it ends, fails or passes the limit, then trims or empties
 * the content to match the answer.
 */
#include "platform/posix/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumivale {

TSettingsFileRead ReadSettingsFile(const std::string& path, std::string& content) {
  content.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A path that runs through a plain file (ENOTDIR) counts as missing; a refused permission does
  // not.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? sfMissing : sfUnreadable;
  struct stat st {};
  TSettingsFileRead result = sfRead;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) result = sfUnreadable;
  // One byte past the limit tells a file of exactly the limit from a longer one.
  char buffer[65536];
  // Sixteen full reads make exactly the limit, 1048576 bytes, and a seventeenth still runs: 0
  // means whole, more means cut.
  while (result == sfRead && content.size() <= SettingsFileLimit) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = sfUnreadable;
      break;
    }
    content.append(buffer, size_t(n));
  }
  close(fd);
  if (result != sfRead) {
    content.clear();
  } else if (content.size() > SettingsFileLimit) {
    content.resize(SettingsFileLimit);
    result = sfCut;
  }
  return result;
}

} // namespace lumivale
