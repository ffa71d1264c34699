// Process-level helpers of the runner: command line, console, exit clean-up, stale child kill.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace quorvel {

// The process command line split by the platform's rules, without the program path; an element
// that cannot be converted to UTF-8 becomes "".
std::vector<std::string> GetCommandLineArguments();

void CreateAndAttachConsole();

// Once per process: an at-exit handler and an unhandled-exception filter that end stale children.
void InstallExitCleanup();

// Ends every "xray.exe", "hev-socks5-tunnel.exe" and "sing-box.exe" by image name.
void KillStaleChildProcesses();

// Ends every process whose executable file name equals one of `names` (case-insensitive), found
// in one snapshot of the process list; true when at least one was ended.
bool KillProcessesByName(std::initializer_list<const wchar_t*> names);

}  // namespace quorvel
