#include <windows.h>

#include "plugin/process_status.h"

namespace quorvel {

bool IsProcessStillActive(ProcessHandle process) {
  if (process == nullptr) return false;
  DWORD code = 0;
  return GetExitCodeProcess(static_cast<HANDLE>(process), &code) && code == STILL_ACTIVE;
}

}  // namespace quorvel
