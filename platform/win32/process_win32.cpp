#include <windows.h>

#include <thread>

#include "base/win32/inherited_handles.h"
#include "base/win32/owned_handle.h"
#include "base/win32/wide_text.h"
#include "platform/process.h"

namespace platform {
namespace {

using quorvel::OwnedHandle;
using quorvel::WideFromUtf8;

[[noreturn]] void startFailed(const ProcessRequest& request, const char* call) {
  throw ProcessStartException("cannot start " + request.program.filename().string() + ": " + call + " failed (error " +
                              std::to_string(GetLastError()) + ")");
}

// A pipe whose write end the child inherits; the read end stays with us.
struct OutputPipe {
  OwnedHandle read, write;
  explicit OutputPipe(const ProcessRequest& request) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(read.put(), write.put(), &sa, 0)) startFailed(request, "CreatePipe");
    SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0);
  }
};

void drain(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
}

struct Started {
  OwnedHandle process, thread;
  DWORD pid = 0;
};

// Creates the process hidden and suspended; only the given handles are inherited.
void create(Started& started, const ProcessRequest& request, HANDLE in, HANDLE out, HANDLE err, DWORD extraFlags) {
  if (!request.program.is_absolute()) throw ProcessStartException("program must be given by full path");
  std::wstring program = request.program.wstring();
  auto programUtf8 = request.program.u8string();
  std::wstring commandLine =
      WideFromUtf8(buildWindowsCommandLine(std::string(reinterpret_cast<const char*>(programUtf8.data()), programUtf8.size()), request.arguments));
  std::wstring directory = request.workingDirectory ? request.workingDirectory->wstring() : std::wstring();

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  info.StartupInfo.wShowWindow = SW_HIDE;
  quorvel::InheritedHandles inherited({in, out, err});
  bool inherit = in || out || err;
  if (inherit) {
    info.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = in;
    info.StartupInfo.hStdOutput = out;
    info.StartupInfo.hStdError = err;
    if (!inherited.Build()) startFailed(request, "UpdateProcThreadAttribute");
    info.lpAttributeList = inherited.list();
  }
  PROCESS_INFORMATION pi{};
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | extraFlags |
                (inherit ? EXTENDED_STARTUPINFO_PRESENT : 0);
  BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, nullptr,
                           directory.empty() ? nullptr : directory.c_str(), &info.StartupInfo, &pi);
  if (!ok && (extraFlags & CREATE_BREAKAWAY_FROM_JOB) && GetLastError() == ERROR_ACCESS_DENIED) {
    // Our job does not allow leaving it; start inside it then.
    flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
    ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &info.StartupInfo, &pi);
  }
  if (!ok) startFailed(request, "CreateProcessW");
  started.process.reset(pi.hProcess);
  started.thread.reset(pi.hThread);
  started.pid = pi.dwProcessId;
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
  OutputPipe out(request), err(request);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  OwnedHandle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  Started child;
  create(child, request, nul.get(), out.write.get(), err.write.get(), 0);
  // A job of its own, so that a time-out ends the program together with what it started.
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  bool inJob = job.get() != nullptr && AssignProcessToJobObject(job.get(), child.process.get());
  ResumeThread(child.thread.get());
  out.write.reset();
  err.write.reset();
  nul.reset();

  ProcessResult result;
  std::thread outReader([&] { drain(out.read.get(), result.standardOutput); });
  std::thread errReader([&] { drain(err.read.get(), result.standardError); });
  DWORD wait = request.timeout ? static_cast<DWORD>(std::max<int64_t>(0, request.timeout->count())) : INFINITE;
  bool timedOut = WaitForSingleObject(child.process.get(), wait) == WAIT_TIMEOUT;
  if (timedOut) {
    if (!inJob || !TerminateJobObject(job.get(), 1)) TerminateProcess(child.process.get(), 1);
    WaitForSingleObject(child.process.get(), 5000);
  }
  outReader.join();
  errReader.join();
  if (timedOut) throw ProcessTimeoutException(result.standardOutput, result.standardError);
  DWORD code = 0;
  GetExitCodeProcess(child.process.get(), &code);
  result.exitCode = static_cast<int>(code);
  return result;
}

int64_t startDetachedProcess(const ProcessRequest& request) {
  Started child;
  create(child, request, nullptr, nullptr, nullptr, CREATE_BREAKAWAY_FROM_JOB | CREATE_NEW_PROCESS_GROUP);
  ResumeThread(child.thread.get());
  return child.pid;
}

int64_t currentProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

}  // namespace platform
