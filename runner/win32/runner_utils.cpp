/*
 * Reads the command line, opens a console and ends leftover helper processes by executable name.
 * InstallExitCleanup hooks the same kill routine into normal exit and into unhandled exceptions,
 * so both ways out end in KillProcessesByName. That function takes one snapshot of the process
 * list, then checks each match again through an open handle before ending it.
 */
#include "runner/win32/runner_utils.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <iostream>
#include <mutex>
#include <string>

#include "base/win32/wide_text.h"

namespace quorvel {
namespace {

// The limit holds for one process, and the waits run one after another: three that linger can hold
// up an exit for 15 seconds.
constexpr DWORD kKillWaitMs = 5000;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

void AtExitCleanup() { KillStaleChildProcesses(); }

// The children go first, since the earlier filter may end the process itself. With no earlier
// filter, the system's usual handling of the exception goes on.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
  KillStaleChildProcesses();
  if (g_previous_filter != nullptr) return g_previous_filter(info);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Whether the process runs from an image of this file name.
bool RunsImageNamed(HANDLE process, const wchar_t* name) {
  // 32768 characters hold the longest path Windows allows. The call takes the buffer's size in
  // `length` and leaves the path's length there.
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) return false;
  path.resize(length);
  const std::size_t slash = path.find_last_of(L"\\/");
  // For "C:\app\xray.exe" the last slash is at index 6, so the comparison starts at 7, with
  // "xray.exe".
  return _wcsicmp(path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1), name) == 0;
}

}  // namespace

std::vector<std::string> GetCommandLineArguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromUtf16(argv[i]));
  // The array and its strings are one block, so a single LocalFree releases them, after the
  // arguments have been copied.
  LocalFree(argv);
  return arguments;
}

void CreateAndAttachConsole() {
  // This fails when the process already has a console; the streams then stay as they are.
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

void InstallExitCleanup() {
  static std::once_flag once;
  // Installing twice would store CrashFilter as its own predecessor, and a crash would then
  // recurse without end.
  std::call_once(once, [] {
    std::atexit(AtExitCleanup);
    g_previous_filter = SetUnhandledExceptionFilter(CrashFilter);
  });
}

void KillStaleChildProcesses() { KillProcessesByName({L"xray.exe", L"hev-socks5-tunnel.exe", L"sing-box.exe"}); }

bool KillProcessesByName(std::initializer_list<const wchar_t*> names) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool ended_any = false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const bool named = std::any_of(names.begin(), names.end(), [&entry](const wchar_t* name) {
      return name != nullptr && _wcsicmp(entry.szExeFile, name) == 0;
    });
    if (!named) continue;
    // The three rights serve the termination, the wait and the image name query. While the handle
    // is open the id can't pass to another process, so the one checked below is the one ended.
    HANDLE process =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    // The one listed may have ended since, and its id gone to another program.
    if (!RunsImageNamed(process, entry.szExeFile)) {
      CloseHandle(process);
      continue;
    }
    if (TerminateProcess(process, 0)) {
      // Termination is asynchronous; the wait lets the process really be gone before the caller
      // goes on.
      WaitForSingleObject(process, kKillWaitMs);
      ended_any = true;
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return ended_any;
}

}  // namespace quorvel
