#include <cstdlib>
#include <stdexcept>

#include "plugin/settings_files.h"

namespace quorvel::settings_files {

// The host stands in for the known folder with LOCALAPPDATA, else the XDG data folder.
std::filesystem::path LocalAppDataFolder() {
  if (const char* folder = std::getenv("LOCALAPPDATA"); folder != nullptr && *folder != '\0') return folder;
  if (const char* folder = std::getenv("XDG_DATA_HOME"); folder != nullptr && *folder != '\0') return folder;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  throw std::runtime_error("no local application data folder");
}

}  // namespace quorvel::settings_files
