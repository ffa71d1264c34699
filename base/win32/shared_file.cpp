/*
 * Reads, writes and cuts an open file through a Windows handle that the object owns. The handle is
 * opened without FILE_FLAG_OVERLAPPED, so calls finish before they return, and the OVERLAPPED
 * value serves only to carry the offset.
 */
#include "base/shared_file.h"

#include <windows.h>

#include <limits>

#include "base/win32/owned_handle.h"

namespace quorvel {
namespace {

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  // The offset is split into 32-bit halves: 0x100000002 gives Offset 2 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Clamps to what one call can count. A longer read comes back short; a longer write fails
// WriteAt's comparison with the full size.
DWORD Chunk(size_t size) {
  return size > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max() : static_cast<DWORD>(size);
}

class WindowsSharedFile final : public SharedFile {
 public:
  explicit WindowsSharedFile(HANDLE file) : file_(file) {}
  bool Size(uint64_t* size) override {
    LARGE_INTEGER length = {};
    if (!GetFileSizeEx(file_.get(), &length)) return false;
    *size = static_cast<uint64_t>(length.QuadPart);
    return true;
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    if (ReadFile(file_.get(), buffer, Chunk(size), &read, &at)) return read;
    // A read at an offset past the last byte fails with this error, which is turned into the 0
    // that marks the end.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  bool WriteAt(uint64_t offset, const char* buffer, size_t size) override {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    return WriteFile(file_.get(), buffer, Chunk(size), &written, &at) && written == size;
  }
  bool Truncate(uint64_t size) override {
    LARGE_INTEGER end = {};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the file pointer, so that is moved first; reads and writes name their
    // own offsets and are not affected.
    return SetFilePointerEx(file_.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file_.get());
  }

 private:
  OwnedHandle file_;
};

}  // namespace

std::unique_ptr<SharedFile> OpenSharedFile(const std::filesystem::path& file) {
  // Opening also fails when another program's handle does not share the access asked for here.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsSharedFile>(handle);
}

}  // namespace quorvel
