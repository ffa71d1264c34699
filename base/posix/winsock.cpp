/*
 * Sockets need no start-up on POSIX, so the callback is never called.
 */
#include "base/winsock.h"

namespace quorvel {

void EnsureWinsock(const std::function<void(int error)>&) {}

}  // namespace quorvel
