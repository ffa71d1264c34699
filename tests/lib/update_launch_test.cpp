/*
 * Checks which program and arguments start an update file, chosen by its extension. A script is
 * handed to the PowerShell inside the given system folder, and an installer is itself the program.
 * Only the returned values are compared; nothing is started.
 */
#include "lib/updater/update_launch.h"

#include <gtest/gtest.h>

namespace app {
namespace {

const std::filesystem::path kSystem = std::filesystem::path("C:") / "Windows" / "System32";
const std::filesystem::path kApp = std::filesystem::path("C:") / "Program Files" / "Quorvel";

TEST(UpdateLaunch, ScriptRunsThroughSystemPowerShellWithoutCommandInterpreter) {
  for (const char* name : {"Quorvel-update-1.2.ps1", "Quorvel-update-1.2.PS1"}) {
    // The & in the folder name would split a command for cmd.exe, so it must arrive unchanged
    // inside one argument.
    const auto file = std::filesystem::path("T&x") / name;
    const auto launch = updateLaunchFor(file, kApp, kSystem);
    EXPECT_EQ(launch.program, kSystem / "WindowsPowerShell" / "v1.0" / "powershell.exe");
    const std::vector<std::string> expected = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                               "Hidden", "-File", file.string()};
    EXPECT_EQ(launch.arguments, expected);
  }
}

TEST(UpdateLaunch, InstallerRunsSilentlyIntoTheApplicationFolder) {
  const auto file = std::filesystem::path("T") / "Quorvel-update-1.2.exe";
  const auto launch = updateLaunchFor(file, kApp, kSystem);
  EXPECT_EQ(launch.program, file);
  // The folder contains a space but gets no quotes, since the whole /DIR= value is one list
  // element.
  const std::vector<std::string> expected = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                             "/DIR=" + kApp.string()};
  EXPECT_EQ(launch.arguments, expected);
}

}  // namespace
}  // namespace app
