/*
 * Supplies the Windows side of a log file: the folders it may lie in, the test for absolute paths,
 * and opening, appending and closing. Paths are narrow strings in the ANSI code page until
 * FileSystemPath widens them. The file handle travels as an intptr_t from OpenForAppend to Write
 * and Close, and failures hand out the Win32 error code.
 */
#include <windows.h>

#include "plugin/log_file.h"

namespace quorvel::log_file {

bool ExecutableFolder(std::string* folder) {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (length == 0) return false;
  std::string path(buffer, length);
  size_t end = path.find_last_of("\\/");
  // The result has no separator at its end: C:\Tools\app.exe gives C:\Tools. A path without a
  // separator gives an empty folder and still counts as success.
  if (end == std::string::npos) {
    folder->clear();
    return true;
  }
  while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/')) --end;
  *folder = path.substr(0, end);
  return true;
}

std::string CurrentFolder() {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
  // A length of MAX_PATH or more is the size needed, not a path written.
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(buffer, length);
}

char Separator() { return '\\'; }

// C:\logs and \\server\share are absolute. C:logs and \logs are not, since they depend on the
// current folder or drive.
bool IsAbsolute(const std::string& path) {
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && is_separator(path[2]);
  const bool share = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
  return drive || share;
}

intptr_t OpenForAppend(const std::string& path, unsigned long* error) {
  // Append access without general write access puts each write at the end of the file, even when
  // another handle has made it longer.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return kInvalid;
  }
  return reinterpret_cast<intptr_t>(file);
}

bool Write(intptr_t file, const std::string& bytes, unsigned long* error) {
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                 nullptr)) {
    *error = GetLastError();
    return false;
  }
  return true;
}

void Close(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

std::filesystem::path FileSystemPath(const std::string& path) {
  if (path.empty()) return {};
  // The first call only measures. The source length is passed explicitly, so no terminator is
  // counted or written.
  const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return std::filesystem::path(wide);
}

}  // namespace quorvel::log_file
