/*
 * Writes config text to a file, starts xray.exe on it and copies what the program prints into the
 * log, or runs it once just to judge a config. The path returned by WriteXrayConfig is what
 * LaunchXrayCore expects; the read end and process handle that it returns fit MonitorXrayOutput.
 * RunXrayConfigTest is a closed path of its own: it writes, launches, waits and removes its file
 * without any pipe.
 */
#include "plugin/win32/xray_core.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/win32/owned_handle.h"
#include "native/constants.h"
#include "plugin/find_executable.h"
#include "plugin/plugin_log.h"
#include "plugin/win32/child_launch.h"

namespace quorvel {
namespace {

constexpr size_t kXrayOutputPieceBytes = 4095;

}  // namespace

std::string WriteCoreFile(const std::string& name, const std::string& text) {
  const StepLog& log = PluginLog();
  // The first attempt never raises a std::exception to the caller: a missing runner path, a
  // refused write or an exception is logged as a warning and falls through to the temporary
  // folder.
  try {
    if (const auto runner = RunnerExecutablePath()) {
      const std::string path = JoinPath(ParentFolder(*runner), name);
      if (WriteChildConfigFile(path, text, true)) {
        log.Info("Wrote xray config next to exe: " + path);
        return path;
      }
      log.Warn("Cannot open config file next to exe for writing: " + path);
    } else {
      log.Warn("GetModuleFileNameA failed, will fallback to temp directory for config");
    }
  } catch (const std::exception& error) {
    log.Warn(std::string("Exception while trying to write config next to exe: ") + error.what());
  }
  try {
    const std::string path = JoinPath(TemporaryFolder(), name);
    if (!WriteChildConfigFile(path, text, true)) {
      log.Error("Failed to create config file in temp directory: " + path);
      throw std::runtime_error("Failed to create config file");
    }
    log.Info("Wrote temporary xray config to " + path);
    return path;
  } catch (const std::exception& error) {
    log.Error(std::string("Failed to write config in both exe dir and temp dir: ") + error.what());
    // This handler also catches the runtime_error thrown a few lines above, so a refused write
    // logs two errors; the caller receives the original exception, not a new one.
    throw;
  }
}

std::string WriteXrayConfig(const std::string& text) { return WriteCoreFile(kXrayConfigFileName, text); }

XrayCoreLaunch LaunchXrayCore(const std::string& config_path) {
  const StepLog& log = PluginLog();
  log.Info("StartXrayProcess invoked, config: " + config_path);
  // Looked up before the pipe is made, so a failed lookup raises with nothing opened yet.
  const std::string exe = FindExecutable(kXrayExecutable);
  log.Info("Xray executable: " + exe);

  auto output = OpenOutputPipe();
  if (!output) {
    log.Error("Failed to create pipe for xray stdout/stderr");
    throw std::runtime_error("Failed to create pipe");
  }
  // Only a warning: the launch continues with the pipe as it is.
  if (!output->read_private) {
    log.Warn("SetHandleInformation failed for stdout_read_");
  }
  ChildLaunch launch;
  // The quotes keep a path with spaces as one argument.
  launch.command_line = Quoted(exe) + " run -config " + Quoted(config_path);
  launch.flags = CREATE_NO_WINDOW;
  // Stdout and stderr share one write end, so the monitor sees both streams through a single read
  // handle; stdin gets none.
  launch.standard_handles = StandardHandles{nullptr, output->write.get(), output->write.get()};
  launch.job_warning = "Failed to assign Xray process to job. Error=";
  DWORD error = 0;
  auto child = LaunchChild(launch, &error);
  if (!child) {
    log.Error("Failed to start Xray process. CreateProcessA error: " + std::to_string(error));
    throw std::runtime_error("Failed to start Xray process");
  }
  return XrayCoreLaunch{std::move(*child), std::move(*output)};
}

// Drains the pipe until it is told to stop, or the pipe closes, or the read is cancelled; other
// read errors are logged and tried again while running is set.
void MonitorXrayOutput(HANDLE stdout_read, const std::atomic<bool>& running, HANDLE process,
                       const StepLog& log) {
  log.Debug("MonitorXrayProcess thread started");
  while (running.load()) {
    if (!stdout_read) {
      log.Debug("MonitorXrayProcess: stdout_read_ is null, exiting loop");
      break;
    }
    const DrainResult drained = DrainPipe(
        stdout_read,
        [&](std::string_view bytes) {
          // Logged as text: up to a NUL byte.
          log.Debug("Xray stdout: " + std::string(bytes.substr(0, bytes.find('\0'))));
          // Checked after each piece, so clearing running ends the drain even while the core keeps
          // printing.
          return running.load();
        },
        kXrayOutputPieceBytes);
    if (drained.end == DrainEnd::kStopped) break;
    if (drained.end == DrainEnd::kClosed) {
      log.Debug("MonitorXrayProcess: pipe closed (ERROR_BROKEN_PIPE)");
      break;
    }
    if (drained.end == DrainEnd::kCancelled) {
      log.Debug("MonitorXrayProcess: ReadFile cancelled (ERROR_OPERATION_ABORTED)");
      break;
    }
    log.Warn("MonitorXrayProcess: ReadFile failed, GetLastError=" + std::to_string(drained.error));
    // Keeps a lasting read error from spinning the loop: at 50 ms a round it logs at most about 20
    // warnings a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A process that still runs reports STILL_ACTIVE, so stopping the monitor before the core ends
  // logs no exit code.
  DWORD code = STILL_ACTIVE;
  if (process && GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) {
    log.Warn("MonitorXrayProcess: Xray exited with code " + std::to_string(code));
  }
  log.Debug("MonitorXrayProcess thread exiting");
}

bool RunXrayConfigTest(const std::string& text, uint32_t timeout_ms) {
  const StepLog& log = PluginLog();
  std::string path;
  try {
    path = WriteCoreFile(kXrayTestConfigFileName, text);
  } catch (const std::exception& error) {
    log.Error(std::string("TestConfig: Failed to create config file: ") + error.what());
    return false;
  }
  log.Debug("TestConfig: wrote test config to " + path);
  const auto remove_file = [&] { std::filesystem::remove(std::filesystem::path(path)); };

  std::string exe;
  try {
    exe = FindExecutable(kXrayExecutable);
  } catch (const std::exception& error) {
    log.Error(std::string("TestConfig: FindExecutable failed: ") + error.what());
    remove_file();
    return false;
  }
  ChildLaunch launch;
  launch.command_line = Quoted(exe) + " test -config " + Quoted(path);
  launch.flags = CREATE_NO_WINDOW;
  // No standard handles at all: the test's output goes nowhere.
  launch.standard_handles = StandardHandles{};
  launch.job_warning = "TestConfig: failed to assign the xray test to job. Error=";
  DWORD error = 0;
  auto child = LaunchChild(launch, &error);
  if (!child) {
    log.Error("TestConfig: CreateProcessA failed, error=" + std::to_string(error));
    remove_file();
    return false;
  }
  OwnedHandle process = std::move(child->process);
  OwnedHandle thread = std::move(child->thread);
  bool timed_out = false;
  if (WaitForSingleObject(process.get(), timeout_ms) == WAIT_TIMEOUT) {
    log.Warn("TestConfig: xray test timed out");
    timed_out = true;
  }
  // Starts as a failure and is set back to 1 when the query fails, so an unknown exit code counts
  // as a rejected config.
  DWORD code = 1;
  if (!GetExitCodeProcess(process.get(), &code)) {
    log.Warn("TestConfig: GetExitCodeProcess failed");
    code = 1;
  }
  if (timed_out) {
    // The test may not outlive its answer: end it before its file goes.
    TerminateProcess(process.get(), 1);
    // TerminateProcess only starts the termination, so wait up to 5000 ms for the process to be
    // gone before its file is removed.
    WaitForSingleObject(process.get(), kXrayTerminateWaitMs);
  }
  process.reset();
  thread.reset();
  remove_file();
  log.Info("TestConfig exit code: " + std::to_string(code));
  // After a timeout the code was read before the termination and is usually STILL_ACTIVE (259). A
  // test that ended with 0 just after the wait gave up still counts as failed through timed_out.
  return !timed_out && code == 0;
}

}  // namespace quorvel
