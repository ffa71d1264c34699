/*
 * Later callers skip the start-up, and simultaneous ones wait until it has finished.
 */
#include "platform/win32/winsock_init.h"

#include <winsock2.h>

#include <mutex>

namespace platform {
void ensureWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}
}  // namespace platform
