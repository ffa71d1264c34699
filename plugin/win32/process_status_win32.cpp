#include <windows.h>

#include "plugin/process_status.h"

namespace quorvel {

bool IsProcessStillActive(ProcessHandle process) {
  // The handle, not the exit code: a program may end with the code 259 that reads "still active".
  return process != nullptr && WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_TIMEOUT;
}

}  // namespace quorvel
