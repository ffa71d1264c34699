/*
 * Orders servers by sorting their positions against two parallel key lists, latencies and
 * lower-case names. sortServers gathers those keys afresh through a lookup, while
 * HomeDisplayOrder::of takes them from the provider and keeps keys and results between calls. Both
 * end in sortByKeys, so one comparison decides the order. Favourites have no part in it: they are
 * moved to the front of the sorted list afterwards, and by ping alone.
 */
#include "lib/ui/screens/home_server_order.h"

#include <algorithm>
#include <unordered_set>

#include "lib/engine/xray_provider.h"
#include "lib/utils/text.h"

namespace app {

HomeSortMode homeSortModeFrom(const std::string& text) { return text == "name" ? HomeSortMode::name : HomeSortMode::ping; }

const char* homeSortModeName(HomeSortMode mode) { return mode == HomeSortMode::name ? "name" : "ping"; }

namespace {

// Name i belongs to server i. Lower-casing is done once per server here, not in each comparison,
// and the names then compare by UTF-16 code unit.
std::vector<std::u16string> lowerCaseNamesOf(const std::vector<ProtocolConfigPtr>& servers) {
  std::vector<std::u16string> names;
  names.reserve(servers.size());
  for (const auto& server : servers) names.push_back(utf16Units(toLowerUnicode(server->remark())));
  return names;
}

// `latencies` (by ping) and `names` stand at the servers' positions.
std::vector<ProtocolConfigPtr> sortByKeys(const std::vector<ProtocolConfigPtr>& servers, HomeSortMode mode,
                                          const std::vector<std::optional<int>>& latencies,
                                          const std::vector<std::u16string>& names) {
  // Stays empty by name, so the comparison falls through to the names. By ping a value below 1
  // counts as unknown: {80, none, 0, 20} becomes {80, none, none, 20}.
  std::vector<std::optional<int>> known(servers.size());
  if (mode == HomeSortMode::ping) {
    for (size_t i = 0; i < servers.size(); ++i) {
      if (latencies[i] && *latencies[i] >= 1) known[i] = latencies[i];
    }
  }
  std::vector<size_t> positions(servers.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
    // With {80, none, none, 20} position 3 comes first, then 0, then 1 and 2 by name. Past this
    // line a and b are both known or both unknown, so the next one may read *known[b].
    if (known[a].has_value() != known[b].has_value()) return known[a].has_value();
    if (known[a] && *known[a] != *known[b]) return *known[a] < *known[b];
    return names[a] < names[b];
  });
  std::vector<ProtocolConfigPtr> sorted;
  sorted.reserve(servers.size());
  for (size_t i : positions) sorted.push_back(servers[i]);
  return sorted;
}

}  // namespace

std::vector<ProtocolConfigPtr> sortServers(const std::vector<ProtocolConfigPtr>& servers, HomeSortMode mode,
                                           const LatencyLookup& latencyOf) {
  std::vector<std::optional<int>> latencies(servers.size());
  if (mode == HomeSortMode::ping) {
    for (size_t i = 0; i < servers.size(); ++i) latencies[i] = latencyOf(servers[i]->id());
  }
  return sortByKeys(servers, mode, latencies, lowerCaseNamesOf(servers));
}

const Subscription* activeSubscriptionOf(const XrayProvider& provider) {
  const auto& id = provider.activeSubscriptionId();
  if (!id) return nullptr;
  for (const auto& subscription : provider.subscriptions()) {
    if (subscription.id == *id) return &subscription;
  }
  return nullptr;
}

std::vector<ProtocolConfigPtr> subscriptionServersOf(const XrayProvider& provider) {
  // activeSubscriptionOf returns null both for no id and for an id that matches nothing, so the
  // first case is settled here.
  if (!provider.activeSubscriptionId()) return {};
  const Subscription* active = activeSubscriptionOf(provider);
  if (active == nullptr) return provider.configs();
  // The set answers membership alone and the order comes from configs(), so a repeated id does no
  // harm and an id without a configuration is passed over.
  const std::unordered_set<std::string> ids(active->configIds.begin(), active->configIds.end());
  std::vector<ProtocolConfigPtr> servers;
  for (const auto& config : provider.configs()) {
    if (ids.count(config->id()) != 0) servers.push_back(config);
  }
  return servers;
}

std::vector<ProtocolConfigPtr> homeDisplayOrder(const XrayProvider& provider,
                                                const std::vector<ProtocolConfigPtr>& servers, HomeSortMode mode) {
  return *HomeDisplayOrder().of(provider, servers, mode);
}

std::shared_ptr<const std::vector<ProtocolConfigPtr>> HomeDisplayOrder::of(const XrayProvider& provider,
                                                                          const std::vector<ProtocolConfigPtr>& servers,
                                                                          HomeSortMode mode) {
  const bool byPing = mode == HomeSortMode::ping;
  static const std::optional<std::string> kNoSubscription;
  // By name the subscription counts as none, so switching it leaves the kept order valid. The
  // static gives the reference a lasting empty value.
  const std::optional<std::string>& subscriptionId = byPing ? provider.activeSubscriptionId() : kNoSubscription;
  // Configurations never change once made: the same pointers are the same servers.
  const bool sameServers = order_ && servers == servers_;
  const bool sameCounts = provider_ == &provider && latencyVersion_ == provider.latencyVersion() &&
                          favouritesVersion_ == provider.favoritesVersion();
  if (sameServers && sameCounts && mode == mode_ && subscriptionId == subscriptionId_) return order_;
  // Stored before the second test, so a count that moved without changing this order costs the
  // closer comparison once, not on each later build.
  provider_ = &provider;
  latencyVersion_ = provider.latencyVersion();
  favouritesVersion_ = provider.favoritesVersion();

  std::vector<std::optional<int>> latencies;
  if (byPing) {
    latencies.reserve(servers.size());
    for (const auto& server : servers) latencies.push_back(provider.getCachedLatency(server->id()));
  }
  static const std::vector<std::string> kNone;
  const std::vector<std::string>* starred = &kNone;
  if (subscriptionId) {
    auto it = provider.favorites().find(*subscriptionId);
    if (it != provider.favorites().end()) starred = &it->second;
  }
  // By name both latency lists are empty and compare equal, so new pings cause no sort.
  const bool sameSort = sameServers && mode == mode_ && latencies == latencies_;
  if (sameSort && subscriptionId == subscriptionId_ && *starred == favourites_) return order_;
  if (!sameServers) {
    servers_ = servers;
    names_ = lowerCaseNamesOf(servers);
  }
  // Comes after the names are renewed, since the sort reads servers_ and names_ at the same
  // positions. A change of favourites alone skips it and starts from sorted_.
  if (!sameSort) {
    mode_ = mode;
    latencies_ = std::move(latencies);
    sorted_ = sortByKeys(servers_, mode_, latencies_, names_);
  }
  subscriptionId_ = subscriptionId;
  favourites_ = *starred;
  // A new vector is made, so whoever holds an earlier pointer keeps an unchanged list.
  order_ = std::make_shared<const std::vector<ProtocolConfigPtr>>(
      subscriptionId_ ? provider.prioritizeFavorites(*subscriptionId_, sorted_) : sorted_);
  return order_;
}

}  // namespace app
