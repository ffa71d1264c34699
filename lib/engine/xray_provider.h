// The application's connection state: servers and subscriptions, the selection, the connection
// with its error text and the user's connection choices. Screens read its properties, call its
// operations and rebuild when it notifies. The connection itself is the ConnectionController's;
// this forwards to it. Everything runs on the application loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/engine/connection_controller.h"
#include "lib/engine/connection_info.h"
#include "lib/engine/engine_ports.h"
#include "lib/engine/latency_cache.h"
#include "lib/engine/proxy_client.h"
#include "lib/engine/xray_service.h"
#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/server_catalogue.h"
#include "lib/subscriptions/subscription.h"
#include "lib/subscriptions/subscription_failure.h"
#include "lib/subscriptions/subscription_parser.h"
#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/async/lifetime.h"
#include "toolkit/async/sequenced_queue.h"
#include "toolkit/foundation/change_notifier.h"

namespace app {

inline constexpr char kFavoriteServersKey[] = "favorite_servers_by_subscription";

// The start of the error text of a failed download or parse of a subscription.
inline constexpr char kSubscriptionUpdateFailedPrefix[] = "Failed to update subscription: ";

// What one subscription or store operation did, for the screens: `ok` when all of it succeeded,
// else `error` holds the text it set (also in error(), unless it was silent). `count`: servers
// the subscription holds after an add, update or import; servers removed; configs or
// subscriptions loaded. `failure` tells why a subscription operation failed.
struct EngineOutcome {
  bool ok = false;
  std::string error;
  size_t count = 0;
  SubscriptionFailure failure;
};

class XrayProvider : public toolkit::ChangeNotifier {
 public:
  // Starts loading at once; `ready()` completes when the start has ended.
  XrayProvider(std::shared_ptr<BaseXrayService> service, EnginePorts ports);
  ~XrayProvider() override;

  toolkit::Future<void> ready() const { return ready_; }

  // Readable state.
  const std::vector<ProtocolConfigPtr>& configs() const { return catalogue_.configs(); }
  const std::vector<Subscription>& subscriptions() const { return catalogue_.subscriptions(); }
  bool isLoading() const { return isLoading_; }
  const std::string& error() const { return error_; }
  // Why the subscription operation whose text error() holds failed; none when error() is empty
  // or came from elsewhere.
  const SubscriptionFailure& subscriptionFailure() const { return subscriptionFailure_; }
  bool isConnecting() const { return connection_.isConnecting(); }
  const ConnectionInfo& connectionInfo() const { return connection_.connectionInfo(); }
  ProxyClient proxyClient() const { return connection_.proxyClient(); }
  bool autoConnectEnabled() const { return connection_.autoConnectEnabled(); }
  bool smartConnectEnabled() const { return connection_.smartConnectEnabled(); }
  const std::optional<std::string>& activeSubscriptionId() const { return catalogue_.activeSubscriptionId(); }
  const ProtocolConfigPtr& selectedConfig() const { return catalogue_.selected(); }
  bool isSmartConnecting() const { return connection_.isSmartConnecting(); }
  bool smartConnectCancelled() const { return connection_.smartConnectCancelled(); }
  // The last failed connect outside smart connect, and the last lost connection; a screen tells
  // each once (its serial grows with each).
  const ConnectFailure& connectFailure() const { return connection_.connectFailure(); }
  // Why the last smart connect run stopped before it tried every server; none when it did not.
  ConnectFailureKind smartConnectFailure() const { return connection_.smartConnectFailure(); }
  ProtocolConfigPtr activeConfig() const { return connection_.activeConfig(); }
  BaseXrayService& service() { return *service_; }

  // Connection state.
  toolkit::Future<EngineOutcome> loadConfigs();
  toolkit::Future<EngineOutcome> loadSubscriptions();
  // The stored active subscription. One that names no subscription, or a stored value of
  // another type, points nowhere: the first subscription is active instead (and stored).
  toolkit::Future<void> restoreActiveSubscription();
  // An id that names no subscription makes the first one active, as at the start.
  toolkit::Future<void> setActiveSubscription(std::optional<std::string> id);
  void setSelectedConfig(ProtocolConfigPtr config);
  toolkit::Future<void> connectToServer(ProtocolConfigPtr config, std::string notificationText, std::string stopLabel,
                                        std::string serverName);
  toolkit::Future<void> switchServer(ProtocolConfigPtr config, std::string notificationText, std::string stopLabel,
                                     std::string serverName);
  toolkit::Future<void> disconnect();
  toolkit::Future<bool> applySettings();
  toolkit::Future<bool> setProxyClient(ProxyClient client);
  toolkit::Future<void> setSmartConnectEnabled(bool enabled);
  toolkit::Future<void> setAutoConnectEnabled(bool enabled);
  void clearError();
  toolkit::Future<std::string> getDeviceHwid();
  void dispose() override;

  // Smart connect, latency and favourites.
  using ServerText = ConnectionController::ServerText;
  toolkit::Future<bool> connectSmartly(std::vector<ProtocolConfigPtr> servers, std::string failureText,
                                       ServerText notificationTextOf, std::string stopLabel, ServerText nameOf);
  // The order smart connect tries the servers in.
  std::vector<ProtocolConfigPtr> smartConnectOrder(const std::vector<ProtocolConfigPtr>& servers) const {
    return connection_.smartConnectOrder(servers);
  }
  toolkit::Future<std::optional<int>> testServerDelay(ProtocolConfigPtr config);
  std::optional<int> getCachedLatency(const std::string& configId) const;
  toolkit::Future<void> prefetchLatenciesOnce(std::vector<ProtocolConfigPtr> servers);
  // Whether prefetchLatenciesOnce has run since the cache was last cleared (a call does nothing).
  bool latenciesPrefetched() const { return latencies_.prefetched(); }
  void clearLatencyCache();
  bool isFavoriteServer(const std::string& subscriptionId, const std::string& remark) const;
  toolkit::Future<void> toggleFavoriteServer(std::string subscriptionId, std::string remark);
  std::vector<ProtocolConfigPtr> prioritizeFavorites(const std::string& subscriptionId,
                                                     const std::vector<ProtocolConfigPtr>& servers) const;
  const std::map<std::string, RemarkSet>& favorites() const { return catalogue_.favorites(); }

  // Counts of changes, for screens that keep what they work out from this state: each grows
  // whenever its part changes. The server list: the servers, the subscriptions and the active
  // subscription id.
  uint64_t serverListVersion() const { return catalogue_.serverListVersion(); }
  uint64_t latencyVersion() const { return latencies_.version(); }
  uint64_t favoritesVersion() const { return catalogue_.favoritesVersion(); }

  // Subscriptions.
  toolkit::Future<EngineOutcome> addSubscription(std::string url);
  toolkit::Future<EngineOutcome> addSubscriptionWithName(std::string url, std::string name);
  toolkit::Future<EngineOutcome> updateSubscription(Subscription subscription);
  toolkit::Future<bool> updateSubscriptionWithResult(Subscription subscription, bool silentFailure = false);
  // updateSubscriptionWithResult, answering the whole outcome.
  toolkit::Future<EngineOutcome> refreshSubscription(Subscription subscription, bool silentFailure);
  toolkit::Future<EngineOutcome> importSubscriptionFromLink(std::string link);
  toolkit::Future<EngineOutcome> removeSubscription(Subscription subscription);
  // The name a new subscription of this address gets.
  std::string buildSubscriptionName(const std::string& url) const;

 private:
  toolkit::Future<void> initialize();
  // The one place where an active id that points nowhere (`pointsNowhere`, or an id that names no
  // subscription) gives way to the first subscription, when there is one; true when it did. The
  // caller stores the new id.
  bool fallBackFromStaleActiveSubscription(bool pointsNowhere = false);
  // Stores the id a fall-back made active; a failure is logged, the id stays active this run.
  toolkit::Future<void> storeFallBackActiveSubscription();
  toolkit::Future<void> syncActiveSubscriptionExpiryNotification(const Subscription* subscription = nullptr);
  toolkit::Future<void> loadFavoriteServersPreference();
  toolkit::Future<void> saveFavoriteServersPreference();
  toolkit::Future<void> reconcileFavoriteServersForAll();
  struct DownloadedServers {
    FetchedSubscription fetched;
    SubscriptionParseResult parsed;
  };
  enum class NewSubscriptionSource { added, imported };
  void setError(std::string text, SubscriptionFailure failure = {});
  toolkit::Future<EngineOutcome> addNewSubscription(std::string url, std::optional<std::string> name,
                                                    NewSubscriptionSource source);
  toolkit::Future<EngineOutcome> updateSubscriptionInternal(std::string subscriptionId, bool silentFailure);
  toolkit::Future<EngineOutcome> runSubscriptionUpdate(std::string subscriptionId, bool silentFailure);
  // Downloads and parses; content with no server fails (NoServersFound) and changes nothing.
  toolkit::Future<DownloadedServers> downloadServers(std::string url, std::string name);
  // Puts the servers in place of the subscription's and stores both; a server that was there
  // before (the same share link) keeps its id.
  toolkit::Future<void> storeDownloadedServers(std::string subscriptionId, DownloadedServers downloaded);

  std::shared_ptr<BaseXrayService> service_;
  EnginePorts ports_;
  toolkit::Lifetime lifetime_;  // ends at dispose()
  toolkit::Future<void> ready_;

  ServerCatalogue catalogue_;
  bool isLoading_ = false;
  std::string error_;
  SubscriptionFailure subscriptionFailure_;

  LatencyCache latencies_;
  // Every wait of the operations: they end at dispose() and never resume into a provider gone.
  toolkit::GuardedWaits waits_;
  ConnectionController connection_;

  // Updates of one subscription run one after another; a queue lives while its updates do.
  std::map<std::string, std::unique_ptr<toolkit::SequencedQueue>> updateQueues_;
};

}  // namespace app
