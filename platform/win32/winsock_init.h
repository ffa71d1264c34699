#pragma once

namespace platform {
// Starts Windows sockets 2.2 once per process.
void ensureWinsock();
}  // namespace platform
