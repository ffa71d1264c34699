/*
 * Turns a downloaded file into a program and its argument list, choosing by the file's extension
 * between a PowerShell script and an installer; it starts nothing itself.
 */
#include "lib/updater/update_launch.h"

#include "base/ascii.h"
#include "lib/updater/update_manifest.h"

namespace app {

bool isUpdateScript(const std::filesystem::path& file) {
  const std::string name = quorvel::ToLowerAscii(utf8FromPath(file));
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".ps1") == 0;
}

std::filesystem::path powerShellPath(const std::filesystem::path& systemDir) {
  return systemDir / "WindowsPowerShell" / "v1.0" / "powershell.exe";
}

UpdateLaunch updateLaunchFor(const std::filesystem::path& file, const std::filesystem::path& appFolder,
                             const std::filesystem::path& systemDir) {
  UpdateLaunch launch;
  if (isUpdateScript(file)) {
    launch.program = powerShellPath(systemDir);
    // PowerShell hands whatever follows -File to the script, so the path has to stay last.
    launch.arguments = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-File", utf8FromPath(file)};
  } else {
    launch.program = file;
    launch.arguments = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/DIR=" + utf8FromPath(appFolder)};
  }
  return launch;
}

}  // namespace app
