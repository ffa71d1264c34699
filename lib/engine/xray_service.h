// The connection service the connection state drives: what does not depend on the platform
// (status stream, one-time initialisation) and the operations every platform offers.
#pragma once

#include <optional>
#include <string>

#include "lib/engine/connection_info.h"
#include "lib/engine/proxy_client.h"
#include "lib/subscriptions/protocols/protocol_config.h"
#include "toolkit/async/future.h"
#include "toolkit/async/stream.h"

namespace app {

class BaseXrayService {
 public:
  virtual ~BaseXrayService() = default;

  // Every change of the connection, delivered later through the loop; nothing is replayed.
  toolkit::Stream<ConnectionInfo> connectionStream() const { return stream_.stream(); }
  // The server of the last connected state; none after a disconnected one.
  const ProtocolConfigPtr& currentConfig() const { return currentConfig_; }
  void updateConnectionStatus(ConnectionInfo info);

  toolkit::Future<void> initialize();

  // True when the tunnel is up. Never fails.
  virtual toolkit::Future<bool> connect(ProtocolConfigPtr config, ProxyClient client) = 0;
  // Never fails.
  virtual toolkit::Future<void> disconnect() = 0;
  // Watches a connection that was found running (not started by this run), as `connect` watches
  // its own; `config` is none when its server is not known.
  virtual void watchRunningConnection(ProtocolConfigPtr config, ProxyClient client) = 0;
  virtual toolkit::Future<ConnectionStatus> getConnectionStatus() = 0;
  // Milliseconds of a TCP connect to the server; none when it failed.
  virtual toolkit::Future<std::optional<int>> getLatency(ProtocolConfigPtr config) = 0;
  virtual toolkit::Future<bool> probeTunnel() = 0;
  virtual toolkit::Future<void> saveLastActiveConfigId(std::optional<std::string> id) = 0;
  virtual toolkit::Future<std::optional<std::string>> loadLastActiveConfigId() = 0;
  virtual void dispose();

 protected:
  virtual toolkit::Future<void> initializePlatform() = 0;

 private:
  toolkit::StreamController<ConnectionInfo> stream_;
  ProtocolConfigPtr currentConfig_;
  bool initialized_ = false;
};

}  // namespace app
