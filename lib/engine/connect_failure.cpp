/*
 * Sorts a failed start by the plugin's error code and tells smart connect whether trying another
 * server makes sense.
 */
#include "lib/engine/connect_failure.h"

#include <string_view>

#include "base/xray_channel_methods.h"
#include "lib/utils/plugin_channel.h"

namespace app {

ConnectFailureKind connectFailureOf(const std::exception_ptr& failure) {
  // Tested first because rethrowing a null exception_ptr is undefined.
  if (!failure) return ConnectFailureKind::unknown;
  try {
    std::rethrow_exception(failure);
  } catch (const PlatformChannelException& refused) {
    namespace code = quorvel::xray_start_error;
    const std::string_view answered = refused.code();
    if (answered == code::kCoreNotFound) return ConnectFailureKind::coreMissing;
    if (answered == code::kCoreRefusedConfig) return ConnectFailureKind::coreRefused;
    if (answered == code::kNoNetwork) return ConnectFailureKind::noNetwork;
    if (answered == code::kTunnelFailed) return ConnectFailureKind::tunnelFailed;
  } catch (...) {
    return ConnectFailureKind::unknown;  // any other failure of the start names no reason
  }
  return ConnectFailureKind::unknown;
}

// coreRefused is left out because it concerns one server's document, and unknown because it names
// no cause; after either, the next server is tried.
bool failsEveryServer(ConnectFailureKind kind) {
  return kind == ConnectFailureKind::coreMissing || kind == ConnectFailureKind::noNetwork ||
         kind == ConnectFailureKind::tunnelFailed;
}

}  // namespace app
