#include "plugin/hidden_process.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/win32/owned_handle.h"
#include "base/win32/wide_text.h"

namespace quorvel {
namespace {

constexpr DWORD kTerminationWaitMs = 5000;

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"";
  return std::wstring(folder, length);
}

// A job of its own, so a terminated command takes route.exe (its child) with it.
HANDLE MakeKillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  return job;
}

}  // namespace

CommandOutcome RunHiddenProcess(const std::string& command_line, uint32_t timeout_ms) {
  CommandOutcome outcome;
  const std::wstring folder = SystemFolder();
  if (folder.empty()) {
    outcome.start_error = GetLastError();
    return outcome;
  }
  const std::wstring program = folder + L"\\cmd.exe";
  std::wstring line = Utf8ToWide(command_line);
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, folder.c_str(), &startup, &info)) {
    outcome.start_error = GetLastError();
    return outcome;
  }
  outcome.started = true;
  OwnedHandle process(info.hProcess);
  OwnedHandle thread(info.hThread);
  OwnedHandle job(MakeKillOnCloseJob());
  const bool in_job = job.get() != nullptr && AssignProcessToJobObject(job.get(), process.get());
  ResumeThread(thread.get());

  if (WaitForSingleObject(process.get(), timeout_ms) == WAIT_TIMEOUT) {
    outcome.timed_out = true;
    outcome.exit_code = kStillActive;
    if (in_job) TerminateJobObject(job.get(), kStillActive);
    TerminateProcess(process.get(), kStillActive);
    WaitForSingleObject(process.get(), kTerminationWaitMs);
    return outcome;
  }
  DWORD code = kStillActive;
  GetExitCodeProcess(process.get(), &code);
  outcome.exit_code = code;
  return outcome;
}

}  // namespace quorvel
