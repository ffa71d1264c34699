#include "plugin/process_status.h"

namespace quorvel {

// The host runs no child programs through process handles.
bool IsProcessStillActive(ProcessHandle) { return false; }

}  // namespace quorvel
