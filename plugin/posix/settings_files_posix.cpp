#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "plugin/settings_files.h"

namespace quorvel::settings_files {

// The host stands in for the known folder with LOCALAPPDATA, else the XDG data folder.
std::filesystem::path LocalAppDataFolder() {
  if (const char* folder = std::getenv("LOCALAPPDATA"); folder != nullptr && *folder != '\0') return folder;
  if (const char* folder = std::getenv("XDG_DATA_HOME"); folder != nullptr && *folder != '\0') return folder;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  throw std::runtime_error("no local application data folder");
}

WriteResult WriteFlushed(const std::filesystem::path& file, const std::string& bytes, std::string* error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "Failed to open settings file for write";
    return WriteResult::kNotCreated;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) return WriteResult::kWritten;
  *error = "Failed to write settings file";
  return WriteResult::kNotWritten;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = std::string("Failed to replace settings file: ") + std::strerror(errno);
  return false;
}

}  // namespace quorvel::settings_files
