// Bypass routes of NetworkRoutes: host routes through the physical gateway for addresses that
// are to go around the tunnel.
#include <string>

#include "base/ascii.h"
#include "plugin/ipv4_address.h"
#include "plugin/network_routes.h"

namespace quorvel {
namespace {

// All 32 bits set: the route matches a single address.
constexpr uint32_t kHostMask = 0xFFFFFFFFu;

}  // namespace

bool IsBypassExcludedAddress(uint32_t address) {
  const auto o = Ipv4Octets(address);
  switch (o[0]) {
    case 0:
    case 10:
    case 127:
      return true;
    case 169:
      return o[1] == 254;
    case 172:
      return o[1] >= 16 && o[1] <= 31;
    case 192:
      return o[1] == 168;
    case 198:
      return o[1] == 18 || o[1] == 19;
    default:
      return o[0] >= 224;
  }
}

bool IsBypassExcludedPort(uint16_t port) { return port == 80 || port == 443; }

// Accepts both kinds of slash: "C:\Apps\tool.exe" gives "tool.exe". A path ending in a slash gives
// an empty name.
std::string_view FileNamePart(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Both the mode and the names are lowered, so case does not matter. PrepareBypassRoutes lowers the
// process names the same way before it looks them up.
std::set<std::string> BuildProxySet(const std::vector<BypassProcessRule>& rules) {
  std::set<std::string> names;
  for (const auto& rule : rules) {
    if (ToLowerAscii(rule.mode) != "proxy") continue;
    names.insert(ToLowerAscii(FileNamePart(rule.value)));
  }
  return names;
}

void NetworkRoutes::PrepareBypassRoutes(const PhysicalRouteInfo& physical) {
  const BypassSettings settings = env_.load_settings();
  if (!settings.selective_routing) return;

  if (!physical.usable()) {
    env_.log.Warn("PrepareBypassRoutes: no physical default route");
    return;
  }
  {
    // Stored first, because AddBypassRoute reads both values. The lock ends with this block:
    // AddBypassRoute takes the same mutex, which cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(bypass_.mutex);
    bypass_.physical_gateway = physical.next_hop;
    bypass_.physical_if_index = physical.if_index;
  }

  const std::set<std::string> proxied = BuildProxySet(settings.process_rules);
  const auto connections = env_.table.ReadTcpConnections();
  if (!connections.ok()) {
    env_.log.Warn("PrepareBypassRoutes: GetExtendedTcpTable failed");
    return;
  }
  for (const TcpConnectionRow& row : connections.rows) {
    // Only connections open at this moment are looked at; each usable one yields its remote
    // address.
    if (row.state != kTcpStateEstablished) continue;
    if (IsBypassExcludedPort(PortFromTableField(row.remote_port))) continue;
    if (IsBypassExcludedAddress(row.remote_address)) continue;
    // Names are compared in UTF-8; a path that cannot be read or converted skips this row only.
    const std::string name = ToLowerAscii(FileNamePart(env_.process_image_path(row.owning_pid)));
    if (name.empty()) continue;
    // Programs not listed for the proxy go around the tunnel.
    if (proxied.count(name) == 0) AddBypassRoute(row.remote_address);
  }
}

void NetworkRoutes::AddBypassRoute(uint32_t address) {
  std::lock_guard<std::mutex> lock(bypass_.mutex);
  // Index 0 means that no physical route has been recorded yet. The other tests cap the number of
  // routes and skip an address already handled, since many connections can share one.
  if (bypass_.physical_if_index == 0 || bypass_.routes.size() >= kMaxBypassRoutes ||
      bypass_.routes.count(address) != 0) {
    return;
  }
  // Only a route made here is remembered: one found already present belongs to someone else and
  // must survive the removal.
  if (AddHostRoute(address, bypass_.physical_gateway, bypass_.physical_if_index) == HostRouteResult::kCreated) {
    bypass_.routes.insert(address);
  }
}

NetworkRoutes::HostRouteResult NetworkRoutes::AddHostRoute(uint32_t address, uint32_t gateway,
                                                          uint32_t if_index) {
  const uint32_t result = env_.table.CreateIpv4HostRoute(address, gateway, if_index);
  if (result == kResultOk) return HostRouteResult::kCreated;
  // Kept apart from kCreated so that the caller does not record, and later delete, a route it did
  // not make.
  if (result == kErrorObjectAlreadyExists) return HostRouteResult::kAlreadyPresent;
  env_.log.Warn("CreateIpForwardEntry2 failed: " + std::to_string(result));
  return HostRouteResult::kFailed;
}

// Takes no lock itself: RefreshBypassRoutes calls it with the mutex held. It matches routes by the
// stored gateway and interface, so it must run before new values replace them.
void NetworkRoutes::RemoveBypassRoutes() {
  for (const uint32_t address : bypass_.routes) {
    DeleteMatchingRoutes({.destination = address,
                          .mask = kHostMask,
                          .next_hop = bypass_.physical_gateway,
                          .if_index = bypass_.physical_if_index});
  }
  if (!bypass_.routes.empty()) {
    env_.log.Info("Removed " + std::to_string(bypass_.routes.size()) + " bypass routes");
  }
  bypass_.routes.clear();
}

void NetworkRoutes::RefreshBypassRoutes(const PhysicalRouteInfo& physical) {
  try {
    if (!physical.usable()) return;
    {
      std::lock_guard<std::mutex> lock(bypass_.mutex);
      if (bypass_.physical_if_index == 0) return;
      // The same gateway on the same interface means that the existing routes still fit.
      if (physical.if_index == bypass_.physical_if_index && physical.next_hop == bypass_.physical_gateway) return;
      RemoveBypassRoutes();
    }
    // Called after the lock is released, as it locks the mutex again. It rebuilds the routes from
    // the current settings and connections, not from the old list.
    PrepareBypassRoutes(physical);
  } catch (const std::exception& e) {
    env_.log.Warn(std::string("RefreshBypassRoutes failed: ") + e.what());
  }
}

}  // namespace quorvel
