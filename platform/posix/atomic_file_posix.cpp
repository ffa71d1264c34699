/*
 * Replaces a file so that readers see either the old or the new content: the bytes go to a
 * temporary file, are flushed, and are then renamed over the target.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/errors.h"

namespace platform {

std::filesystem::path atomicTempPath(const std::filesystem::path& file) {
  auto tmp = file;
  // Stays in the target's folder, since rename cannot cross file systems.
  tmp += ".tmp";
  return tmp;
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw SystemException("rename " + to.filename().string(), errno);
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         const std::function<void()>& beforeRename) {
  auto tmp = atomicTempPath(file);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw SystemException("open " + tmp.filename().string(), errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw SystemException("write " + tmp.filename().string(), err);
    }
    // write may take only part: after 4096 of 10000 bytes, 5904 are left.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Flushed before the rename, so the target name does not come to point at unwritten data.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw SystemException("flush " + tmp.filename().string(), err);
  }
  if (beforeRename) beforeRename();
  replaceFile(tmp, file);
  // Make the rename itself durable.
  int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace platform
