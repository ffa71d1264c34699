/*
 * Runs a command line without a window and waits for it up to a time limit. The child is created
 * suspended, put into a job and only then resumed; on a timeout the job and the process are
 * terminated, otherwise the exit code is read. A failure to start is reported through start_error,
 * with started left unset.
 */
#include "plugin/hidden_process.h"

#include <windows.h>

#include <string>

#include "base/win32/owned_handle.h"
#include "base/win32/spawn.h"
#include "base/win32/wide_text.h"

namespace quorvel {
namespace {

constexpr DWORD kTerminationWaitMs = 5000;

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
  // more means that no path was written.
  if (length == 0 || length >= MAX_PATH) return L"";
  return std::wstring(folder, length);
}

}  // namespace

CommandOutcome RunHiddenProcess(const std::string& command_line, uint32_t timeout_ms) {
  CommandOutcome outcome;
  const std::wstring folder = SystemFolder();
  if (folder.empty()) {
    outcome.start_error = GetLastError();
    return outcome;
  }
  SpawnOptions options;
  options.program = Utf8FromWide(folder + L"\\cmd.exe");
  options.command_line = command_line;
  options.folder = Utf8FromWide(folder);
  options.flags = CREATE_NO_WINDOW;
  options.hide_window = true;
  // Anything the command started before the job assignment would stay outside the job.
  options.suspended = true;
  SpawnError error;
  const auto child = Spawn(options, &error);
  if (!child) {
    outcome.start_error = error.code;
    return outcome;
  }
  outcome.started = true;
  // A job of its own, so a terminated command takes route.exe (its child) with it.
  OwnedHandle job = CreateKillOnCloseJob();
  const bool in_job = job.valid() && AssignProcessToJobObject(job.get(), child->process.get());
  child->Resume();

  const HANDLE process = child->process.get();
  if (WaitForSingleObject(process, timeout_ms) == WAIT_TIMEOUT) {
    outcome.timed_out = true;
    outcome.exit_code = kStillActive;
    if (in_job) TerminateJobObject(job.get(), kStillActive);
    // Still needed when the job could not be created or assigned.
    TerminateProcess(process, kStillActive);
    // Termination is only requested above; this gives it a bounded time to finish.
    WaitForSingleObject(process, kTerminationWaitMs);
    return outcome;
  }
  DWORD code = kStillActive;
  GetExitCodeProcess(process, &code);
  outcome.exit_code = code;
  return outcome;
}

}  // namespace quorvel
