/*
 * Asks another process to end by itself, in two independent ways. One lists the top-level windows
 * and the threads of the process, posts WM_CLOSE and WM_QUIT to them and waits on the process
 * handle; the other joins the console of the process, raises a control event there and leaves
 * again. Neither way terminates the process, so after a false result the next step is the
 * caller's. The console way changes state of the whole calling process, namely its console and its
 * control handlers, and has to undo the handlers in the end.
 */
#include "plugin/win32/graceful_close.h"

#include <tlhelp32.h>

#include <string>

#include "plugin/child_process.h"
#include "plugin/plugin_log.h"

namespace quorvel {

namespace {

std::string Num(uint64_t value) { return std::to_string(value); }

struct WindowWalk {
  DWORD pid;
  std::vector<HWND>* windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* walk = reinterpret_cast<WindowWalk*>(context);
  if (!walk) return FALSE;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == walk->pid) walk->windows->push_back(window);
  // TRUE keeps the enumeration going; FALSE would end it and make EnumWindows report a failure.
  return TRUE;
}

BOOL WINAPI SwallowConsoleEvent(DWORD event) {
  // TRUE marks the event as handled, so the default handler, which ends the process, does not run.
  // Other events, such as the closing of the console, are passed on.
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

std::vector<HWND> ListProcessWindows(uint32_t pid) {
  std::vector<HWND> windows;
  WindowWalk walk{pid, &windows};
  if (!EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&walk))) {
    PluginLog().Warn("EnumWindows failed while enumerating PID " + Num(pid) + ", error=" +
                     Num(GetLastError()));
  }
  return windows;
}

std::vector<uint32_t> ListProcessThreadIds(uint32_t pid) {
  std::vector<uint32_t> threads;
  // A thread snapshot covers the whole system whatever PID is given, hence the owner test in the
  // loop.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    PluginLog().Warn("CreateToolhelp32Snapshot(threads) failed for PID " + Num(pid) + ", error=" +
                     Num(GetLastError()));
    return threads;
  }
  THREADENTRY32 entry = {};
  // Thread32First fails unless dwSize is set beforehand.
  entry.dwSize = sizeof(entry);
  if (!Thread32First(snapshot, &entry)) {
    PluginLog().Warn("Thread32First failed while enumerating threads for PID " + Num(pid) +
                     ", error=" + Num(GetLastError()));
  } else {
    do {
      if (entry.th32OwnerProcessID == pid) threads.push_back(entry.th32ThreadID);
    } while (Thread32Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return threads;
}

bool PostCloseToProcessWindows(uint32_t pid) {
  const std::vector<HWND> windows = ListProcessWindows(pid);
  if (windows.empty()) return false;
  PluginLog().Info("Sending WM_CLOSE to " + Num(windows.size()) + " windows for PID " + Num(pid));
  bool posted = false;
  for (HWND window : windows) {
    if (!window) continue;
    // Posting only queues the message, so a hung window cannot block the caller, and true does not
    // mean that the window has closed.
    if (PostMessageW(window, WM_CLOSE, 0, 0)) {
      posted = true;
    } else {
      PluginLog().Warn("PostMessage(WM_CLOSE) failed for PID " + Num(pid) + ", window=" +
                       Num(reinterpret_cast<uintptr_t>(window)) + ", error=" + Num(GetLastError()));
    }
  }
  return posted;
}

bool PostQuitToProcessThreads(uint32_t pid) {
  const std::vector<uint32_t> threads = ListProcessThreadIds(pid);
  if (threads.empty()) return false;
  bool posted = false;
  for (uint32_t thread : threads) {
    // The call fails for a thread without a message queue, which is normal for worker threads, so
    // a failure is logged at debug level only.
    if (PostThreadMessageW(thread, WM_QUIT, 0, 0)) {
      posted = true;
    } else {
      PluginLog().Debug("PostThreadMessage(WM_QUIT) failed for PID " + Num(pid) + " thread " +
                        Num(thread) + ", error=" + Num(GetLastError()));
    }
  }
  if (posted) {
    PluginLog().Info("Posted WM_QUIT to " + Num(threads.size()) + " threads for PID " + Num(pid));
  }
  return posted;
}

bool RequestGuiCloseForProcess(HANDLE process, uint32_t pid, uint32_t timeout_ms) {
  if (!process) return false;
  // Both posts run before the test, so a program that has a message loop but no window still gets
  // its WM_QUIT.
  const bool closed = PostCloseToProcessWindows(pid);
  const bool quit = PostQuitToProcessThreads(pid);
  if (!closed && !quit) {
    PluginLog().Debug("RequestGuiCloseForProcess: no WM_CLOSE/WM_QUIT targets for PID " + Num(pid));
    return false;
  }
  const DWORD result = WaitForSingleObject(process, timeout_ms);
  if (result == WAIT_OBJECT_0) {
    PluginLog().Info("Process PID " + Num(pid) + " exited after WM_CLOSE/WM_QUIT request");
    return true;
  }
  if (result == WAIT_TIMEOUT) {
    PluginLog().Warn("Process PID " + Num(pid) + " still running after WM_CLOSE/WM_QUIT wait (" +
                     Num(timeout_ms) + " ms)");
  } else {
    PluginLog().Warn("WaitForSingleObject returned " + Num(result) + " while waiting for PID " +
                     Num(pid) + " to exit after WM_CLOSE/WM_QUIT");
  }
  return false;
}

bool SendConsoleCtrlToProcessGroup(uint32_t pid, uint32_t event) {
  if (pid == 0) return false;
  // A process can have one console at a time: AttachConsole would fail while the runner still held
  // its own.
  FreeConsole();
  if (!AttachConsole(pid)) {
    PluginLog().Warn("AttachConsole failed for PID " + Num(pid) + ", error=" + Num(GetLastError()));
    return false;
  }
  // The null handler makes the runner ignore CTRL+C only, so SwallowConsoleEvent is needed for
  // CTRL+BREAK. Both must be in place before the event is raised, because the runner now shares
  // that console.
  SetConsoleCtrlHandler(nullptr, TRUE);
  SetConsoleCtrlHandler(SwallowConsoleEvent, TRUE);
  // Group 0 means everything on the console. For PID 4120, CTRL+BREAK gives group 4120 and CTRL+C
  // gives 0.
  const DWORD group = event == CTRL_BREAK_EVENT ? pid : 0;
  const bool raised = GenerateConsoleCtrlEvent(event, group) != 0;
  if (raised) {
    PluginLog().Info(std::string("Sent ") + ConsoleEventName(event) +
                     " to tunnel process group (PID=" + Num(pid) + ")");
  } else {
    PluginLog().Warn("GenerateConsoleCtrlEvent failed, error=" + Num(GetLastError()));
  }
  // Handlers run on another thread some time after the call returns, so the runner stays attached
  // and keeps swallowing for 200 ms.
  Sleep(200);
  FreeConsole();
  SetConsoleCtrlHandler(SwallowConsoleEvent, FALSE);
  SetConsoleCtrlHandler(nullptr, FALSE);
  return raised;
}

}  // namespace quorvel
