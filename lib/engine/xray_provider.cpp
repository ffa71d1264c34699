/*
 * Loads the stored servers and subscriptions at start, keeps the active subscription pointing at
 * one that exists, and passes connection requests on to the controller. The constructor starts
 * initialize(), whose steps fill the catalogue that the controller also works with. Load
 * operations catch their failures, put them into the error text and answer with an outcome. Waits
 * made here go through waits_, which dispose() and the destructor end, so no operation resumes
 * into a provider that is gone.
 */
#include "lib/engine/xray_provider.h"

#include "lib/subscriptions/subscription_expiry_notification_service.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"

namespace app {

// The parameters are moved from, so connection_ has to be given the members, which are declared
// before it. Loading starts in the body because ready_ is declared ahead of catalogue_ and
// connection_: set in the initializer list, it would run initialize() on members not yet built.
XrayProvider::XrayProvider(std::shared_ptr<BaseXrayService> service, EnginePorts ports)
    : service_(std::move(service)),
      ports_(std::move(ports)),
      connection_(service_, ports_.preferences, catalogue_, latencies_,
                  {.changed = [this] { notifyListeners(); },
                   .showError = [this](std::string text) { setError(std::move(text)); }}) {
  ready_ = initialize();
}

XrayProvider::~XrayProvider() {
  lifetime_.end();
  waits_.end();
}

toolkit::Future<void> XrayProvider::initialize() {
  isLoading_ = true;
  notifyListeners();
  // Kept beyond the handler so that success and failure meet in the same ending, where loading is
  // switched off and the listeners are told.
  std::exception_ptr failure;
  try {
    // The order matters: favourites are read before loadConfigs() reconciles them, and the
    // subscriptions are loaded before the active id is checked against them. loadConfigs() and
    // loadSubscriptions() answer failures with an outcome instead of throwing, so the steps after
    // them still run.
    co_await waits_.guardPending(connection_.loadChoices());
    co_await waits_.guardPending(loadFavoriteServersPreference());
    co_await waits_.guardPending(service_->initialize());
    appLog("Xray service initialized");
    connection_.followConnectionRecords();
    co_await waits_.guardPending(loadConfigs());
    co_await waits_.guardPending(loadSubscriptions());
    co_await waits_.guardPending(restoreActiveSubscription());
    co_await waits_.guardPending(syncActiveSubscriptionExpiryNotification());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError("Initialization failed: " + describeError(failure));
    appLog(error_);
  } else {
    co_await waits_.guardPending(connection_.adoptRunningConnection());
    setError({});
  }
  isLoading_ = false;
  notifyListeners();
  // Not awaited, so ready() completes without waiting for a connection. This is reached after a
  // failed start too.
  toolkit::unawaited(connection_.autoConnectOnLaunch());
}

toolkit::Future<EngineOutcome> XrayProvider::loadConfigs() {
  std::exception_ptr failure;
  try {
    // The store is read before the catalogue changes, so a failed read leaves the previous servers
    // in place. The selection and the favourites are settled afterwards, against the new list.
    catalogue_.setConfigs(co_await waits_.guardPending(ports_.store->loadConfigs()));
    catalogue_.keepSelectionValid();
    co_await waits_.guardPending(reconcileFavoriteServersForAll());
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
    catalogue_.setSubscriptions(co_await waits_.guardPending(ports_.store->loadSubscriptions()));
    appLog("Loaded " + std::to_string(catalogue_.subscriptions().size()) + " subscriptions");
    co_await waits_.guardPending(reconcileFavoriteServersForAll());
    // With "b" active and a reloaded list of "a" and "c", "a" becomes active. The selection is
    // then checked again and the new id stored before the listeners are told. A failed store is
    // only logged and does not fail the load.
    if (fallBackFromStaleActiveSubscription()) {
      catalogue_.keepSelectionValid();
      co_await waits_.guardPending(storeFallBackActiveSubscription());
      co_await waits_.guardPending(syncActiveSubscriptionExpiryNotification());
    }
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

toolkit::Future<void> XrayProvider::restoreActiveSubscription() {
  std::optional<std::string> id;
  bool pointsNowhere = false;
  try {
    id = co_await waits_.guardPending(ports_.store->loadActiveSubscriptionId());
  } catch (const platform::PreferenceException&) {
    pointsNowhere = true;  // a value of another type
  }
  // Set before the check, which reads the id from the catalogue. When the store answers with no
  // id, nothing counts as stale and no subscription is made active. Exceptions other than
  // PreferenceException go to the caller.
  catalogue_.setActiveSubscriptionId(id);
  if (fallBackFromStaleActiveSubscription(pointsNowhere)) co_await waits_.guardPending(storeFallBackActiveSubscription());
}

toolkit::Future<void> XrayProvider::storeFallBackActiveSubscription() {
  std::exception_ptr failure;
  try {
    co_await waits_.guardPending(ports_.store->saveActiveSubscriptionId(catalogue_.activeSubscriptionId()));
  } catch (...) {
    failure = std::current_exception();
  }
  // Active for this run all the same.
  if (failure) appLog("Saving the active subscription failed: " + describeError(failure));
}

bool XrayProvider::fallBackFromStaleActiveSubscription(bool pointsNowhere) {
  const std::optional<std::string>& id = catalogue_.activeSubscriptionId();
  if (id && !catalogue_.findSubscription(*id)) pointsNowhere = true;
  // With no subscriptions there is nothing to fall back to, so even a stale id stays as it is and
  // can match again after a later load.
  if (!pointsNowhere || catalogue_.subscriptions().empty()) return false;
  catalogue_.setActiveSubscriptionId(catalogue_.subscriptions().front().id);
  appLog("The active subscription names no subscription; the first one is active");
  return true;
}

// Text and reason are replaced together; leaving out the reason clears the old one, so it cannot
// outlive its text. Listeners are not told here, which is left to the callers.
void XrayProvider::setError(std::string text, SubscriptionFailure failure) {
  error_ = std::move(text);
  subscriptionFailure_ = failure;
}

toolkit::Future<void> XrayProvider::syncActiveSubscriptionExpiryNotification(const Subscription* subscription) {
  auto& expiry = SubscriptionExpiryNotificationService::instance();
  if (!catalogue_.activeSubscriptionId()) {
    co_await waits_.guardPending(expiry.cancel());
    co_return;
  }
  // A copy, because the catalogue's entries may move or vanish while the wait below is pending. It
  // stays empty when the active id names no subscription, and the expiry service then gets null.
  std::optional<Subscription> target;
  if (subscription != nullptr) {
    target = *subscription;
  } else if (const Subscription* found = catalogue_.findSubscription(*catalogue_.activeSubscriptionId())) {
    target = *found;
  }
  co_await waits_.guardPending(expiry.syncForActiveSubscription(target ? &*target : nullptr));
}

toolkit::Future<void> XrayProvider::setActiveSubscription(std::optional<std::string> id) {
  catalogue_.setActiveSubscriptionId(std::move(id));
  // Runs before the save, so that the id stored is the one really in use. An empty id is no stale
  // id: it is stored as none, and the expiry notification is cancelled below.
  fallBackFromStaleActiveSubscription();
  // Unlike the save after a fall-back, a failure here reaches the caller.
  co_await waits_.guardPending(ports_.store->saveActiveSubscriptionId(catalogue_.activeSubscriptionId()));
  catalogue_.keepSelectionValid();
  co_await waits_.guardPending(syncActiveSubscriptionExpiryNotification());
  notifyListeners();
}

void XrayProvider::setSelectedConfig(ProtocolConfigPtr config) {
  catalogue_.select(std::move(config));
  notifyListeners();
}

// This and the other forwarding calls return the controller's own future, so its result and
// failures arrive unchanged. State changes reach the listeners through the callback given to the
// controller in the constructor.
toolkit::Future<void> XrayProvider::connectToServer(ProtocolConfigPtr config, std::string notificationText,
                                                    std::string stopLabel, std::string serverName) {
  return connection_.connectToServer(std::move(config), std::move(notificationText), std::move(stopLabel),
                                     std::move(serverName));
}

toolkit::Future<void> XrayProvider::switchServer(ProtocolConfigPtr config, std::string notificationText,
                                                 std::string stopLabel, std::string serverName) {
  return connection_.switchServer(std::move(config), std::move(notificationText), std::move(stopLabel),
                                  std::move(serverName));
}

toolkit::Future<void> XrayProvider::disconnect() { return connection_.disconnect(); }

toolkit::Future<bool> XrayProvider::applySettings() { return connection_.applySettings(); }

toolkit::Future<bool> XrayProvider::setProxyClient(ProxyClient client) { return connection_.setProxyClient(client); }

toolkit::Future<void> XrayProvider::setSmartConnectEnabled(bool enabled) {
  return connection_.setSmartConnectEnabled(enabled);
}

toolkit::Future<void> XrayProvider::setAutoConnectEnabled(bool enabled) {
  return connection_.setAutoConnectEnabled(enabled);
}

toolkit::Future<bool> XrayProvider::connectSmartly(std::vector<ProtocolConfigPtr> servers, std::string failureText,
                                                   ServerText notificationTextOf, std::string stopLabel,
                                                   ServerText nameOf) {
  return connection_.connectSmartly(std::move(servers), std::move(failureText), std::move(notificationTextOf),
                                    std::move(stopLabel), std::move(nameOf));
}

void XrayProvider::clearError() {
  setError({});
  notifyListeners();
}

// Does not pass failures of either step on: an empty text means that the id could not be read. The
// service is initialized here as well as at the start, and a failure of that is logged without
// giving up the read.
toolkit::Future<std::string> XrayProvider::getDeviceHwid() {
  try {
    co_await waits_.guardPending(service_->initialize());
  } catch (...) {
    appLog("Starting the connection service failed, reading the device id anyway: " +
           describeError(std::current_exception()));
  }
  try {
    co_return co_await waits_.guardPending(ports_.fetcher->getDeviceHwid());
  } catch (...) {
    appLog("Reading the device id failed: " + describeError(std::current_exception()));
  }
  co_return std::string();
}

// The controller is disposed before the service it uses. The notifier base goes last, so a change
// the controller reports while closing still finds it working. The service is shared, but it is
// disposed here, so other holders must not count on it afterwards.
void XrayProvider::dispose() {
  lifetime_.end();
  connection_.dispose();
  waits_.end();
  service_->dispose();
  ChangeNotifier::dispose();
}

}  // namespace app
