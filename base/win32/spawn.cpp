/*
 * Starts a child process from UTF-8 options and hands its process and thread handles to an owner.
 * Standard handles go both into the startup information and into an attribute list that limits
 * inheritance to them. A caller that wants the child in a job starts it suspended, assigns it,
 * then calls Resume.
 */
#include "base/win32/spawn.h"

#include "base/win32/inherited_handles.h"
#include "base/win32/wide_text.h"

namespace quorvel {

// ResumeThread gives the earlier suspend count, or -1 as a DWORD on failure.
bool SpawnedProcess::Resume() const { return ResumeThread(thread.get()) != static_cast<DWORD>(-1); }

std::optional<SpawnedProcess> Spawn(const SpawnOptions& options, SpawnError* error) {
  const auto failed = [error](const char* call) -> std::optional<SpawnedProcess> {
    // Reads the last error, so it must run straight after the call that failed.
    if (error) *error = {call, GetLastError()};
    return std::nullopt;
  };
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  if (options.hide_window) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }
  const StandardHandles standard = options.standard_handles.value_or(StandardHandles{});
  if (options.standard_handles) {
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard.input;
    startup.StartupInfo.hStdOutput = standard.output;
    startup.StartupInfo.hStdError = standard.error;
  }
  // Lives until the function returns, since CreateProcessW reads the list it owns. The handles
  // must themselves be inheritable.
  InheritedHandles inherited({standard.input, standard.output, standard.error});
  DWORD flags = options.flags | (options.suspended ? CREATE_SUSPENDED : 0);
  // With no handles to pass, inheritance is switched off altogether.
  const bool inherit = !inherited.empty();
  if (inherit) {
    if (!inherited.Build()) return failed("UpdateProcThreadAttribute");
    startup.lpAttributeList = inherited.list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  const std::wstring program = WideFromUtf8(options.program);
  // Not const, since CreateProcessW may write into the command line's buffer.
  std::wstring command_line = WideFromUtf8(options.command_line);
  const std::wstring folder = WideFromUtf8(options.folder);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), command_line.data(), nullptr, nullptr,
                      inherit ? TRUE : FALSE, flags, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &startup.StartupInfo, &info)) {
    return failed("CreateProcessW");
  }
  SpawnedProcess child;
  child.process.reset(info.hProcess);
  child.thread.reset(info.hThread);
  child.id = info.dwProcessId;
  return child;
}

OwnedHandle CreateKillOnCloseJob() {
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // Without the limit, closing the job would leave its processes running, so an empty handle is
  // returned instead. On success the caller must hold the handle for as long as the children
  // should live.
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.reset();
  return job;
}

}  // namespace quorvel
