// How a downloaded update is started: the update script through PowerShell, or the full
// installer silently into the application folder. System programs are named by full path.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct UpdateLaunch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// A file whose name ends in ".ps1" (any letter case): the update script.
bool isUpdateScript(const std::filesystem::path& file);

// PowerShell of the system folder.
std::filesystem::path powerShellPath(const std::filesystem::path& systemDir);

// The update script runs through PowerShell; any other file is the full installer, which installs
// silently into `appFolder`.
UpdateLaunch updateLaunchFor(const std::filesystem::path& file, const std::filesystem::path& appFolder,
                             const std::filesystem::path& systemDir);

}  // namespace app
