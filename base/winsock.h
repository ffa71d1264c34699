// Windows sockets start-up, once per process (nothing to do on other systems).
#pragma once

#include <functional>

namespace quorvel {

// Thread-safe; the first call starts the sockets library (version 2.2) and, when that fails, hands
// the error code to `on_failure` (of that first call). A failed start-up is not tried again. The
// library stays loaded until the process ends.
void EnsureWinsock(const std::function<void(int error)>& on_failure = {});

}  // namespace quorvel
