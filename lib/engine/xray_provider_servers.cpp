// The servers' latencies and the favourite servers.
#include <chrono>

#include "lib/engine/xray_provider.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Gap between the two measurements that prefetchLatenciesOnce makes of one server.
constexpr toolkit::Duration kWarmUpPause = 120ms;
constexpr toolkit::Duration kPrefetchPause = 700ms;
constexpr int kPrefetchNotifyEvery = 5;

}  // namespace

// Measures one server on request. A failed measurement is logged and comes back as none, so a
// caller sees no exception from getLatency. The lifetime token is taken before the wait, so it can
// tell afterwards whether this provider is still in use.
toolkit::Future<std::optional<int>> XrayProvider::testServerDelay(ProtocolConfigPtr config) {
  const toolkit::LifetimeToken alive = lifetime_.token();
  std::optional<int> latency;
  try {
    latency = co_await service_->getLatency(config);
  } catch (...) {
    appLog("Measuring the latency of " + config->remark() + " failed: " + describeError(std::current_exception()));
    latency.reset();
  }
  // A provider disposed meanwhile (the application ending) keeps nothing.
  if (!alive.alive()) co_return latency;
  // A failed measurement leaves the value recorded earlier in place and notifies nobody.
  if (latency) {
    latencies_.record(config->id(), *latency);
    notifyListeners();
  }
  co_return latency;
}

std::optional<int> XrayProvider::getCachedLatency(const std::string& configId) const { return latencies_.get(configId); }

// Measures the servers one after another, each twice with a pause between, and records only the
// second result. A server that fails is logged and skipped, and the loop goes on.
toolkit::Future<void> XrayProvider::prefetchLatenciesOnce(std::vector<ProtocolConfigPtr> servers) {
  if (latencies_.prefetched() || servers.empty()) co_return;
  // Marked before the first wait, so a second call made while this one is still measuring returns
  // at once.
  latencies_.markPrefetched();
  int counted = 0;
  for (const auto& server : servers) {
    // Skips servers that already have a value, such as one testServerDelay recorded while this
    // loop was waiting.
    if (latencies_.contains(server->id())) continue;
    try {
      // The result is dropped on purpose: this call only warms up the path, and even its failure
      // does not stop the second measurement.
      co_await waits_.guard(service_->getLatency(server));
    } catch (...) {
      appLog("Warming up the latency of " + server->remark() + " failed: " + describeError(std::current_exception()));
    }
    co_await waits_.guard(toolkit::delay(kWarmUpPause));
    std::optional<int> latency;
    try {
      latency = co_await waits_.guard(service_->getLatency(server));
    } catch (...) {
      appLog("Measuring the latency of " + server->remark() + " failed: " + describeError(std::current_exception()));
    }
    if (latency) {
      latencies_.recordBest(server->id(), *latency);
      // Counts successes only. With 12 of them, listeners hear after the 5th and the 10th, and the
      // call after the loop covers the last two.
      if (++counted % kPrefetchNotifyEvery == 0) notifyListeners();
    }
    co_await waits_.guard(toolkit::delay(kPrefetchPause));
  }
  notifyListeners();
}

void XrayProvider::clearLatencyCache() {
  latencies_.clear();
  notifyListeners();
}

bool XrayProvider::isFavoriteServer(const std::string& subscriptionId, const std::string& remark) const {
  return catalogue_.isFavorite(subscriptionId, remark);
}

toolkit::Future<void> XrayProvider::toggleFavoriteServer(std::string subscriptionId, std::string remark) {
  if (!catalogue_.toggleFavorite(subscriptionId, remark)) co_return;
  // The save logs a storage failure itself and does not pass it on, so listeners still learn of
  // the toggle, which stays in memory.
  co_await waits_.guardPending(saveFavoriteServersPreference());
  notifyListeners();
}

std::vector<ProtocolConfigPtr> XrayProvider::prioritizeFavorites(const std::string& subscriptionId,
                                                                 const std::vector<ProtocolConfigPtr>& servers) const {
  return catalogue_.prioritizeFavorites(subscriptionId, servers);
}

// Favourites are handed to the catalogue only once the read has succeeded; a failed read is logged
// and leaves them as they were.
toolkit::Future<void> XrayProvider::loadFavoriteServersPreference() {
  try {
    catalogue_.readFavorites(co_await waits_.guardPending(ports_.preferences->getString(kFavoriteServersKey)));
  } catch (...) {
    appLog("Reading the favourite servers failed: " + describeError(std::current_exception()));
  }
}

toolkit::Future<void> XrayProvider::saveFavoriteServersPreference() {
  try {
    co_await waits_.guardPending(ports_.preferences->setString(kFavoriteServersKey, catalogue_.favoritesJson()));
  } catch (...) {
    appLog("Storing the favourite servers failed: " + describeError(std::current_exception()));
  }
}

// Writes and notifies only when the catalogue reports a change, so a pass that alters nothing
// costs no storage write.
toolkit::Future<void> XrayProvider::reconcileFavoriteServersForAll() {
  if (catalogue_.reconcileAllFavorites()) {
    co_await waits_.guardPending(saveFavoriteServersPreference());
    notifyListeners();
  }
}

}  // namespace app
