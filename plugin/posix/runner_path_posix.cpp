/*
 * Reads the /proc link to the running executable, using the error_code overload so failure gives
 * nullopt.
 */
#include <filesystem>
#include <system_error>

#include "plugin/find_executable.h"

namespace quorvel {

std::optional<std::string> RunnerExecutablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path.string();
}

}  // namespace quorvel
