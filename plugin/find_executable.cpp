/*
 * Finds a child program by building full paths from the runner's own location and testing whether
 * they exist. The folder of the executable is tried before its runtime subfolder, so a copy in
 * both places resolves to the first. Failure is an exception, never an empty path.
 */
#include "plugin/find_executable.h"

#include <filesystem>

#include "native/constants.h"
#include "plugin/plugin_log.h"

namespace quorvel {

namespace {
#ifdef _WIN32
constexpr char kSeparators[] = "\\/";
constexpr char kSeparator = '\\';
#else
constexpr char kSeparators[] = "/";
constexpr char kSeparator = '/';
#endif
}  // namespace

// Cuts at the last separator and drops it: "/opt/app/run" gives "/opt/app". On Windows both slash
// kinds count.
std::string ParentFolder(const std::string& path) {
  const size_t end = path.find_last_of(kSeparators);
  return end == std::string::npos ? std::string() : path.substr(0, end);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  // A folder that already ends in a separator gets no second one.
  if (std::string_view(kSeparators).find(last) != std::string_view::npos) return folder + name;
  return folder + kSeparator + name;
}

std::string FindExecutableBeside(const std::optional<std::string>& executable_path,
                                 const std::string& name, const StepLog& log) {
  log.Debug("FindExecutable search: " + name);
  if (!executable_path) {
    // An unknown runner path is not a separate error for callers: it ends in the same
    // ExecutableNotFound as a failed search.
    log.Warn("GetModuleFileNameA failed while searching for executable: " + name);
  } else {
    const std::string folder = ParentFolder(*executable_path);
    const std::string beside = JoinPath(folder, name);
    if (std::filesystem::exists(std::filesystem::path(beside))) {
      log.Info("Found executable in app dir: " + beside);
      return beside;
    }
    const std::string runtime = JoinPath(JoinPath(folder, kRuntimeFolder), name);
    if (std::filesystem::exists(std::filesystem::path(runtime))) {
      log.Info("Found executable in runtime dir: " + runtime);
      return runtime;
    }
  }
  log.Error("Executable not found: " + name);
  throw ExecutableNotFound(name);
}

std::string FindExecutable(const std::string& name) {
  return FindExecutableBeside(RunnerExecutablePath(), name, PluginLog());
}

}  // namespace quorvel
