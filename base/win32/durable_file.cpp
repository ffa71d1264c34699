/*
 * Puts bytes on the disk with Windows calls and swaps a finished file into place. The new file is
 * written, flushed and closed before it is moved over the old one, and the move itself writes
 * through, which leaves the folder step empty.
 */
#include "base/durable_file.h"

#include <windows.h>

#include "base/win32/owned_handle.h"

namespace quorvel {

std::optional<FileWriteFailure> WriteFileFlushed(const std::filesystem::path& file, std::string_view bytes,
                                                 unsigned) {
  using Step = FileWriteFailure::Step;
  // Share mode 0 keeps other programs from opening the file until it is closed.
  OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return FileWriteFailure{Step::kCreate, static_cast<long>(GetLastError())};
  const char* next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // WriteFile counts in a DWORD, so large input goes in pieces of at most 256 MiB: 600 MiB takes
    // 256, 256 and 88 when each write is complete.
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(handle.get(), next, chunk, &written, nullptr) || written == 0) {
      return FileWriteFailure{Step::kWrite, static_cast<long>(GetLastError())};
    }
    next += written;
    left -= written;
  }
  if (!FlushFileBuffers(handle.get())) return FileWriteFailure{Step::kFlush, static_cast<long>(GetLastError())};
  // Released first, so that the destructor does not close the handle a second time.
  if (!CloseHandle(handle.release())) return FileWriteFailure{Step::kFlush, static_cast<long>(GetLastError())};
  return std::nullopt;
}

long MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  return static_cast<long>(GetLastError());
}

void SyncFolder(const std::filesystem::path&) {}

}  // namespace quorvel
