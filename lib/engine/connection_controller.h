// The connection: connect, disconnect, smart connect (the fastest servers first) and auto-connect
// at the start, with the connection's state (its status, the server, the attempt under way and
// the texts it was started with) and the user's connection choices (the tunnel program, smart
// connect and auto-connect). Runs on the application loop; tells its owner of every change and
// of the error text to show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/engine/connection_info.h"
#include "lib/engine/latency_cache.h"
#include "lib/engine/proxy_client.h"
#include "lib/engine/xray_service.h"
#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/server_catalogue.h"
#include "platform/preferences.h"
#include "toolkit/async/future.h"
#include "toolkit/async/lifetime.h"
#include "toolkit/async/stream.h"

namespace app {

inline constexpr char kProxyClientKey[] = "windows_proxy_client";
inline constexpr char kSmartConnectKey[] = "smart_connect_enabled";
inline constexpr char kAutoConnectKey[] = "auto_connect_enabled";
inline constexpr char kLastServerIdKey[] = "last_server_id";

class ConnectionController {
 public:
  struct Owner {
    // Something the screens show has changed.
    std::function<void()> changed;
    // The error text to show; an empty one clears it.
    std::function<void(std::string)> showError;
  };
  using ServerText = std::function<std::string(const ProtocolConfigPtr&)>;

  // Picks servers from `catalogue` and orders smart connect by `latencies`; both outlive it.
  ConnectionController(std::shared_ptr<BaseXrayService> service, std::shared_ptr<platform::PreferenceStore> preferences,
                       ServerCatalogue& catalogue, const LatencyCache& latencies, Owner owner);
  ~ConnectionController();
  ConnectionController(const ConnectionController&) = delete;
  ConnectionController& operator=(const ConnectionController&) = delete;

  bool isConnecting() const { return isConnecting_; }
  const ConnectionInfo& connectionInfo() const { return connectionInfo_; }
  // The server of the running connection.
  ProtocolConfigPtr activeConfig() const;
  ProxyClient proxyClient() const { return proxyClient_; }
  bool autoConnectEnabled() const { return autoConnectEnabled_; }
  bool smartConnectEnabled() const { return smartConnectEnabled_; }
  bool isSmartConnecting() const { return isSmartConnecting_; }
  bool smartConnectCancelled() const { return smartConnectCancelled_; }
  // The last failed connect outside smart connect (connectToServer, auto-connect, a settings
  // restart) and the last lost connection.
  const ConnectFailure& connectFailure() const { return connectFailure_; }
  // Why the last smart connect run stopped before it tried every server; none when it did not.
  ConnectFailureKind smartConnectFailure() const { return smartConnectFailure_; }

  // The start, in this order: the stored choices (unreadable ones give the defaults), the
  // service's connection records followed, a core found running taken as this run's connection,
  // then auto-connect when it is chosen.
  toolkit::Future<void> loadChoices();
  void followConnectionRecords();
  toolkit::Future<void> adoptRunningConnection();
  // Waits for the remembered server (else the active subscription's first) to answer, for a
  // while, then connects to it unless a connection was made meanwhile.
  toolkit::Future<void> autoConnectOnLaunch();

  toolkit::Future<void> connectToServer(ProtocolConfigPtr config, std::string notificationText, std::string stopLabel,
                                        std::string serverName);
  toolkit::Future<void> switchServer(ProtocolConfigPtr config, std::string notificationText, std::string stopLabel,
                                     std::string serverName);
  // Also ends a smart connect run at its next step.
  toolkit::Future<void> disconnect();
  // Restarts a running connection with the current choices, once a connect under way has ended;
  // false when that wait ran out or the restart did not connect.
  toolkit::Future<bool> applySettings();
  toolkit::Future<bool> setProxyClient(ProxyClient client);
  toolkit::Future<void> setSmartConnectEnabled(bool enabled);
  toolkit::Future<void> setAutoConnectEnabled(bool enabled);

  // Tries the servers in smartConnectOrder until one holds and passes the tunnel check; that one
  // is selected. False when none did, the run was cancelled or another run is going.
  toolkit::Future<bool> connectSmartly(std::vector<ProtocolConfigPtr> servers, std::string failureText,
                                       ServerText notificationTextOf, std::string stopLabel, ServerText nameOf);
  // The fastest two, then the whitelist bridges, then the rest, fastest first.
  std::vector<ProtocolConfigPtr> smartConnectOrder(const std::vector<ProtocolConfigPtr>& servers) const;

  // Nothing runs on for the owner after this.
  void dispose();

 private:
  void handleConnectionUpdate(const ConnectionInfo& info);
  // Outside smart connect, a failure for the screens to tell.
  void recordFailure(ConnectFailureKind kind);
  void select(ProtocolConfigPtr server);
  toolkit::Future<bool> waitForVpnStable();
  // Stops through the service's queue; a failure is shown as the error text.
  toolkit::Future<void> stopConnection();

  std::shared_ptr<BaseXrayService> service_;
  std::shared_ptr<platform::PreferenceStore> preferences_;
  ServerCatalogue& catalogue_;
  const LatencyCache& latencies_;
  Owner owner_;
  toolkit::Lifetime lifetime_;

  ConnectionInfo connectionInfo_;
  bool isConnecting_ = false;
  // Raised by every connect and disconnect: a connect that ends after a newer one gives no error.
  uint64_t connectionRequests_ = 0;
  toolkit::StreamSubscription connectionSubscription_;
  std::optional<std::string> notificationText_;
  std::optional<std::string> stopLabel_;
  std::optional<std::string> serverName_;
  bool isSmartConnecting_ = false;
  bool smartConnectCancelled_ = false;
  // Why the connect under way (or the last one) failed; none while it has not.
  ConnectFailureKind attemptFailure_ = ConnectFailureKind::none;
  ConnectFailure connectFailure_;
  // While a connection restarts for new settings: the settings' own screen tells how it ended.
  bool isReconnectingForSettings_ = false;
  ConnectFailureKind smartConnectFailure_ = ConnectFailureKind::none;

  ProxyClient proxyClient_ = kDefaultProxyClient;
  bool autoConnectEnabled_ = false;
  bool smartConnectEnabled_ = false;
};

}  // namespace app
