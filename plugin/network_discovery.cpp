// Discovery operations of NetworkRoutes: read-only views of the routing table and adapters.
#include <algorithm>
#include <string>

#include "base/ascii.h"
#include "native/constants.h"
#include "plugin/ipv4_address.h"
#include "plugin/network_routes.h"

namespace quorvel {

// `env` is moved in, but `bypass_` holds references, so the mutex, route set and gateway fields
// behind them must outlive this object.
NetworkRoutes::NetworkRoutes(RoutingEnvironment env, BypassStateRef bypass)
    : env_(std::move(env)), bypass_(bypass) {}

// An empty result can mean a failed read as well as an empty table; the warning in the log is what
// tells them apart.
std::vector<Ipv4ForwardRow> NetworkRoutes::GetIpForwardTableCopy() {
  auto read = env_.table.ReadIpv4ForwardTable();
  using Failure = TableRead<Ipv4ForwardRow>::Failure;
  if (read.failure == Failure::kSizing) {
    env_.log.Warn("GetIpForwardTable sizing failed: " + std::to_string(read.error));
    return {};
  }
  if (read.failure == Failure::kFetch) {
    env_.log.Warn("GetIpForwardTable failed: " + std::to_string(read.error));
    return {};
  }
  // A member of a local is not moved implicitly on return, so without std::move the rows would be
  // copied.
  return std::move(read.rows);
}

// Fills the record in stages: the next hop comes from the chosen route, then index, name and
// address from the adapter with that route's interface index. An early return hands back what is
// known so far. After a failed read `present` stays true, because a failure does not prove that
// there is no network.
PhysicalNetwork NetworkRoutes::ReadPhysicalNetwork() {
  PhysicalNetwork network;
  PhysicalRouteInfo& info = network.route;
  // This is 0 when the tunnel adapter is absent or the adapters could not be read, and the
  // selection below then skips no interface.
  const uint32_t tun_index = GetInterfaceIndexByAlias(kTunInterfaceName);

  const auto routes = env_.table.ReadIpv4ForwardTable();
  using RouteFailure = TableRead<Ipv4ForwardRow>::Failure;
  if (routes.failure == RouteFailure::kSizing) {
    env_.log.Warn("GetIpForwardTable failed to size buffer, error=" + std::to_string(routes.error));
    return network;
  }
  if (routes.failure == RouteFailure::kFetch) {
    env_.log.Warn("GetIpForwardTable failed, error=" + std::to_string(routes.error));
    return network;
  }
  const int best = SelectPhysicalDefaultRoute(routes.rows, tun_index);
  if (best < 0) {
    env_.log.Warn("No default route found in routing table");
    network.present = false;
    return network;
  }
  // Set before the adapters are read, so a failure there returns a next hop with index 0, which
  // usable() rejects.
  info.next_hop = routes.rows[best].next_hop;
  const uint32_t route_index = routes.rows[best].if_index;

  const auto adapters = env_.table.ReadIpv4Adapters(/*include_prefix=*/true);
  using AdapterFailure = TableRead<AdapterEntry>::Failure;
  if (adapters.failure == AdapterFailure::kSizing) {
    env_.log.Warn("GetAdaptersAddresses failed to size buffer, error=" + std::to_string(adapters.error));
    return network;
  }
  if (adapters.failure == AdapterFailure::kFetch) {
    env_.log.Warn("GetAdaptersAddresses failed, error=" + std::to_string(adapters.error));
    return network;
  }
  for (const AdapterEntry& adapter : adapters.rows) {
    if (adapter.if_index != route_index) continue;
    info.if_index = adapter.if_index;
    if (adapter.friendly_name) info.adapter_name = *adapter.friendly_name;
    // An adapter without an IPv4 address leaves `ipv4` empty: the search still ends here, but the
    // record is not usable.
    if (adapter.first_ipv4) info.ipv4 = FormatIpv4(*adapter.first_ipv4);
    break;
  }
  if (info.usable()) {
    env_.log.Info("Default route resolved: interface=" + info.adapter_name + " (index=" +
                  std::to_string(info.if_index) + ") ip=" + info.ipv4);
  } else {
    env_.log.Warn("Failed to resolve default route interface details");
  }
  return network;
}

// Runs the full discovery on every call and drops `present`, so a caller that must know about a
// missing network needs ReadPhysicalNetwork.
PhysicalRouteInfo NetworkRoutes::GetPhysicalDefaultRoute() { return ReadPhysicalNetwork().route; }

// 0 stands for an empty alias, a failed read and no match alike, so callers can treat it simply as
// "not there now" and ask again.
uint32_t NetworkRoutes::GetInterfaceIndexByAlias(const std::string& alias) {
  if (alias.empty()) return 0;
  const auto adapters = env_.table.ReadIpv4Adapters(/*include_prefix=*/false);
  using Failure = TableRead<AdapterEntry>::Failure;
  if (adapters.failure == Failure::kSizing) {
    env_.log.Warn("GetAdaptersAddresses sizing failed: " + std::to_string(adapters.error));
    return 0;
  }
  if (adapters.failure == Failure::kFetch) {
    env_.log.Warn("GetAdaptersAddresses failed: " + std::to_string(adapters.error));
    return 0;
  }
  // Only ASCII letters are folded; other characters in the alias must match exactly.
  const std::string wanted = ToLowerAscii(alias);
  for (const AdapterEntry& adapter : adapters.rows) {
    if (!adapter.friendly_name) continue;
    if (ToLowerAscii(*adapter.friendly_name) == wanted) return adapter.if_index;
  }
  return 0;
}

uint32_t NetworkRoutes::WaitForInterfaceAlias(const std::string& alias,
                                              std::chrono::milliseconds interval, int tries) {
  // With 40 tries at 500 ms the deadline lies 20 s after the call, even if slow lookups use up
  // part of that time.
  const auto deadline = env_.now() + interval * tries;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const uint32_t index = GetInterfaceIndexByAlias(alias);
    if (index != 0) {
      env_.log.Info("Interface alias " + alias + " " + std::to_string(index) + " found.");
      return index;
    }
    if (attempt == 0) env_.log.Warn("Interface alias " + alias + " not found yet. Retrying...");
    // Tested after the lookup, so an interface that is already there is returned even during
    // shutdown.
    if (env_.stopping && env_.stopping()) {
      env_.log.Warn("Interface alias " + alias + " no longer awaited: shutting down");
      return 0;
    }
    // The cast truncates, so less than a full millisecond left counts as zero and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - env_.now());
    if (left <= std::chrono::milliseconds::zero()) break;
    // The last sleep is cut to the deadline: with 200 ms left and a 500 ms interval it lasts 200
    // ms.
    env_.sleep(std::min(interval, left));
  }
  env_.log.Warn("Interface alias " + alias + " not found within timeout");
  return 0;
}

}  // namespace quorvel
