// Default routes of NetworkRoutes: IPv4 and IPv6 default routes through the TUN interface, the
// route.exe fallback and the deletion of matching rows.
#include <string>

#include "native/constants.h"
#include "plugin/ipv4_address.h"
#include "plugin/network_routes.h"

namespace quorvel {
namespace {

constexpr uint32_t kRouteTypeIndirect = 4;
constexpr uint32_t kRouteProtocolNetMgmt = 3;
constexpr uint32_t kHostMask = 0xFFFFFFFFu;

std::string JoinAddresses(const std::vector<std::string>& addresses) {
  std::string joined;
  for (const auto& address : addresses) {
    if (!joined.empty()) joined += ", ";
    joined += address;
  }
  return joined;
}

}  // namespace

// Destination and mask must match exactly; an interface or next hop left out of the filter matches
// any. A filter of destination 0, mask 0 and interface 12 picks the default routes on interface 12
// through whatever gateway.
bool RouteMatches(const Ipv4ForwardRow& row, const RouteFilter& filter) {
  if (row.destination != filter.destination || row.mask != filter.mask) return false;
  if (filter.if_index && row.if_index != *filter.if_index) return false;
  if (filter.next_hop && row.next_hop != *filter.next_hop) return false;
  return true;
}

// The gateway is in network byte order, as ParseIpv4 returns it. Destination and mask are not set
// here, so the row relies on Ipv4ForwardRow starting them at zero, which is what makes it a
// default route.
Ipv4ForwardRow TunnelDefaultRouteRow(uint32_t tun_index, uint32_t gateway) {
  Ipv4ForwardRow row;
  row.next_hop = gateway;
  row.if_index = tun_index;
  row.type = kRouteTypeIndirect;
  row.protocol = kRouteProtocolNetMgmt;
  row.metric1 = 1;
  return row;
}

// For interface 12 the command ends in "metric 1 if 12", the same metric and interface that
// TunnelDefaultRouteRow gives, so both ways of adding lead to the same route.
std::string RouteExeAddCommand(uint32_t tun_index) {
  return std::string("cmd.exe /c route.exe add 0.0.0.0 mask 0.0.0.0 ") + kTunnelGateway + " metric " +
         std::to_string(1) + " if " + std::to_string(tun_index);
}

std::string RouteExeDeleteCommand(uint32_t tun_index) {
  return std::string("cmd.exe /c route.exe delete 0.0.0.0 mask 0.0.0.0 ") + kTunnelGateway + " if " +
         std::to_string(tun_index);
}

// The result tells only whether the IPv4 default route is in place. Trouble with bypass routes,
// the IPv6 route or resolving the server is logged and does not fail the call.
bool NetworkRoutes::AddRoutes(const std::string& server, const PhysicalRouteInfo& physical) {
  env_.log.Info("AddRoutes started (server=" + server + ")");
  // The TUN interface and its routes are the tunnel program's, made since the start looked at the
  // physical network: they are read here.
  const uint32_t index = WaitForInterfaceAlias(kTunInterfaceName, kInterfaceWaitInterval, kInterfaceWaitTries);
  // Zero means the interface did not appear within the allowed tries; no route has been touched at
  // that point.
  if (index == 0) {
    env_.log.Error(std::string("Unable to find interface alias ") + kTunInterfaceName);
    return false;
  }
  const std::string index_text = std::to_string(index);
  env_.log.Info(std::string("Resolved interface alias ") + kTunInterfaceName + " to index " + index_text);

  // Clears default routes already on the tunnel interface, whatever their gateway, before adding
  // the new one. The interface in the filter is essential: without it the physical network's
  // default route would be deleted too.
  const int removed = DeleteMatchingRoutes({.destination = 0, .mask = 0, .if_index = index});
  env_.log.Info("Removed " + std::to_string(removed) + " existing default routes on interface index " + index_text);

  try {
    // Done before the tunnel's default route is added, so bypass preparation comes before general
    // traffic is drawn into the tunnel. An exception must not escape, or the default route would
    // never be added.
    PrepareBypassRoutes(physical);
  } catch (const std::exception& e) {
    env_.log.Warn(std::string("PrepareBypassRoutes failed: ") + e.what());
  }

  const bool ipv4_added = AddDefaultRouteViaTunnel(index);
  if (ipv4_added) {
    env_.log.Info(std::string("Default route via ") + kTunnelGateway + " added on interface index " + index_text);
  } else {
    env_.log.Error("Failed to add default route on interface index " + index_text);
  }

  UpdateIpv6DefaultRoute(index, /*add=*/true);

  // The resolved addresses are only logged here; no route to the server is made from them.
  const auto addresses = env_.resolve_server(server);
  if (!addresses.empty()) {
    env_.log.Info("Resolved server IPs: [" + JoinAddresses(addresses) + "]");
  } else if (!server.empty()) {
    env_.log.Warn("Failed to resolve server IPs for " + server);
  }
  return ipv4_added;
}

bool NetworkRoutes::AddDefaultRouteViaTunnel(uint32_t tun_index) {
  const auto gateway = ParseIpv4(kTunnelGateway);
  if (!gateway) {
    env_.log.Error(std::string("Invalid tunnel gateway IP: ") + kTunnelGateway);
    return false;
  }
  const std::string index_text = std::to_string(tun_index);
  // The system call is tried first, and route.exe is the fallback for any error other than an
  // existing route.
  const uint32_t result = env_.table.CreateIpv4Route(TunnelDefaultRouteRow(tun_index, *gateway));
  if (result == kResultOk) {
    env_.log.Info(std::string("Default route via ") + kTunnelGateway +
                  " added using IP Helper API on interface index " + index_text);
    return true;
  }
  // An existing route counts as success because the wanted state is already reached; route.exe is
  // not run for it.
  if (result == kErrorObjectAlreadyExists) {
    env_.log.Info("Default route already exists for interface index " + index_text);
    return true;
  }
  env_.log.Warn("CreateIpForwardEntry failed (err=" + std::to_string(result) + "). Falling back to route.exe");
  return AddDefaultRouteWithRouteExe(tun_index);
}

bool NetworkRoutes::AddDefaultRouteWithRouteExe(uint32_t tun_index) {
  return RunHiddenCommand(RouteExeAddCommand(tun_index), nullptr, kRouteCommandTimeoutMs);
}

bool NetworkRoutes::DeleteDefaultRouteWithRouteExe(uint32_t tun_index) {
  return RunHiddenCommand(RouteExeDeleteCommand(tun_index), nullptr, kRouteCommandTimeoutMs);
}

void NetworkRoutes::UpdateIpv6DefaultRoute(uint32_t tun_index, bool add) {
  const uint32_t result =
      add ? env_.table.CreateIpv6DefaultRoute(tun_index) : env_.table.DeleteIpv6DefaultRoute(tun_index);
  // A route that already exists when adding, or is not found when deleting, needs no work, so
  // neither is reported. Other errors are only logged, since callers get no result.
  if (result == kResultOk || result == kErrorObjectAlreadyExists || result == kErrorNotFound) return;
  env_.log.Warn("IPv6 default route update failed: " + std::to_string(result));
}

int NetworkRoutes::DeleteMatchingRoutes(const RouteFilter& filter) {
  int deleted = 0;
  for (const Ipv4ForwardRow& row : GetIpForwardTableCopy()) {
    if (!RouteMatches(row, filter)) continue;
    // The row goes back as it was read from the table, not rebuilt from the filter, so the system
    // gets its exact next hop and interface. A failed deletion is logged and the loop goes on, so
    // the count covers successes only.
    const uint32_t result = env_.table.DeleteIpv4Route(row);
    if (result == kResultOk) {
      ++deleted;
    } else {
      env_.log.Warn("DeleteIpForwardEntry failed, err=" + std::to_string(result));
    }
  }
  return deleted;
}

void NetworkRoutes::RemoveRoutes(const std::string& server) {
  env_.log.Info("RemoveRoutes started (server=" + server + ")");
  const uint32_t index = GetInterfaceIndexByAlias(kTunInterfaceName);
  const auto gateway = ParseIpv4(kTunnelGateway);
  if (index != 0 && gateway) {
    // Narrower than the cleanup in AddRoutes: the next hop must also be the tunnel gateway, so a
    // default route on this interface through another gateway stays.
    const int removed = DeleteMatchingRoutes({.destination = 0, .mask = 0, .next_hop = *gateway, .if_index = index});
    env_.log.Info("Removed " + std::to_string(removed) + " default routes via " + kTunnelGateway);
    // Zero can mean that no row matched or that each deletion failed; route.exe is tried in both
    // cases and its result is not used.
    if (removed == 0) {
      env_.log.Warn("No default routes removed via IP Helper, trying route.exe fallback");
      DeleteDefaultRouteWithRouteExe(index);
    }
    UpdateIpv6DefaultRoute(index, /*add=*/false);
  } else {
    env_.log.Warn("Unable to remove default route: interface index or gateway missing");
  }

  // Only host routes on the tunnel's interface are the tunnel program's: a route to the server
  // elsewhere is the user's own (this plugin adds none for the server).
  for (const std::string& address : env_.resolve_server(server)) {
    const auto parsed = ParseIpv4(address);
    // An index of 0 means the interface was not found. Testing it first keeps the deletion from
    // running with a filter that names no real interface, and each address then gets the warning
    // below.
    if (parsed && index != 0 &&
        DeleteMatchingRoutes({.destination = *parsed, .mask = kHostMask, .if_index = index}) > 0) {
      env_.log.Info("Removed host route for " + address);
    } else {
      env_.log.Warn("Host route for " + address + " not found or failed to remove");
    }
  }
}

// Succeeds only for a process that started, ended in time and returned 0. The exit code is stored
// for any started process, even one that timed out, and is left untouched when the start fails, so
// callers must check the result before relying on it.
bool NetworkRoutes::RunHiddenCommand(const std::string& command_line, uint32_t* exit_code,
                                     uint32_t timeout_ms) {
  const CommandOutcome outcome = env_.run_hidden_process(command_line, timeout_ms);
  if (!outcome.started) {
    env_.log.Error("RunHiddenCommand failed to start process. Error=" + std::to_string(outcome.start_error) +
                   " cmd=" + command_line);
    return false;
  }
  if (exit_code != nullptr) *exit_code = outcome.exit_code;
  if (outcome.timed_out) {
    env_.log.Warn("RunHiddenCommand timed out after " + std::to_string(timeout_ms) +
                  " ms; process terminated cmd=" + command_line);
  }
  if (outcome.exit_code == 0 && !outcome.timed_out) {
    env_.log.Info("RunHiddenCommand succeeded cmd=" + command_line);
    return true;
  }
  env_.log.Warn("RunHiddenCommand exited with code " + std::to_string(outcome.exit_code) + " cmd=" + command_line);
  return false;
}

}  // namespace quorvel
