/*
 * Starts, stops and adopts connections through the service, and builds auto-connect, reconnecting
 * for new settings and smart connect on top of connectToServer. News arrives in two ways, as
 * answers to awaited calls and as records of the connection stream, and both write isConnecting_
 * and attemptFailure_. A counter tells a superseded connect from a failed one. Methods that go on
 * after a co_await take a lifetime token beforehand and test it afterwards, because the controller
 * may be disposed while they are suspended.
 */
#include "lib/engine/connection_controller.h"

#include <algorithm>
#include <chrono>

#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr toolkit::Duration kApplySettingsPoll = 200ms;
constexpr toolkit::Duration kApplySettingsWait = 30s;
constexpr toolkit::Duration kStablePoll = 600ms;
constexpr toolkit::Duration kStableWait = 25s;
constexpr toolkit::Duration kBetweenServers = 1s;
// Each failed try is followed by the 3 s wait, so 20 tries take 60 s plus the time of the latency
// measurements.
constexpr int kAutoConnectTries = 20;
constexpr toolkit::Duration kAutoConnectRetry = 3s;

// Tells these servers by their remark alone. The remark is lower-cased before the search, so the
// phrase must stay in lower case. The result affects only the order in smartConnectOrder.
bool isWhitelistBridge(const ProtocolConfigPtr& config) {
  return toLowerUnicode(config->remark()).find("обход бс") != std::string::npos;
}

}  // namespace

ConnectionController::ConnectionController(std::shared_ptr<BaseXrayService> service,
                                           std::shared_ptr<platform::PreferenceStore> preferences,
                                           ServerCatalogue& catalogue, const LatencyCache& latencies, Owner owner)
    : service_(std::move(service)),
      preferences_(std::move(preferences)),
      catalogue_(catalogue),
      latencies_(latencies),
      owner_(std::move(owner)) {}

ConnectionController::~ConnectionController() { dispose(); }

// Ends the lifetime first, so that suspended methods find their token dead when they resume. The
// destructor calls this too, so it can run twice.
void ConnectionController::dispose() {
  lifetime_.end();
  connectionSubscription_.cancel();
}

// The service's own server comes first, then that of the last record; null when neither has one.
ProtocolConfigPtr ConnectionController::activeConfig() const {
  if (service_->currentConfig()) return service_->currentConfig();
  return connectionInfo_.config;
}

void ConnectionController::select(ProtocolConfigPtr server) {
  catalogue_.select(std::move(server));
  owner_.changed();
}

// --- The start -------------------------------------------------------------------------------

toolkit::Future<void> ConnectionController::loadChoices() {
  // The proxy client is read and published before the two switches, so trouble with one group
  // leaves the other intact. A failed read is logged and the defaults are used.
  const toolkit::LifetimeToken alive = lifetime_.token();
  ProxyClient client = ProxyClient::singBox;
  try {
    client = proxyClientFromId(co_await preferences_->getString(kProxyClientKey));
  } catch (...) {
    appLog("Reading the proxy client chosen failed, using " + proxyClientId(client) + ": " +
           describeError(std::current_exception()));
  }
  if (!alive.alive()) co_return;
  proxyClient_ = client;
  owner_.changed();
  bool smart = false;
  bool autoConnect = false;
  try {
    const std::optional<bool> storedSmart = co_await preferences_->getBool(kSmartConnectKey);
    if (!alive.alive()) co_return;
    const std::optional<bool> storedAuto = co_await preferences_->getBool(kAutoConnectKey);
    // Assigned only after both reads, so one failed read leaves both off: a stored smart choice of
    // true is dropped when the auto-connect choice cannot be read.
    smart = storedSmart.value_or(false);
    autoConnect = storedAuto.value_or(false);
  } catch (...) {
    appLog("Reading the smart connect and auto-connect choices failed, both off: " +
           describeError(std::current_exception()));
  }
  if (!alive.alive()) co_return;
  smartConnectEnabled_ = smart;
  autoConnectEnabled_ = autoConnect;
  owner_.changed();
}

void ConnectionController::followConnectionRecords() {
  const toolkit::LifetimeToken alive = lifetime_.token();
  // The callbacks hold this as a plain pointer, hence the token test before anything of the
  // controller is touched.
  connectionSubscription_ = service_->connectionStream().listen(
      [this, alive](const ConnectionInfo& info) {
        if (alive.alive()) handleConnectionUpdate(info);
      },
      [this, alive](std::exception_ptr error) {
        if (!alive.alive()) return;
        owner_.showError("Connection error: " + describeError(error));
        appLog("Connection stream error: " + describeError(error));
        owner_.changed();
      });
}

// Takes over a record of the service. The record is stored before the owner is told, so that a
// screen redrawn by changed() sees the new state. Leaving the connecting state clears
// isConnecting_, which also releases a waiting applySettings.
void ConnectionController::handleConnectionUpdate(const ConnectionInfo& info) {
  connectionInfo_ = info;
  appLog(std::string("Connection status updated: ") + connectionStatusName(info.status) +
         (info.error ? " (" + *info.error + ")" : ""));
  switch (info.status) {
    case ConnectionStatus::connected:
      isConnecting_ = false;
      owner_.showError({});
      break;
    case ConnectionStatus::connecting:
      isConnecting_ = true;
      break;
    case ConnectionStatus::disconnected:
      isConnecting_ = false;
      break;
    case ConnectionStatus::error:
      isConnecting_ = false;
      owner_.showError(info.error ? *info.error : "Connection error");
      // An error without a kind becomes unknown, because connectSmartly reads none as a start that
      // did not fail and would wait for it to become stable.
      attemptFailure_ = info.failure == ConnectFailureKind::none ? ConnectFailureKind::unknown : info.failure;
      // A lost connection ends no connect of the user's: it is told as it comes.
      if (info.failure == ConnectFailureKind::connectionLost) recordFailure(info.failure);
      break;
  }
  owner_.changed();
}

// Skipped during smart connect and a reconnect for settings, whose callers learn the outcome from
// the returned value. Otherwise the serial grows even when the kind repeats: two noNetwork
// failures in a row get, say, 4 and 5, and a screen can tell them apart.
void ConnectionController::recordFailure(ConnectFailureKind kind) {
  if (isSmartConnecting_ || isReconnectingForSettings_) return;
  connectFailure_ = {kind, connectFailure_.serial + 1};
}

toolkit::Future<void> ConnectionController::adoptRunningConnection() {
  const toolkit::LifetimeToken alive = lifetime_.token();
  try {
    const ConnectionStatus status = co_await service_->getConnectionStatus();
    if (!alive.alive()) co_return;
    if (status == ConnectionStatus::connected) {
      auto lastId = co_await service_->loadLastActiveConfigId();
      if (!alive.alive()) co_return;
      // Null when no id is stored, the id is empty or the catalogue no longer has the server. The
      // connection is adopted as connected all the same, just without a server.
      ProtocolConfigPtr server = lastId && !lastId->empty() ? catalogue_.findConfig(*lastId) : nullptr;
      connectionInfo_ = {ConnectionStatus::connected, server, std::nullopt};
      isConnecting_ = false;
      service_->watchRunningConnection(server, proxyClient_);
    }
  } catch (...) {
    appLog("Looking for a connection left running failed: " + describeError(std::current_exception()));
  }
}

toolkit::Future<void> ConnectionController::autoConnectOnLaunch() {
  if (!autoConnectEnabled_) co_return;
  const toolkit::LifetimeToken alive = lifetime_.token();
  std::optional<std::string> lastServerId;
  try {
    lastServerId = co_await preferences_->getString(kLastServerIdKey);
  } catch (...) {
    appLog("Reading the last server used failed: " + describeError(std::current_exception()));
  }
  if (!alive.alive()) co_return;
  ProtocolConfigPtr server = catalogue_.autoConnectServer(lastServerId);
  if (!server) co_return;
  for (int attempt = 0; attempt < kAutoConnectTries; ++attempt) {
    // Tested before each try and again after the measurement, since the user may start a
    // connection during either wait; auto-connect must not replace it.
    if (!alive.alive() || connectionInfo_.status != ConnectionStatus::disconnected) co_return;
    // The measurement serves as a test of reachability: any value will do, and none means wait and
    // try again.
    std::optional<int> latency = co_await service_->getLatency(server);
    if (!alive.alive()) co_return;
    if (latency) {
      if (connectionInfo_.status != ConnectionStatus::disconnected) co_return;
      appLog("Auto-connecting to " + server->remark());
      select(server);
      co_await connectToServer(server, server->remark(), "", server->remark());
      co_return;
    }
    co_await toolkit::delay(kAutoConnectRetry);
  }
  appLog("Auto-connect skipped: " + server->remark() + " unreachable");
}

// --- Connect and disconnect ------------------------------------------------------------------

toolkit::Future<void> ConnectionController::connectToServer(ProtocolConfigPtr config, std::string notificationText,
                                                            std::string stopLabel, std::string serverName) {
  // Kept so that applySettings can reconnect later with the same texts.
  notificationText_ = notificationText;
  stopLabel_ = stopLabel;
  serverName_ = serverName;
  isConnecting_ = true;
  owner_.showError({});
  // Cleared before the start, so that whatever stands here afterwards belongs to this attempt.
  attemptFailure_ = ConnectFailureKind::none;
  // stopConnection and later connects raise the counter too. If this attempt is number 5 and the
  // user disconnects, the counter stands at 6, and a false answer then means superseded, not
  // failed.
  const uint64_t request = ++connectionRequests_;
  // A controller disposed while the start runs (the application ending) touches nothing after it.
  const toolkit::LifetimeToken alive = lifetime_.token();
  std::exception_ptr failure;
  try {
    owner_.changed();
    appLog("Connecting to server: " + config->remark());
    bool connected = co_await service_->connect(config, proxyClient_);
    if (!alive.alive()) co_return;
    // isConnecting_ is not cleared on success; that is left to the connected record in
    // handleConnectionUpdate.
    if (connected) {
      appLog("Connected to " + config->remark());
      co_await preferences_->setString(kLastServerIdKey, config->id());
    } else if (request != connectionRequests_) {
      // The user disconnected or chose another server meanwhile: nothing failed.
      attemptFailure_ = ConnectFailureKind::none;
      appLog("Connect to " + config->remark() + " superseded");
    } else {
      // Records the service published before it answered are handled first, so this text
      // replaces the service's own error text, never the other way round.
      co_await toolkit::delay(toolkit::Duration(0));
      if (!alive.alive()) co_return;
      owner_.showError("Failed to connect to server");
      isConnecting_ = false;
      // A kind already set by an error record of the service is more exact and is kept; unknown
      // only fills the gap.
      if (attemptFailure_ == ConnectFailureKind::none) attemptFailure_ = ConnectFailureKind::unknown;
      recordFailure(attemptFailure_);
      appLog("Failed to connect to server");
      owner_.changed();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The exception may have come after a suspension in which the controller was disposed, so the
  // token is tested before any field is written.
  if (failure && !alive.alive()) co_return;
  if (failure) {
    const std::string text = "Connection failed: " + describeError(failure);
    owner_.showError(text);
    isConnecting_ = false;
    // An exception carries the plugin's error code, so the kind read from it replaces one set by a
    // record.
    attemptFailure_ = connectFailureOf(failure);
    recordFailure(attemptFailure_);
    appLog(text);
    owner_.changed();
  }
}

toolkit::Future<void> ConnectionController::switchServer(ProtocolConfigPtr config, std::string notificationText,
                                                         std::string stopLabel, std::string serverName) {
  // No disconnect comes first: the new server goes straight to service_->connect, even while the
  // old connection is up.
  co_await connectToServer(std::move(config), std::move(notificationText), std::move(stopLabel), std::move(serverName));
}

toolkit::Future<void> ConnectionController::disconnect() {
  // Set before the stop, so that the smart connect run finds it at its next test and tries no
  // further server. The run itself calls stopConnection instead, since this method would cancel
  // it.
  if (isSmartConnecting_) smartConnectCancelled_ = true;
  co_await stopConnection();
}

toolkit::Future<void> ConnectionController::stopConnection() {
  // Raised before the service is called, so that a connect ended by this stop already finds itself
  // superseded and reports no failure.
  ++connectionRequests_;
  const toolkit::LifetimeToken alive = lifetime_.token();
  std::exception_ptr failure;
  try {
    co_await service_->disconnect();
    appLog("Disconnect requested");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && alive.alive()) {
    const std::string text = "Disconnect failed: " + describeError(failure);
    owner_.showError(text);
    appLog(text);
    owner_.changed();
  }
}

// --- The user's choices ----------------------------------------------------------------------

toolkit::Future<bool> ConnectionController::applySettings() {
  // A controller disposed meanwhile (the application ending) applies nothing.
  const toolkit::LifetimeToken alive = lifetime_.token();
  // The monotonic clock keeps the 30 s limit independent of changes to the system time.
  const auto startedAt = toolkit::Clock::current().monotonic();
  while (isConnecting_) {
    if (toolkit::Clock::current().monotonic() - startedAt >= kApplySettingsWait) {
      // A connect still runs: the settings were not applied.
      appLog("Settings not applied: a connection attempt is still running");
      co_return false;
    }
    co_await toolkit::delay(kApplySettingsPoll);
    if (!alive.alive()) co_return false;
  }
  ProtocolConfigPtr server = service_->currentConfig() ? service_->currentConfig() : connectionInfo_.config;
  // Without a connection there is nothing to reconnect, and that counts as applied: the next
  // connect passes the current proxyClient_ anyway.
  if (connectionInfo_.status != ConnectionStatus::connected || !server) co_return true;
  // Keeps recordFailure from counting a failed reconnect, which is told to the caller by the
  // returned false.
  isReconnectingForSettings_ = true;
  co_await switchServer(server, notificationText_.value_or(server->remark()), stopLabel_.value_or(""),
                        serverName_.value_or(server->remark()));
  if (!alive.alive()) co_return false;
  isReconnectingForSettings_ = false;
  co_return connectionInfo_.status == ConnectionStatus::connected;
}

toolkit::Future<bool> ConnectionController::setProxyClient(ProxyClient client) {
  if (client == proxyClient_) co_return true;
  proxyClient_ = client;
  owner_.changed();
  const toolkit::LifetimeToken alive = lifetime_.token();
  // A failed store passes to the caller, and applySettings is then not reached; the choice already
  // made in memory stays.
  co_await preferences_->setString(kProxyClientKey, proxyClientId(client));
  if (!alive.alive()) co_return false;
  co_return co_await applySettings();
}

toolkit::Future<void> ConnectionController::setSmartConnectEnabled(bool enabled) {
  if (enabled == smartConnectEnabled_) co_return;
  // Changed before the store is awaited, so the screen follows at once and a repeated call with
  // the same value ends above. If storing fails, the choice still holds for this run.
  smartConnectEnabled_ = enabled;
  owner_.changed();
  try {
    co_await preferences_->setBool(kSmartConnectKey, enabled);
  } catch (...) {
    appLog("Storing the smart connect choice failed: " + describeError(std::current_exception()));
  }
}

toolkit::Future<void> ConnectionController::setAutoConnectEnabled(bool enabled) {
  if (enabled == autoConnectEnabled_) co_return;
  autoConnectEnabled_ = enabled;
  owner_.changed();
  // Unlike for the smart connect choice, a failed store passes to the caller.
  co_await preferences_->setBool(kAutoConnectKey, enabled);
}

// --- Smart connect ---------------------------------------------------------------------------

std::vector<ProtocolConfigPtr> ConnectionController::smartConnectOrder(
    const std::vector<ProtocolConfigPtr>& servers) const {
  // Orders the two fastest plain servers first, then the bridges, then the remaining plain ones,
  // each group by latency. Sorted as P1, B1, P2, P3, B2, the servers are tried as P1, P2, B1, B2,
  // P3.
  const std::vector<ProtocolConfigPtr> sorted = latencies_.fastestFirst(servers);
  std::vector<ProtocolConfigPtr> plain;
  std::vector<ProtocolConfigPtr> bridges;
  for (const auto& server : sorted) (isWhitelistBridge(server) ? bridges : plain).push_back(server);
  std::vector<ProtocolConfigPtr> order;
  // With fewer than two plain servers the head shrinks to what there is, which keeps the iterators
  // below within the list.
  const size_t head = std::min<size_t>(2, plain.size());
  order.insert(order.end(), plain.begin(), plain.begin() + head);
  order.insert(order.end(), bridges.begin(), bridges.end());
  order.insert(order.end(), plain.begin() + head, plain.end());
  return order;
}

toolkit::Future<bool> ConnectionController::connectSmartly(std::vector<ProtocolConfigPtr> servers,
                                                           std::string failureText, ServerText notificationTextOf,
                                                           std::string stopLabel, ServerText nameOf) {
  if (servers.empty()) {
    // A run already in progress keeps its own reason; an empty second call must not wipe it.
    if (!isSmartConnecting_) smartConnectFailure_ = ConnectFailureKind::none;
    owner_.showError(failureText);
    owner_.changed();
    co_return false;
  }
  // One run at a time: a second call answers false without a message and leaves the first alone.
  if (isSmartConnecting_) co_return false;
  isSmartConnecting_ = true;
  smartConnectCancelled_ = false;
  smartConnectFailure_ = ConnectFailureKind::none;
  owner_.changed();
  bool succeeded = false;
  std::exception_ptr failure;
  // A controller disposed during a run (the application ending) ends it at the next step.
  const toolkit::LifetimeToken alive = lifetime_.token();
  try {
    const std::vector<ProtocolConfigPtr> order = smartConnectOrder(servers);
    for (const auto& server : order) {
      if (smartConnectCancelled_) break;
      appLog("Smart connect trying " + server->remark());
      co_await connectToServer(server, notificationTextOf(server), stopLabel, nameOf(server));
      if (!alive.alive()) co_return false;
      if (smartConnectCancelled_) break;
      // Read once, so that the tests below judge the same value even if a later record changes the
      // field.
      const ConnectFailureKind failed = attemptFailure_;
      if (failsEveryServer(failed)) {
        // No other server would start either: the run ends with the reason.
        appLog("Smart connect stopped: " + server->remark() + " could not start, nor would any other server");
        smartConnectFailure_ = failed;
        co_await stopConnection();
        if (!alive.alive()) co_return false;
        break;
      }
      // A start that failed outright never becomes stable: the next server is tried at once.
      bool stable = false;
      if (failed == ConnectFailureKind::none) stable = co_await waitForVpnStable();
      if (!alive.alive()) co_return false;
      if (smartConnectCancelled_) break;
      if (stable) {
        // A connected status does not prove that traffic passes, so the server is selected only
        // after the probe succeeds as well.
        bool verified = co_await service_->probeTunnel();
        if (!alive.alive()) co_return false;
        if (smartConnectCancelled_) break;
        if (verified) {
          select(server);
          owner_.showError({});
          appLog("Smart connect succeeded with " + server->remark());
          succeeded = true;
          break;
        }
        appLog("Smart connect: " + server->remark() + " failed health check, trying next server");
      } else {
        appLog("Smart connect: " + server->remark() + " failed to reach connected state");
      }
      // Ends the failed attempt before the next server is tried, with a pause of 1 s in between.
      co_await stopConnection();
      if (!alive.alive()) co_return false;
      co_await toolkit::delay(kBetweenServers);
      if (!alive.alive()) co_return false;
    }
    // A run the user canceled ends without an error text. After a failure common to all servers
    // the text is shown too, while smartConnectFailure_ holds the reason.
    if (!succeeded && !smartConnectCancelled_) {
      owner_.showError(failureText);
      appLog(failureText);
      owner_.changed();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return false;
  // Cleared before the rethrow; otherwise a run that ended in an exception would block every later
  // one.
  isSmartConnecting_ = false;
  owner_.changed();
  if (failure) std::rethrow_exception(failure);
  co_return succeeded;
}

// Polls the service itself instead of relying on the stream's last record, and returns true at the
// first connected answer.
toolkit::Future<bool> ConnectionController::waitForVpnStable() {
  const toolkit::LifetimeToken alive = lifetime_.token();
  const auto startedAt = toolkit::Clock::current().monotonic();
  while (true) {
    ConnectionStatus status = ConnectionStatus::disconnected;
    try {
      // A failed reading leaves the status at disconnected and is simply repeated at the next
      // poll.
      status = co_await service_->getConnectionStatus();
    } catch (...) {
      appLog("Reading the connection's status failed: " + describeError(std::current_exception()));
    }
    if (!alive.alive()) co_return false;
    if (status == ConnectionStatus::connected) co_return true;
    // Tested after the reading, so the status is read at least once and the wait can overrun a
    // little. If readings took no time, the one at 24.6 s would still be followed by a last one at
    // 25.2 s.
    if (toolkit::Clock::current().monotonic() - startedAt >= kStableWait) co_return false;
    co_await toolkit::delay(kStablePoll);
    if (!alive.alive()) co_return false;
  }
}

}  // namespace app
