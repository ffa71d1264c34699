/*
 * Replaces a file by writing a sibling temporary file, flushing and closing it, and then moving it
 * over the target. Until that move the target keeps its old content, so a failed write or a
 * throwing beforeRename leaves it untouched.
 */
#include <windows.h>

#include "platform/atomic_file.h"
#include "platform/errors.h"

namespace platform {

std::filesystem::path atomicTempPath(const std::filesystem::path& file) {
  auto tmp = file;
  // Appended to the whole name ("a.json" becomes "a.json.tmp"), which keeps it in the target's
  // directory.
  tmp += L".tmp";
  return tmp;
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw SystemException("MoveFileExW " + to.filename().string(), static_cast<long>(GetLastError()));
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         const std::function<void()>& beforeRename) {
  auto tmp = atomicTempPath(file);
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw SystemException("CreateFileW " + tmp.filename().string(), static_cast<long>(GetLastError()));
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    // WriteFile takes a 32-bit count, so large data goes in pieces: 600 MiB as 256, 256 and 88.
    DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    ok = WriteFile(h, p, chunk, &written, nullptr) && written > 0;
    p += written;
    left -= written;
  }
  ok = ok && FlushFileBuffers(h);
  // Saved before CloseHandle and DeleteFileW can overwrite it.
  DWORD err = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(tmp.c_str());
    throw SystemException("write " + tmp.filename().string(), static_cast<long>(err));
  }
  if (beforeRename) beforeRename();
  replaceFile(tmp, file);
}

}  // namespace platform
