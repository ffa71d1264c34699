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
constexpr toolkit::Duration kStableWait = 25s;
constexpr toolkit::Duration kBetweenServers = 1s;
constexpr toolkit::Duration kWarmUpPause = 120ms;
constexpr toolkit::Duration kPrefetchPause = 700ms;
constexpr int kPrefetchNotifyEvery = 5;
constexpr int kAutoConnectTries = 20;
constexpr toolkit::Duration kAutoConnectRetry = 3s;

bool isWhitelistBridge(const ProtocolConfigPtr& config) {
  return toLowerUnicode(config->remark()).find("обход бс") != std::string::npos;
}

}  // namespace

std::vector<ProtocolConfigPtr> XrayProvider::smartConnectOrder(const std::vector<ProtocolConfigPtr>& servers) const {
  std::vector<ProtocolConfigPtr> sorted = servers;
  std::stable_sort(sorted.begin(), sorted.end(), [this](const ProtocolConfigPtr& a, const ProtocolConfigPtr& b) {
    auto la = getCachedLatency(a->id());
    auto lb = getCachedLatency(b->id());
    if (la.has_value() != lb.has_value()) return la.has_value();
    if (la && lb && *la != *lb) return *la < *lb;
    return utf16Units(a->remark()) < utf16Units(b->remark());
  });
  std::vector<ProtocolConfigPtr> plain;
  std::vector<ProtocolConfigPtr> bridges;
  for (const auto& server : sorted) (isWhitelistBridge(server) ? bridges : plain).push_back(server);
  std::vector<ProtocolConfigPtr> order;
  const size_t head = std::min<size_t>(2, plain.size());
  order.insert(order.end(), plain.begin(), plain.begin() + head);
  order.insert(order.end(), bridges.begin(), bridges.end());
  order.insert(order.end(), plain.begin() + head, plain.end());
  return order;
}

toolkit::Future<bool> XrayProvider::connectSmartly(std::vector<ProtocolConfigPtr> servers, std::string failureText,
                                                   ServerText notificationTextOf, std::string stopLabel,
                                                   ServerText nameOf) {
  if (servers.empty()) {
    setError(failureText);
    notifyListeners();
    co_return false;
  }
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
      co_await connectToServer(server, notificationTextOf(server), stopLabel, nameOf(server));
      if (!*alive) co_return false;
      bool stable = co_await waitForVpnStable();
      if (!*alive) co_return false;
      if (smartConnectCancelled_) break;
      if (stable) {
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
  isSmartConnecting_ = false;
  notifyListeners();
  if (failure) std::rethrow_exception(failure);
  co_return succeeded;
}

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
  if (latency) {
    latencyCache_.edit()[config->id()] = *latency;
    notifyListeners();
  }
  co_return latency;
}

std::optional<int> XrayProvider::getCachedLatency(const std::string& configId) const {
  auto it = latencyCache_->find(configId);
  if (it == latencyCache_->end()) return std::nullopt;
  return it->second;
}

toolkit::Future<void> XrayProvider::prefetchLatenciesOnce(std::vector<ProtocolConfigPtr> servers) {
  if (prefetchDone_ || servers.empty()) co_return;
  prefetchDone_ = true;
  int counted = 0;
  for (const auto& server : servers) {
    if (latencyCache_->count(server->id()) != 0) continue;
    try {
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
      auto cached = getCachedLatency(server->id());
      latencyCache_.edit()[server->id()] = cached ? std::min(*cached, *latency) : *latency;
      if (++counted % kPrefetchNotifyEvery == 0) notifyListeners();
    }
    co_await prefetchWaits_.guard(toolkit::delay(kPrefetchPause));
  }
  notifyListeners();
}

void XrayProvider::clearLatencyCache() {
  latencyCache_.edit().clear();
  prefetchDone_ = false;
  notifyListeners();
}

ProtocolConfigPtr XrayProvider::pickAutoConnectServer(const std::optional<std::string>& lastServerId) const {
  if (lastServerId) {
    for (const auto& config : configs_) {
      if (config->id() == *lastServerId) return config;
    }
  }
  if (!activeSubscriptionId_.get()) return nullptr;
  const Subscription* active = findSubscription(*activeSubscriptionId_.get());
  if (active == nullptr) return nullptr;
  for (const auto& config : configs_) {
    if (std::find(active->configIds.begin(), active->configIds.end(), config->id()) != active->configIds.end()) {
      return config;
    }
  }
  return nullptr;
}

toolkit::Future<void> XrayProvider::autoConnectOnLaunch() {
  if (!autoConnectEnabled_) co_return;
  std::optional<std::string> lastServerId;
  try {
    lastServerId = co_await ports_.preferences->getString(kLastServerIdKey);
  } catch (...) {
  }
  ProtocolConfigPtr server = pickAutoConnectServer(lastServerId);
  if (!server) co_return;
  auto alive = alive_;
  for (int attempt = 0; attempt < kAutoConnectTries; ++attempt) {
    if (!*alive || connectionInfo_.status != ConnectionStatus::disconnected) co_return;
    std::optional<int> latency = co_await service_->getLatency(server);
    if (!*alive) co_return;
    if (latency) {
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
  std::string trimmed = trimUnicode(remark);
  if (trimmed.empty()) return false;
  auto it = favorites_->find(subscriptionId);
  return it != favorites_->end() && std::find(it->second.begin(), it->second.end(), trimmed) != it->second.end();
}

toolkit::Future<void> XrayProvider::toggleFavoriteServer(std::string subscriptionId, std::string remark) {
  std::string trimmed = trimUnicode(remark);
  if (trimmed.empty()) co_return;
  auto& set = favorites_.edit()[subscriptionId];
  auto it = std::find(set.begin(), set.end(), trimmed);
  if (it != set.end()) {
    set.erase(it);
  } else {
    set.push_back(trimmed);
  }
  co_await saveFavoriteServersPreference();
  notifyListeners();
}

std::vector<ProtocolConfigPtr> XrayProvider::prioritizeFavorites(const std::string& subscriptionId,
                                                                 const std::vector<ProtocolConfigPtr>& servers) const {
  auto it = favorites_->find(subscriptionId);
  if (it == favorites_->end() || it->second.empty()) return servers;
  std::vector<ProtocolConfigPtr> first;
  std::vector<ProtocolConfigPtr> rest;
  for (const auto& server : servers) {
    bool starred = std::find(it->second.begin(), it->second.end(), trimUnicode(server->remark())) != it->second.end();
    (starred ? first : rest).push_back(server);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

toolkit::Future<void> XrayProvider::loadFavoriteServersPreference() {
  try {
    auto stored = co_await ports_.preferences->getString(kFavoriteServersKey);
    if (!stored || stored->empty()) co_return;
    auto root = nlohmann::json::parse(*stored);
    if (!root.is_object()) co_return;
    std::map<std::string, RemarkSet> loaded;
    for (auto it = root.begin(); it != root.end(); ++it) {
      if (!it.value().is_array()) continue;
      RemarkSet set;
      for (const auto& element : it.value()) {
        std::string text = trimUnicode(element.is_string() ? element.get<std::string>() : element.dump());
        if (!text.empty() && std::find(set.begin(), set.end(), text) == set.end()) set.push_back(text);
      }
      if (!set.empty()) loaded[it.key()] = std::move(set);
    }
    favorites_ = std::move(loaded);
  } catch (...) {
  }
}

toolkit::Future<void> XrayProvider::saveFavoriteServersPreference() {
  Json root = Json::object();
  for (const auto& [subscriptionId, set] : favorites_) {
    if (!set.empty()) root[subscriptionId] = set;
  }
  try {
    co_await ports_.preferences->setString(kFavoriteServersKey, dumpCompact(root));
  } catch (...) {
  }
}

bool XrayProvider::reconcileFavoriteServers(const std::string& subscriptionId,
                                            const std::vector<ProtocolConfigPtr>& servers) {
  if (favorites_->count(subscriptionId) == 0 || favorites_->at(subscriptionId).empty()) return false;
  auto it = favorites_.edit().find(subscriptionId);
  const size_t before = it->second.size();
  std::erase_if(it->second, [&servers](const std::string& remark) {
    return std::none_of(servers.begin(), servers.end(),
                        [&remark](const ProtocolConfigPtr& s) { return trimUnicode(s->remark()) == remark; });
  });
  const size_t after = it->second.size();
  if (after == 0) favorites_.edit().erase(it);
  return after != before;
}

toolkit::Future<void> XrayProvider::reconcileFavoriteServersForAll() {
  if (subscriptions_->empty() || configs_->empty()) co_return;
  bool changed = false;
  for (const auto& subscription : subscriptions_) {
    std::vector<ProtocolConfigPtr> servers;
    for (const auto& config : configs_) {
      if (std::find(subscription.configIds.begin(), subscription.configIds.end(), config->id()) !=
          subscription.configIds.end()) {
        servers.push_back(config);
      }
    }
    changed = reconcileFavoriteServers(subscription.id, servers) || changed;
  }
  if (changed) {
    co_await saveFavoriteServersPreference();
    notifyListeners();
  }
}

}  // namespace app
