/*
 * Puts bytes on the disk with POSIX calls and swaps a finished file into place. A lasting
 * replacement takes the functions in order: write and fsync the new file, rename it over the old
 * one, then fsync the folder holding the name. The first two report errno; the folder step reports
 * nothing.
 */
#include "base/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quorvel {

std::optional<FileWriteFailure> WriteFileFlushed(const std::filesystem::path& file, std::string_view bytes,
                                                 unsigned posix_mode) {
  using Step = FileWriteFailure::Step;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(posix_mode));
  if (fd < 0) return FileWriteFailure{Step::kCreate, errno};
  const char* next = bytes.data();
  size_t left = bytes.size();
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; empty input
  // skips it and leaves an empty file.
  while (left > 0) {
    const ssize_t n = ::write(fd, next, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, since close can overwrite errno.
      const int error = errno;
      ::close(fd);
      return FileWriteFailure{Step::kWrite, error};
    }
    next += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return FileWriteFailure{Step::kFlush, error};
  }
  if (::close(fd) != 0) return FileWriteFailure{Step::kFlush, errno};
  return std::nullopt;
}

long MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void SyncFolder(const std::filesystem::path& folder) {
  // An empty path, as parent_path() gives for a bare file name, would not open, so "." stands in.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace quorvel
