/*
 * Finds the local application data folder of the current user and throws when the system names
 * none.
 */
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
  // The path has its own copy by now; the shell's string belongs to the caller.
  CoTaskMemFree(folder);
  return path;
}

}  // namespace quorvel::settings_files
