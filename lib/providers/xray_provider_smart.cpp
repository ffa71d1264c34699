// Smart connect, the latency cache, auto-connect on launch and favourites.
#include <algorithm>
#include <chrono>

#include "lib/providers/xray_provider.h"
#include "lib/services/app_log.h"
#include "lib/services/plugin_channel.h"
#include "lib/utils/text.h"
#include "toolkit/async/clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr toolkit::Duration kStablePoll = 600ms;
// With 600 ms between looks this allows about 42 of them, fewer when the status calls themselves
// take time.
constexpr toolkit::Duration kStableWait = 25s;
constexpr toolkit::Duration kBetweenServers = 1s;
constexpr toolkit::Duration kWarmUpPause = 120ms;
constexpr toolkit::Duration kPrefetchPause = 700ms;
constexpr int kPrefetchNotifyEvery = 5;
// The pause follows each failed try, the last included, so 20 tries add 60 s of pauses to the time
// of the measurements.
constexpr int kAutoConnectTries = 20;
constexpr toolkit::Duration kAutoConnectRetry = 3s;

// The remark is the sole sign of a bridge, matched in any letter case, so renaming a server can
// move it within the smart connect order.
bool isWhitelistBridge(const ProtocolConfigPtr& config) {
  return toLowerUnicode(config->remark()).find("обход бс") != std::string::npos;
}

}  // namespace

// Puts the two quickest ordinary servers first, then the bridges, then the remaining ordinary
// ones, each group keeping its order by latency. Sorted as P1, B1, P2, P3, B2 with B for bridges,
// the result is P1, P2, B1, B2, P3.
std::vector<ProtocolConfigPtr> XrayProvider::smartConnectOrder(const std::vector<ProtocolConfigPtr>& servers) const {
  const std::vector<ProtocolConfigPtr> sorted = latencies_.fastestFirst(servers);
  std::vector<ProtocolConfigPtr> plain;
  std::vector<ProtocolConfigPtr> bridges;
  for (const auto& server : sorted) (isWhitelistBridge(server) ? bridges : plain).push_back(server);
  std::vector<ProtocolConfigPtr> order;
  // Limited by the size because the iterator sums below must not pass the end when there are fewer
  // than two ordinary servers.
  const size_t head = std::min<size_t>(2, plain.size());
  order.insert(order.end(), plain.begin(), plain.begin() + head);
  order.insert(order.end(), bridges.begin(), bridges.end());
  order.insert(order.end(), plain.begin() + head, plain.end());
  return order;
}

// Tries the servers one after another and gives true for the first that connects, reaches the
// connected state and passes the tunnel probe. An empty list and a run in which no server passes
// set failureText; a cancelled run gives false without that text.
toolkit::Future<bool> XrayProvider::connectSmartly(std::vector<ProtocolConfigPtr> servers, std::string failureText,
                                                   ServerText notificationTextOf, std::string stopLabel,
                                                   ServerText nameOf) {
  if (servers.empty()) {
    setError(failureText);
    notifyListeners();
    co_return false;
  }
  // One run at a time: a second call gives false at once and leaves the state of the running one
  // alone.
  if (isSmartConnecting_) co_return false;
  isSmartConnecting_ = true;
  smartConnectCancelled_ = false;
  notifyListeners();
  bool succeeded = false;
  std::exception_ptr failure;
  // A provider disposed during a run (the application ending) ends it at the next step.
  auto alive = alive_;
  try {
    const std::vector<ProtocolConfigPtr> order = smartConnectOrder(servers);
    for (const auto& server : order) {
      if (smartConnectCancelled_) break;
      appLog("Smart connect trying " + server->remark());
      // connectToServer returns no result and keeps its own failures as error text, so the status
      // polled next decides whether this server worked.
      co_await connectToServer(server, notificationTextOf(server), stopLabel, nameOf(server));
      if (!*alive) co_return false;
      bool stable = co_await waitForVpnStable();
      if (!*alive) co_return false;
      // Leaves the loop without stopConnection, because disconnect(), which sets the flag, stops
      // the connection itself.
      if (smartConnectCancelled_) break;
      if (stable) {
        // A connected status shows just that the service is up; the probe must also succeed before
        // the server is chosen.
        bool verified = co_await service_->probeTunnel();
        if (!*alive) co_return false;
        if (smartConnectCancelled_) break;
        if (verified) {
          setSelectedConfig(server);
          setError({});
          appLog("Smart connect succeeded with " + server->remark());
          succeeded = true;
          break;
        }
        appLog("Smart connect: " + server->remark() + " failed health check, trying next server");
      } else {
        appLog("Smart connect: " + server->remark() + " failed to reach connected state");
      }
      // The failed server has to be stopped before the next is tried, and the pause after it
      // separates the two attempts.
      co_await stopConnection();
      if (!*alive) co_return false;
      co_await toolkit::delay(kBetweenServers);
      if (!*alive) co_return false;
    }
    if (!succeeded && !smartConnectCancelled_) {
      setError(failureText);
      appLog(failureText);
      notifyListeners();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Done before the rethrow, because a flag left set would make each later run give up at the
  // guard above.
  isSmartConnecting_ = false;
  notifyListeners();
  if (failure) std::rethrow_exception(failure);
  co_return succeeded;
}

// Polls until the service reports connected. A status call that throws counts as disconnected and
// is tried again. Time is checked after the status, so a connection that comes up during the last
// pause is still accepted, slightly past 25 s.
toolkit::Future<bool> XrayProvider::waitForVpnStable() {
  auto alive = alive_;
  const auto startedAt = toolkit::Clock::current().monotonic();
  while (true) {
    ConnectionStatus status = ConnectionStatus::disconnected;
    try {
      status = co_await service_->getConnectionStatus();
    } catch (...) {
    }
    if (!*alive) co_return false;
    if (status == ConnectionStatus::connected) co_return true;
    if (toolkit::Clock::current().monotonic() - startedAt >= kStableWait) co_return false;
    co_await toolkit::delay(kStablePoll);
    if (!*alive) co_return false;
  }
}

toolkit::Future<std::optional<int>> XrayProvider::testServerDelay(ProtocolConfigPtr config) {
  auto alive = alive_;
  std::optional<int> latency;
  try {
    latency = co_await service_->getLatency(config);
  } catch (...) {
    latency.reset();
  }
  // A provider disposed meanwhile (the application ending) keeps nothing.
  if (!*alive) co_return latency;
  // A failed measurement returns empty and leaves an older cached value in place.
  if (latency) {
    latencies_.record(config->id(), *latency);
    notifyListeners();
  }
  co_return latency;
}

std::optional<int> XrayProvider::getCachedLatency(const std::string& configId) const { return latencies_.get(configId); }

// Measures in turn the servers that have no cached latency, once until the cache's mark is reset.
// The waits go through prefetchWaits_, which dispose() ends.
toolkit::Future<void> XrayProvider::prefetchLatenciesOnce(std::vector<ProtocolConfigPtr> servers) {
  if (latencies_.prefetched() || servers.empty()) co_return;
  // Marked before the first wait, so that a second call made during the run returns at once
  // instead of measuring the same servers again.
  latencies_.markPrefetched();
  int counted = 0;
  for (const auto& server : servers) {
    if (latencies_.contains(server->id())) continue;
    try {
      // The first result is thrown away: this call just warms up the path, and the measurement
      // after the short pause is the one recorded.
      co_await prefetchWaits_.guard(service_->getLatency(server));
    } catch (...) {
    }
    co_await prefetchWaits_.guard(toolkit::delay(kWarmUpPause));
    std::optional<int> latency;
    try {
      latency = co_await prefetchWaits_.guard(service_->getLatency(server));
    } catch (...) {
    }
    if (latency) {
      latencies_.recordBest(server->id(), *latency);
      // Listeners hear of every fifth result, not each one: with 12 measured servers they are told
      // after 5 and 10, and the call after the loop covers the last two.
      if (++counted % kPrefetchNotifyEvery == 0) notifyListeners();
    }
    co_await prefetchWaits_.guard(toolkit::delay(kPrefetchPause));
  }
  notifyListeners();
}

void XrayProvider::clearLatencyCache() {
  latencies_.clear();
  notifyListeners();
}

// Waits for the chosen server to become reachable and then connects to it once. It ends quietly
// when the option is off, there is no server to use, or the status is no longer disconnected.
toolkit::Future<void> XrayProvider::autoConnectOnLaunch() {
  if (!autoConnectEnabled_) co_return;
  std::optional<std::string> lastServerId;
  try {
    lastServerId = co_await ports_.preferences->getString(kLastServerIdKey);
  } catch (...) {
  }
  ProtocolConfigPtr server = catalogue_.autoConnectServer(lastServerId);
  if (!server) co_return;
  auto alive = alive_;
  for (int attempt = 0; attempt < kAutoConnectTries; ++attempt) {
    if (!*alive || connectionInfo_.status != ConnectionStatus::disconnected) co_return;
    std::optional<int> latency = co_await service_->getLatency(server);
    if (!*alive) co_return;
    if (latency) {
      // Checked again because the user may have started a connection while the latency was
      // measured; connecting now would replace it.
      if (connectionInfo_.status != ConnectionStatus::disconnected) co_return;
      appLog("Auto-connecting to " + server->remark());
      setSelectedConfig(server);
      co_await connectToServer(server, server->remark(), "", server->remark());
      co_return;
    }
    co_await toolkit::delay(kAutoConnectRetry);
  }
  appLog("Auto-connect skipped: " + server->remark() + " unreachable");
}

bool XrayProvider::isFavoriteServer(const std::string& subscriptionId, const std::string& remark) const {
  return catalogue_.isFavorite(subscriptionId, remark);
}

toolkit::Future<void> XrayProvider::toggleFavoriteServer(std::string subscriptionId, std::string remark) {
  // Nothing is saved or announced when the catalogue reports no change.
  if (!catalogue_.toggleFavorite(subscriptionId, remark)) co_return;
  co_await saveFavoriteServersPreference();
  notifyListeners();
}

std::vector<ProtocolConfigPtr> XrayProvider::prioritizeFavorites(const std::string& subscriptionId,
                                                                 const std::vector<ProtocolConfigPtr>& servers) const {
  return catalogue_.prioritizeFavorites(subscriptionId, servers);
}

toolkit::Future<void> XrayProvider::loadFavoriteServersPreference() {
  try {
    catalogue_.readFavorites(co_await ports_.preferences->getString(kFavoriteServersKey));
  } catch (...) {
  }
}

toolkit::Future<void> XrayProvider::saveFavoriteServersPreference() {
  // A failed write is swallowed here, so callers such as removeSubscription carry on with their
  // remaining saves.
  try {
    co_await ports_.preferences->setString(kFavoriteServersKey, catalogue_.favoritesJson());
  } catch (...) {
  }
}

toolkit::Future<void> XrayProvider::reconcileFavoriteServersForAll() {
  // The write and the notification are skipped when the favourites already fit, which matters
  // because each load of servers or subscriptions comes through here.
  if (catalogue_.reconcileAllFavorites()) {
    co_await saveFavoriteServersPreference();
    notifyListeners();
  }
}

}  // namespace app
