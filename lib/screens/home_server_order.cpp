/*
 * Chooses which servers the home list shows and in what order. subscriptionServersOf narrows the
 * provider's servers to those of the active subscription. homeDisplayOrder sorts the list it is
 * given by name or by cached latency and, in ping mode with an active subscription, passes the
 * result through the provider's prioritizeFavorites.
 */
#include "lib/screens/home_server_order.h"

#include <algorithm>
#include <unordered_set>

#include "lib/providers/xray_provider.h"
#include "lib/utils/text.h"

namespace app {

// Any text other than "name", including an empty one, gives ping.
HomeSortMode homeSortModeFrom(const std::string& text) { return text == "name" ? HomeSortMode::name : HomeSortMode::ping; }

const char* homeSortModeName(HomeSortMode mode) { return mode == HomeSortMode::name ? "name" : "ping"; }

std::vector<ProtocolConfigPtr> sortServers(const std::vector<ProtocolConfigPtr>& servers, HomeSortMode mode,
                                           const LatencyLookup& latencyOf) {
  if (servers.empty()) return servers;
  // Keys are worked out once per server, not once per comparison.
  struct Keyed {
    std::optional<int> latency;
    std::u16string name;
    ProtocolConfigPtr server;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(servers.size());
  for (const auto& server : servers) {
    std::optional<int> latency;
    if (mode == HomeSortMode::ping) {
      latency = latencyOf(server->id());
      // A latency below 1 counts as not measured; otherwise a 0 or -1 would sort ahead of every
      // real result.
      if (latency && *latency < 1) latency.reset();
    }
    keyed.push_back({latency, utf16Units(toLowerUnicode(server->remark())), server});
  }
  // Latencies 80, none, 40 come out as 40, 80, none. Equal latencies, or two missing ones, are
  // ordered by lower-cased name, and full ties keep their input order. In name mode no entry has a
  // latency, so only the name decides.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.latency.has_value() != b.latency.has_value()) return a.latency.has_value();
    if (a.latency && *a.latency != *b.latency) return *a.latency < *b.latency;
    return a.name < b.name;
  });
  std::vector<ProtocolConfigPtr> sorted;
  sorted.reserve(keyed.size());
  for (auto& entry : keyed) sorted.push_back(std::move(entry.server));
  return sorted;
}

// Null both when no id is active and when the active id matches no subscription;
// subscriptionServersOf treats the two cases differently.
const Subscription* activeSubscriptionOf(const XrayProvider& provider) {
  const auto& id = provider.activeSubscriptionId();
  if (!id) return nullptr;
  for (const auto& subscription : provider.subscriptions()) {
    if (subscription.id == *id) return &subscription;
  }
  return nullptr;
}

std::vector<ProtocolConfigPtr> subscriptionServersOf(const XrayProvider& provider) {
  if (!provider.activeSubscriptionId()) return {};
  const Subscription* active = activeSubscriptionOf(provider);
  // An active id without a matching subscription gives all servers, while no active id gives none.
  if (active == nullptr) return provider.configs();
  const std::unordered_set<std::string> ids(active->configIds.begin(), active->configIds.end());
  std::vector<ProtocolConfigPtr> servers;
  // Walking the configs keeps the provider's order rather than that of configIds, and ids without
  // a config drop out.
  for (const auto& config : provider.configs()) {
    if (ids.count(config->id()) != 0) servers.push_back(config);
  }
  return servers;
}

std::vector<ProtocolConfigPtr> homeDisplayOrder(const XrayProvider& provider,
                                                const std::vector<ProtocolConfigPtr>& servers, HomeSortMode mode) {
  std::vector<ProtocolConfigPtr> sorted =
      sortServers(servers, mode, [&provider](const std::string& id) { return provider.getCachedLatency(id); });
  // This has to follow the sort, which would otherwise undo the favorites' placement.
  if (mode == HomeSortMode::ping && provider.activeSubscriptionId()) {
    sorted = provider.prioritizeFavorites(*provider.activeSubscriptionId(), sorted);
  }
  return sorted;
}

}  // namespace app
