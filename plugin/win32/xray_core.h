// Building blocks of the Xray core child program: its configuration file, the drain of its
// output pipe, and the one-off configuration test.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "base/win32/pipe_drain.h"
#include "base/win32/spawn.h"
#include "plugin/step_log.h"

namespace quorvel {

inline constexpr uint32_t kXrayTestTimeoutMs = 10000;
inline constexpr uint32_t kXrayTerminateWaitMs = 5000;

// Writes the core's file `name` beside the executable (a folder only administrators may
// change), else in the temporary folder, readable by SYSTEM and Administrators only. Returns the
// path; raises "Failed to create config file".
std::string WriteCoreFile(const std::string& name, const std::string& text);
// WriteCoreFile for "xray_config.json".
std::string WriteXrayConfig(const std::string& text);

// The started core: process record and both ends of its output pipe (the write end stays open
// in the runner until the teardown).
struct XrayCoreLaunch {
  SpawnedProcess process;
  OutputPipe output;
};

// Finds "xray.exe", makes the pipe and starts '"<exe>" run -config "<path>"' inside the child
// job. Raises the lookup's error, "Failed to create pipe" or "Failed to start Xray process".
XrayCoreLaunch LaunchXrayCore(const std::string& config_path);

// Reads the core's output in chunks of at most 4095 bytes and logs each one while running is
// set; ends on a broken pipe or a cancelled read. process is only queried for its exit code.
void MonitorXrayOutput(HANDLE stdout_read, const std::atomic<bool>& running, HANDLE process,
                       const StepLog& log);

// Runs "xray.exe test -config" on text (already overridden), written as "xray_test_config.json"
// where WriteCoreFile puts it; true when it exits with 0 within timeout_ms. A test that outlives
// it is terminated. The test file is removed afterwards (a failed removal raises the file-system
// error).
bool RunXrayConfigTest(const std::string& text, uint32_t timeout_ms = kXrayTestTimeoutMs);

}  // namespace quorvel
