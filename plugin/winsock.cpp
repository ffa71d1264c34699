/*
 * Starts Windows sockets through the shared EnsureWinsock and logs a failure as a warning.
 */
#include "plugin/winsock.h"

#include <string>

#include "base/winsock.h"
#include "plugin/route_log.h"

namespace quorvel {

void EnsurePluginWinsock() {
  EnsureWinsock([](int error) { PluginRouteLog().Warn("WSAStartup failed: " + std::to_string(error)); });
}

}  // namespace quorvel
