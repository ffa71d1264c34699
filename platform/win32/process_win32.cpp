/*
 * Starts programs without a window, either waiting for them and collecting their output, or
 * leaving them to run on. Both ways go through create, which returns a suspended process; the
 * caller finishes its preparations and then resumes it. runProcess uses that pause to put the
 * process in a job, then reads both output pipes on two threads while it waits for the exit or the
 * time-out. Failures to start become ProcessStartException, and a time-out becomes
 * ProcessTimeoutException with the output read so far.
 */
#include <windows.h>

#include <thread>

#include "base/win32/owned_handle.h"
#include "base/win32/pipe_drain.h"
#include "base/win32/spawn.h"
#include "platform/process.h"

namespace platform {
namespace {

using quorvel::OutputPipe;
using quorvel::OwnedHandle;
using quorvel::SpawnedProcess;

// The error code is passed in, so callers must fetch it before another call can overwrite it. The
// message names just the file, not its folder.
[[noreturn]] void startFailed(const ProcessRequest& request, const char* call, DWORD error) {
  throw ProcessStartException("cannot start " + request.program.filename().string() + ": " + call + " failed (error " +
                              std::to_string(error) + ")");
}

// In C++20 u8string() gives char8_t text, which does not convert to std::string, so the bytes are
// copied across unchanged.
std::string utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

OutputPipe outputPipe(const ProcessRequest& request) {
  auto pipe = quorvel::OpenOutputPipe();
  if (!pipe) startFailed(request, "CreatePipe", GetLastError());
  return std::move(*pipe);
}

// Runs on a reader thread, which alone may touch `into` until it is joined.
void drain(HANDLE pipe, std::string& into) {
  quorvel::DrainPipe(pipe, [&into](std::string_view bytes) {
    into.append(bytes);
    return true;
  });
}

// Creates the process hidden and suspended; with handles, it inherits only those.
SpawnedProcess create(const ProcessRequest& request, std::optional<quorvel::StandardHandles> handles, DWORD extraFlags) {
  // A relative name is refused before anything is created, so no folder search can decide which
  // program runs.
  if (!request.program.is_absolute()) throw ProcessStartException("program must be given by full path");
  quorvel::SpawnOptions options;
  options.program = utf8(request.program);
  options.command_line = buildWindowsCommandLine(options.program, request.arguments);
  if (request.workingDirectory) options.folder = utf8(*request.workingDirectory);
  options.flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | extraFlags;
  options.hide_window = true;
  options.suspended = true;
  options.standard_handles = handles;
  quorvel::SpawnError error;
  auto child = quorvel::Spawn(options, &error);
  // Just a refused breakaway is tried again. runProcess passes no extra flags, so for it an
  // access-denied error goes straight to startFailed.
  if (!child && (extraFlags & CREATE_BREAKAWAY_FROM_JOB) && error.code == ERROR_ACCESS_DENIED) {
    // Our job does not allow leaving it; start inside it then.
    options.flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
    child = quorvel::Spawn(options, &error);
  }
  if (!child) startFailed(request, error.call, error.code);
  return std::move(*child);
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
  OutputPipe out = outputPipe(request), err = outputPipe(request);
  // TRUE makes the NUL handle inheritable, as the child needs it for its standard input. A program
  // that reads its input meets the end of it at once instead of waiting.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  OwnedHandle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  SpawnedProcess child = create(request, quorvel::StandardHandles{nul.get(), out.write.get(), err.write.get()}, 0);
  // A job of its own, so that a time-out ends the program together with what it started.
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  // Done while the child is still suspended: processes it starts later then belong to the job too.
  // If this fails the run goes on, and a time-out ends just the child itself.
  bool inJob = job.get() != nullptr && AssignProcessToJobObject(job.get(), child.process.get());
  child.Resume();
  // The parent's copies of the write ends must go, because a pipe reports its end only after the
  // last write handle is closed. With one left open here, the readers below would never finish.
  out.write.reset();
  err.write.reset();
  nul.reset();

  ProcessResult result;
  // Each pipe has its own reader, running during the wait. A child that fills one pipe blocks
  // until it is emptied, so reading one after the other, or after the exit, could stall both
  // sides.
  std::thread outReader([&] { drain(out.read.get(), result.standardOutput); });
  std::thread errReader([&] { drain(err.read.get(), result.standardError); });
  // No timeout means waiting without limit. A negative one counts as 0, which just tests whether
  // the process has ended already.
  DWORD wait = request.timeout ? static_cast<DWORD>(std::max<int64_t>(0, request.timeout->count())) : INFINITE;
  bool timedOut = WaitForSingleObject(child.process.get(), wait) == WAIT_TIMEOUT;
  if (timedOut) {
    if (!inJob || !TerminateJobObject(job.get(), 1)) TerminateProcess(child.process.get(), 1);
    // Termination is only requested by the calls above, so the process gets up to five seconds to
    // be gone.
    WaitForSingleObject(child.process.get(), 5000);
  }
  // Both joins come before the result strings are used, since the readers write to them without a
  // lock.
  outReader.join();
  errReader.join();
  if (timedOut) throw ProcessTimeoutException(result.standardOutput, result.standardError);
  DWORD code = 0;
  GetExitCodeProcess(child.process.get(), &code);
  // Codes above the int range turn negative: 0xC0000005 is reported as -1073741819.
  result.exitCode = static_cast<int>(code);
  return result;
}

// Neither waits for the process nor gives it a job or pipes, so its output is not collected. The
// returned id is all the caller gets to find it by.
int64_t startDetachedProcess(const ProcessRequest& request) {
  SpawnedProcess child = create(request, std::nullopt, CREATE_BREAKAWAY_FROM_JOB | CREATE_NEW_PROCESS_GROUP);
  child.Resume();
  return child.id;
}

int64_t currentProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

}  // namespace platform
