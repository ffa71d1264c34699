// Asking a child program to end by itself: close and quit messages to its windows and threads,
// and console control events on its console.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace quorvel {

// true when the process ended within timeout_ms after at least one message was posted.
bool RequestGuiCloseForProcess(HANDLE process, uint32_t pid, uint32_t timeout_ms);
bool PostCloseToProcessWindows(uint32_t pid);
bool PostQuitToProcessThreads(uint32_t pid);
std::vector<HWND> ListProcessWindows(uint32_t pid);
std::vector<uint32_t> ListProcessThreadIds(uint32_t pid);

// Attaches to the console of pid and raises the event there (0 CTRL+C, 1 CTRL+BREAK). CTRL+BREAK
// goes to the process group that pid leads (the tunnel programs start with a group of their own);
// CTRL+C cannot be aimed at a group and goes to the whole console. While attached the runner
// swallows both events itself. true when the event was raised. Leaves the runner without a
// console.
bool SendConsoleCtrlToProcessGroup(uint32_t pid, uint32_t event);

}  // namespace quorvel
