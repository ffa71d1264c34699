// The blocking core of the process runner: start a program by its full path with an argument
// vector (no shell), hidden, capture its output, wait with a time-out and end it when the
// time-out passes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace platform {

struct ProcessRequest {
  std::filesystem::path program;       // full path; no search on PATH
  std::vector<std::string> arguments;  // UTF-8, passed one by one (quoted for Windows as needed)
  std::optional<std::filesystem::path> workingDirectory;
  std::optional<std::chrono::milliseconds> timeout;  // none: wait until it ends
};

struct ProcessResult {
  int exitCode = 0;
  std::string standardOutput;  // bytes as the program wrote them
  std::string standardError;
};

// The program could not be started (missing, not a full path, not executable).
class ProcessStartException : public PlatformException {
 public:
  using PlatformException::PlatformException;
};

// The program ran past its time-out and was ended (with the programs it started).
class ProcessTimeoutException : public PlatformException {
 public:
  ProcessTimeoutException(std::string out, std::string err)
      : PlatformException("process timed out and was terminated"), standardOutput(std::move(out)), standardError(std::move(err)) {}
  std::string standardOutput, standardError;
};

// Runs the program to its end. Blocking.
ProcessResult runProcess(const ProcessRequest& request);
// Starts the program and returns its process id without waiting; it is not ended with this
// process. Blocking only for the start.
int64_t startDetachedProcess(const ProcessRequest& request);
int64_t currentProcessId();

// One argument quoted for a Windows command line, so that the C runtime's (and
// CommandLineToArgvW's) parsing gives it back unchanged.
std::string quoteWindowsArgument(const std::string& argument);
// The program and the arguments as one Windows command line.
std::string buildWindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
