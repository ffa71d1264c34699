/*
 * Keeps the connection state that listeners show and drives the Xray service behind it. The
 * constructor starts initialize(), which reads preferences, subscribes to the service's connection
 * records and loads servers and subscriptions into catalogue_. From then on handleConnectionUpdate
 * copies each record into connectionInfo_, isConnecting_ and error_ and tells the listeners.
 * connectToServer and stopConnection share a request counter that tells a failed attempt from a
 * replaced one. Work may still be waiting when the provider is disposed, so alive_ is cleared
 * first and the connection path checks it after its waits.
 */
#include "lib/providers/xray_provider.h"

#include <chrono>

#include "lib/services/app_log.h"
#include "lib/services/plugin_channel.h"
#include "lib/services/subscription_expiry_notification_service.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr toolkit::Duration kApplySettingsPoll = 200ms;
// With a look every 200 ms, applySettings checks about 150 times before it gives up after 30 s.
constexpr toolkit::Duration kApplySettingsWait = 30s;

}  // namespace

XrayProvider::XrayProvider(std::shared_ptr<BaseXrayService> service, EnginePorts ports)
    : service_(std::move(service)), ports_(std::move(ports)) {
  // The start-up work may go on after the constructor returns; ready_ holds its future.
  ready_ = initialize();
}

XrayProvider::~XrayProvider() {
  *alive_ = false;
  connectionSubscription_.cancel();
}

toolkit::Future<void> XrayProvider::initialize() {
  isLoading_ = true;
  notifyListeners();
  std::exception_ptr failure;
  try {
    try {
      proxyClient_ = proxyClientFromId(co_await ports_.preferences->getString(kProxyClientKey));
    } catch (...) {
      // An unreadable preference must not stop the start-up, so each preference read here falls
      // back to a default by itself instead of reaching the outer handler.
      proxyClient_ = ProxyClient::singBox;
    }
    notifyListeners();
    try {
      smartConnectEnabled_ = (co_await ports_.preferences->getBool(kSmartConnectKey)).value_or(false);
      autoConnectEnabled_ = (co_await ports_.preferences->getBool(kAutoConnectKey)).value_or(false);
    } catch (...) {
      smartConnectEnabled_ = false;
      autoConnectEnabled_ = false;
    }
    notifyListeners();
    co_await loadFavoriteServersPreference();
    co_await service_->initialize();
    appLog("Xray service initialized");
    // The callbacks hold the flag weakly and test both that it still exists and that it is true,
    // so a record that arrives after disposal never touches the provider through the captured
    // this.
    std::weak_ptr<bool> alive = alive_;
    connectionSubscription_ = service_->connectionStream().listen(
        [this, alive](const ConnectionInfo& info) {
          if (auto flag = alive.lock(); flag && *flag) handleConnectionUpdate(info);
        },
        [this, alive](std::exception_ptr error) {
          if (auto flag = alive.lock(); !flag || !*flag) return;
          setError("Connection error: " + describeError(error));
          appLog("Connection stream error: " + describeError(error));
          notifyListeners();
        });
    co_await loadConfigs();
    co_await loadSubscriptions();
    // Set once both lists have been loaded, because the sync on the next line looks the active
    // subscription up in the catalogue.
    catalogue_.setActiveSubscriptionId(co_await ports_.store->loadActiveSubscriptionId());
    co_await syncActiveSubscriptionExpiryNotification();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError("Initialization failed: " + describeError(failure));
    appLog(error_);
  } else {
    try {
      // The service may report a running connection already at start-up. The provider then takes
      // it over without connecting again: it finds the last active server by id, which gives null
      // when the id is absent, empty or unknown, and has the service watch the connection.
      if (co_await service_->getConnectionStatus() == ConnectionStatus::connected) {
        auto lastId = co_await service_->loadLastActiveConfigId();
        ProtocolConfigPtr server = lastId && !lastId->empty() ? catalogue_.findConfig(*lastId) : nullptr;
        connectionInfo_ = {ConnectionStatus::connected, server, std::nullopt};
        isConnecting_ = false;
        service_->watchRunningConnection(server, proxyClient_);
      }
    } catch (...) {
    }
    setError({});
  }
  isLoading_ = false;
  notifyListeners();
  // Not awaited: the attempts can go on for a minute or more, and initialize() has to finish
  // without them.
  toolkit::unawaited(autoConnectOnLaunch());
}

// Turns one record from the service into the provider's state. An error record without a text gets
// a general one, and a connected record clears the error left by an earlier attempt.
void XrayProvider::handleConnectionUpdate(const ConnectionInfo& info) {
  connectionInfo_ = info;
  appLog(std::string("Connection status updated: ") + connectionStatusName(info.status) +
         (info.error ? " (" + *info.error + ")" : ""));
  switch (info.status) {
    case ConnectionStatus::connected:
      isConnecting_ = false;
      setError({});
      break;
    case ConnectionStatus::connecting:
      isConnecting_ = true;
      break;
    case ConnectionStatus::disconnected:
      isConnecting_ = false;
      break;
    case ConnectionStatus::error:
      isConnecting_ = false;
      setError(info.error ? *info.error : "Connection error");
      break;
  }
  notifyListeners();
}

ProtocolConfigPtr XrayProvider::activeConfig() const {
  // The service's own config comes first; the one in the last connection record serves when the
  // service has none.
  if (service_->currentConfig()) return service_->currentConfig();
  return connectionInfo_.config;
}

// A failure is returned as an outcome with ok false and also set as the provider's error. It is
// not thrown, so initialize() goes on to the subscriptions even when the servers could not be
// loaded.
toolkit::Future<EngineOutcome> XrayProvider::loadConfigs() {
  std::exception_ptr failure;
  try {
    catalogue_.setConfigs(co_await ports_.store->loadConfigs());
    catalogue_.keepSelectionValid();
    co_await reconcileFavoriteServersForAll();
    catalogue_.selectFirstOfActive();
    notifyListeners();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError("Failed to load configs: " + describeError(failure));
    appLog(error_);
    notifyListeners();
    co_return EngineOutcome{.ok = false, .error = error_, .count = 0};
  }
  co_return EngineOutcome{.ok = true, .error = {}, .count = catalogue_.configs().size()};
}

toolkit::Future<EngineOutcome> XrayProvider::loadSubscriptions() {
  std::exception_ptr failure;
  try {
    catalogue_.setSubscriptions(co_await ports_.store->loadSubscriptions());
    appLog("Loaded " + std::to_string(catalogue_.subscriptions().size()) + " subscriptions");
    co_await reconcileFavoriteServersForAll();
    notifyListeners();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError("Failed to load subscriptions: " + describeError(failure));
    appLog(error_);
    notifyListeners();
    co_return EngineOutcome{.ok = false, .error = error_, .count = 0};
  }
  co_return EngineOutcome{.ok = true, .error = {}, .count = catalogue_.subscriptions().size()};
}

// Text and failure kind are replaced together, so a call that gives just a text cannot leave the
// kind of an earlier subscription failure beside it.
void XrayProvider::setError(std::string text, SubscriptionFailure failure) {
  error_ = std::move(text);
  subscriptionFailure_ = failure;
}

toolkit::Future<void> XrayProvider::syncActiveSubscriptionExpiryNotification(const Subscription* subscription) {
  auto& expiry = SubscriptionExpiryNotificationService::instance();
  if (!catalogue_.activeSubscriptionId()) {
    co_await expiry.cancel();
    co_return;
  }
  // A copy is kept because the catalogue's record may change or go while the sync below waits; the
  // pointer passed on refers to this local. With no record found the sync is given null.
  std::optional<Subscription> target;
  if (subscription != nullptr) {
    target = *subscription;
  } else if (const Subscription* found = catalogue_.findSubscription(*catalogue_.activeSubscriptionId())) {
    target = *found;
  }
  co_await expiry.syncForActiveSubscription(target ? &*target : nullptr);
}

toolkit::Future<void> XrayProvider::setActiveSubscription(std::optional<std::string> id) {
  catalogue_.setActiveSubscriptionId(std::move(id));
  co_await ports_.store->saveActiveSubscriptionId(catalogue_.activeSubscriptionId());
  catalogue_.keepSelectionValid();
  co_await syncActiveSubscriptionExpiryNotification();
  notifyListeners();
}

void XrayProvider::setSelectedConfig(ProtocolConfigPtr config) {
  catalogue_.select(std::move(config));
  notifyListeners();
}

toolkit::Future<void> XrayProvider::connectToServer(ProtocolConfigPtr config, std::string notificationText,
                                                    std::string stopLabel, std::string serverName) {
  // Remembered so that applySettings can later reconnect with the same notification, stop label
  // and name without asking the caller for them.
  notificationText_ = notificationText;
  stopLabel_ = stopLabel;
  serverName_ = serverName;
  isConnecting_ = true;
  setError({});
  // Each attempt takes a number, and stopConnection raises the counter too. If attempt 4 is
  // waiting and the user disconnects, the counter becomes 5; when connect() then answers false, 4
  // differs from 5 and no error is shown.
  const uint64_t request = ++connectionRequests_;
  // A provider disposed while the start runs (the application ending) touches nothing after it.
  auto alive = alive_;
  std::exception_ptr failure;
  try {
    notifyListeners();
    appLog("Connecting to server: " + config->remark());
    bool connected = co_await service_->connect(config, proxyClient_);
    if (!*alive) co_return;
    if (connected) {
      appLog("Connected to " + config->remark());
      // Written after a successful connect, so autoConnectOnLaunch, which reads this key, does not
      // pick a server whose connect was refused.
      co_await ports_.preferences->setString(kLastServerIdKey, config->id());
    } else if (request != connectionRequests_) {
      // The user disconnected or chose another server meanwhile: nothing failed.
      appLog("Connect to " + config->remark() + " superseded");
    } else {
      // Records the service published before it answered are handled first, so this text
      // replaces the service's own error text, never the other way round.
      co_await toolkit::delay(toolkit::Duration(0));
      if (!*alive) co_return;
      setError("Failed to connect to server");
      isConnecting_ = false;
      appLog("Failed to connect to server");
      notifyListeners();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !*alive) co_return;
  // Reached for an exception from the steps above. As with a plain refusal, isConnecting_ has to
  // be reset here, or applySettings would keep waiting for this attempt.
  if (failure) {
    setError("Connection failed: " + describeError(failure));
    isConnecting_ = false;
    appLog(error_);
    notifyListeners();
  }
}

toolkit::Future<void> XrayProvider::switchServer(ProtocolConfigPtr config, std::string notificationText,
                                                 std::string stopLabel, std::string serverName) {
  co_await connectToServer(std::move(config), std::move(notificationText), std::move(stopLabel), std::move(serverName));
}

toolkit::Future<void> XrayProvider::disconnect() {
  // This is the difference between the user's disconnect and stopConnection: the smart connect
  // loop calls stopConnection between servers, and would end itself if that set the cancel flag.
  if (isSmartConnecting_) smartConnectCancelled_ = true;
  co_await stopConnection();
}

toolkit::Future<void> XrayProvider::stopConnection() {
  // Raised before the wait, so that a connect which answers false because of this stop already
  // finds itself superseded.
  ++connectionRequests_;
  std::exception_ptr failure;
  try {
    co_await service_->disconnect();
    appLog("Disconnect requested");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError("Disconnect failed: " + describeError(failure));
    appLog(error_);
    notifyListeners();
  }
}

// Reconnects so that changed settings take effect. It gives true when there is nothing to restart
// or the reconnect ends connected, and false when an attempt outlasts the wait or the reconnect
// does not end connected.
toolkit::Future<bool> XrayProvider::applySettings() {
  const auto startedAt = toolkit::Clock::current().monotonic();
  while (isConnecting_) {
    if (toolkit::Clock::current().monotonic() - startedAt >= kApplySettingsWait) {
      // A connect still runs: the settings were not applied.
      appLog("Settings not applied: a connection attempt is still running");
      co_return false;
    }
    co_await toolkit::delay(kApplySettingsPoll);
  }
  ProtocolConfigPtr server = service_->currentConfig() ? service_->currentConfig() : connectionInfo_.config;
  // With no connection up there is nothing to restart: connectToServer reads the settings when it
  // next runs, so this counts as success.
  if (connectionInfo_.status != ConnectionStatus::connected || !server) co_return true;
  co_await switchServer(server, notificationText_.value_or(server->remark()), stopLabel_.value_or(""),
                        serverName_.value_or(server->remark()));
  // switchServer returns no result, so the answer comes from the state that handleConnectionUpdate
  // last recorded.
  co_return connectionInfo_.status == ConnectionStatus::connected;
}

toolkit::Future<bool> XrayProvider::setProxyClient(ProxyClient client) {
  if (client == proxyClient_) co_return true;
  // Set before applySettings runs, because connectToServer passes proxyClient_ to the service when
  // it reconnects.
  proxyClient_ = client;
  notifyListeners();
  co_await ports_.preferences->setString(kProxyClientKey, proxyClientId(client));
  co_return co_await applySettings();
}

toolkit::Future<void> XrayProvider::setSmartConnectEnabled(bool enabled) {
  if (enabled == smartConnectEnabled_) co_return;
  smartConnectEnabled_ = enabled;
  notifyListeners();
  // The new value already holds in memory; when the write fails it lasts for this run and the
  // caller is not told.
  try {
    co_await ports_.preferences->setBool(kSmartConnectKey, enabled);
  } catch (...) {
  }
}

toolkit::Future<void> XrayProvider::setAutoConnectEnabled(bool enabled) {
  if (enabled == autoConnectEnabled_) co_return;
  autoConnectEnabled_ = enabled;
  notifyListeners();
  co_await ports_.preferences->setBool(kAutoConnectKey, enabled);
}

void XrayProvider::clearError() {
  setError({});
  notifyListeners();
}

// Gives an empty string when the fetcher fails. A failed service start is passed over as well, and
// the fetcher is asked all the same.
toolkit::Future<std::string> XrayProvider::getDeviceHwid() {
  try {
    co_await service_->initialize();
  } catch (...) {
  }
  try {
    co_return co_await ports_.fetcher->getDeviceHwid();
  } catch (...) {
  }
  co_return std::string();
}

// The flag goes first, so that a coroutine resumed by one of the later steps already sees the
// provider as gone. The base class is disposed last, after the sources that could still cause a
// notification.
void XrayProvider::dispose() {
  *alive_ = false;
  connectionSubscription_.cancel();
  prefetchWaits_.end();
  service_->dispose();
  ChangeNotifier::dispose();
}

}  // namespace app
