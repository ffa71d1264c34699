/*
 * Works out the updater's folder below the machine data folder and has the platform create and
 * protect it.
 */
#include "lib/updater/protected_work_folder.h"

#include <system_error>

#include "lib/updater/update_errors.h"
#include "platform/protected_folder.h"

namespace app {

std::filesystem::path protectedWorkFolderPath(const std::filesystem::path& base) {
  // A relative base would make the result depend on the current directory.
  if (base.empty() || base.is_relative()) throw UpdateFileError("no folder for the machine's application data");
  return base / "Quorvel";
}

std::filesystem::path protectedWorkFolder(const std::filesystem::path& machineDataDir) {
  const std::filesystem::path folder = protectedWorkFolderPath(machineDataDir);
  try {
    std::error_code ignored;
    // Creates the parent only; the folder itself is left to ensureProtectedFolder().
    std::filesystem::create_directories(folder.parent_path(), ignored);
    platform::ensureProtectedFolder(folder);
  } catch (const std::exception& e) {
    // Callers get a single error type, with the cause in its text.
    throw UpdateFileError(std::string("no protected folder for the update: ") + e.what());
  }
  return folder;
}

}  // namespace app
