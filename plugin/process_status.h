// Whether a child program still runs, as "getXrayStatus" reports it.
#pragma once

namespace quorvel {

using ProcessHandle = void*;  // a Win32 process handle; null when none

// True while the process runs (its handle is not signalled); false for a null or failed handle.
bool IsProcessStillActive(ProcessHandle process);
// "running" when both are alive, "partial" when one is, else "stopped".
const char* XrayStatusText(bool xray_alive, bool tunnel_alive);

}  // namespace quorvel
