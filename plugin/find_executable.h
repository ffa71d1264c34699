// Locating a child program: beside the runner's executable, then in its "runtime" subfolder.
// The current folder is never searched (the runner runs elevated).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "plugin/step_log.h"

namespace quorvel {

// Full path of the running executable (narrow, ANSI code page on Windows); none on failure.
std::optional<std::string> RunnerExecutablePath();

// The folder part of a path, and a folder joined with a name, with the platform's separator.
std::string ParentFolder(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

// No child program of that name beside the runner.
class ExecutableNotFound : public std::runtime_error {
 public:
  explicit ExecutableNotFound(const std::string& name) : std::runtime_error("Executable not found: " + name) {}
};

// Searches the folder of executable_path; raises ExecutableNotFound ("Executable not found: <name>").
std::string FindExecutableBeside(const std::optional<std::string>& executable_path,
                                 const std::string& name, const StepLog& log);

std::string FindExecutable(const std::string& name);

}  // namespace quorvel
