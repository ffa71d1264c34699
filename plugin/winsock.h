// Windows sockets start-up, once per process (nothing to do on other systems).
#pragma once

namespace quorvel {

// Thread-safe; the first call starts the sockets library (version 2.2) and logs a failure. A
// failed start-up is not tried again. The library stays loaded until the process ends.
void EnsureWinsock();

}  // namespace quorvel
