/*
 * Reads, writes and cuts an open file through its descriptor, which the object owns from
 * OpenSharedFile until its destructor closes it. Reads and writes carry their own offset, so they
 * neither use nor move the descriptor's file position, and callers may mix them in any order.
 */
#include "base/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

class PosixSharedFile final : public SharedFile {
 public:
  explicit PosixSharedFile(int fd) : fd_(fd) {}
  ~PosixSharedFile() override { ::close(fd_); }
  bool Size(uint64_t* size) override {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return false;
    *size = static_cast<uint64_t>(status.st_size);
    return true;
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    return ::pread(fd_, buffer, size, static_cast<off_t>(offset));
  }
  bool WriteAt(uint64_t offset, const char* buffer, size_t size) override {
    // A short write counts as a failure, though part of the bytes may already be in the file.
    return ::pwrite(fd_, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
  }
  bool Truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<SharedFile> OpenSharedFile(const std::filesystem::path& file) {
  // Without O_CREAT a missing file stays missing and gives null.
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixSharedFile>(fd);
}

}  // namespace quorvel
