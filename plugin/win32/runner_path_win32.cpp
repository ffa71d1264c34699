/*
 * Gives the path of the running program's executable, or no value when the system call fails.
 */
#include <windows.h>

#include "plugin/find_executable.h"

namespace quorvel {

std::optional<std::string> RunnerExecutablePath() {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (length == 0) return std::nullopt;
  return std::string(buffer, length);
}

}  // namespace quorvel
