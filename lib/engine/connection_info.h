// The state of the VPN connection as the application shows it.
#pragma once

#include <optional>
#include <string>

#include "lib/engine/connect_failure.h"
#include "lib/subscriptions/protocols/protocol_config.h"

namespace app {

enum class ConnectionStatus { disconnected, connecting, connected, error };

// "disconnected", "connecting", "connected" or "error".
const char* connectionStatusName(ConnectionStatus status);

struct ConnectionInfo {
  ConnectionStatus status = ConnectionStatus::disconnected;
  ProtocolConfigPtr config;
  std::optional<std::string> error;
  // With the error status: why.
  ConnectFailureKind failure = ConnectFailureKind::none;

  static ConnectionInfo disconnected() { return {}; }
};

}  // namespace app
