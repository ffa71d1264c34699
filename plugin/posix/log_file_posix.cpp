/*
 * The POSIX side of the log file: it finds the folders a path is resolved against, then opens,
 * appends and closes through plain file descriptors. Descriptors travel as intptr_t, and failures
 * come back as a result plus an error number, not as exceptions.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "plugin/log_file.h"

namespace quorvel::log_file {

bool ExecutableFolder(std::string* folder) {
  char buffer[PATH_MAX] = {};
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return false;
  std::string path(buffer, static_cast<size_t>(length));
  // "/opt/app/run" gives "/opt/app", while "/run" gives "/" and not an empty folder.
  size_t end = path.find_last_of('/');
  if (end == std::string::npos) {
    folder->clear();
    return true;
  }
  while (end > 0 && path[end - 1] == '/') --end;
  *folder = end == 0 ? std::string("/") : path.substr(0, end);
  return true;
}

std::string CurrentFolder() {
  char buffer[PATH_MAX] = {};
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

char Separator() { return '/'; }

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

intptr_t OpenForAppend(const std::string& path, unsigned long* error) {
  // O_APPEND puts each write at the current end of the file, even when another process has added
  // lines; O_CLOEXEC keeps the descriptor out of programs started with exec.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = static_cast<unsigned long>(errno);
    return kInvalid;
  }
  return fd;
}

bool Write(intptr_t file, const std::string& bytes, unsigned long* error) {
  const ssize_t written = write(static_cast<int>(file), bytes.data(), bytes.size());
  // A short write also counts as failure, but it sets no errno, so the error is then 0.
  if (written < 0 || static_cast<size_t>(written) != bytes.size()) {
    *error = written < 0 ? static_cast<unsigned long>(errno) : 0;
    return false;
  }
  return true;
}

void Close(intptr_t file) { close(static_cast<int>(file)); }

std::filesystem::path FileSystemPath(const std::string& path) { return std::filesystem::path(path); }

}  // namespace quorvel::log_file
