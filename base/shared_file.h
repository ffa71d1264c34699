// A file opened for reading and writing at given offsets while other programs keep it open too
// (shared for reading, writing and, on Windows, deletion). One backend per system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace quorvel {

class SharedFile {
 public:
  virtual ~SharedFile() = default;
  // False when the size cannot be read.
  virtual bool Size(uint64_t* size) = 0;
  // How many bytes were read (0 at the end); -1 on failure.
  virtual int64_t ReadAt(uint64_t offset, char* buffer, size_t size) = 0;
  virtual bool WriteAt(uint64_t offset, const char* buffer, size_t size) = 0;
  virtual bool Truncate(uint64_t size) = 0;
};

// None when the file is missing or cannot be opened so.
std::unique_ptr<SharedFile> OpenSharedFile(const std::filesystem::path& file);

}  // namespace quorvel
