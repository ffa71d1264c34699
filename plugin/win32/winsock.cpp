/*
 * Starts Winsock 2.2 at most once per process, however many threads ask; a failure is logged,
 * neither thrown nor retried.
 */
#include "plugin/winsock.h"

#include <winsock2.h>

#include <mutex>
#include <string>

#include "plugin/route_log.h"

namespace quorvel {

void EnsureWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    if (result != 0) PluginRouteLog().Warn("WSAStartup failed: " + std::to_string(result));
  });
}

}  // namespace quorvel
