// Whether a child program still runs, as "getXrayStatus" reports it.
#pragma once

namespace quorvel {

using ProcessHandle = void*;  // a Win32 process handle; null when none

// True when the exit code of the process can be read and is STILL_ACTIVE (259).
bool IsProcessStillActive(ProcessHandle process);
// "running" when both are alive, "partial" when one is, else "stopped".
const char* XrayStatusText(bool xray_alive, bool tunnel_alive);

}  // namespace quorvel
