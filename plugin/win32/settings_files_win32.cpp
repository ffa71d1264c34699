#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>

#include "plugin/settings_files.h"

namespace quorvel::settings_files {

std::filesystem::path LocalAppDataFolder() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  if (FAILED(result) || folder == nullptr) {
    if (folder != nullptr) CoTaskMemFree(folder);
    throw std::runtime_error("known folder not found");
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

WriteResult WriteFlushed(const std::filesystem::path& file, const std::string& bytes, std::string* error) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "Failed to open settings file for write";
    return WriteResult::kNotCreated;
  }
  DWORD written = 0;
  bool ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(handle);
  ok = CloseHandle(handle) && ok;
  if (ok) return WriteResult::kWritten;
  *error = "Failed to write settings file";
  return WriteResult::kNotWritten;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  *error = "Failed to replace settings file: error " + std::to_string(GetLastError());
  return false;
}

}  // namespace quorvel::settings_files
