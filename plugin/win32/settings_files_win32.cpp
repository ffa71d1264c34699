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

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  *error = "Failed to replace settings file: error " + std::to_string(GetLastError());
  return false;
}

}  // namespace quorvel::settings_files
