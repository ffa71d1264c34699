// Running a system command without a window (route.exe through the system folder's cmd.exe).
#pragma once

#include <cstdint>
#include <string>

#include "plugin/network_routes.h"

namespace quorvel {

// Starts command_line with the system folder's cmd.exe (by full path, the system folder as its
// current folder), hidden, and waits up to timeout_ms. A command still running then is ended
// with everything it started.
CommandOutcome RunHiddenProcess(const std::string& command_line, uint32_t timeout_ms);

// Full image path of a running process in UTF-8; "" when it cannot be read or converted.
std::string ProcessImagePathUtf8(uint32_t pid);

}  // namespace quorvel
