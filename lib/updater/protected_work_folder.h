// The folder where the update's files and the start-at-log-on task document are made before an
// elevated program (the update script, the installer, the task scheduler) takes them:
// "<machine data>/Quorvel", which only Administrators and SYSTEM may change. The client runs
// elevated, so it can write there; another program of the same user cannot.
#pragma once

#include <filesystem>


namespace app {

// Makes the folder in `machineDataDir` (Paths::machineDataDir) when needed and gives it.
// Blocking; throws UpdateFileError when there is none.
std::filesystem::path protectedWorkFolder(const std::filesystem::path& machineDataDir);

// The folder's path, without making or checking it.
std::filesystem::path protectedWorkFolderPath(const std::filesystem::path& machineDataDir);

}  // namespace app
