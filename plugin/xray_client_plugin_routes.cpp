// Network and route operations of XrayClientPlugin, over the machine's routing table and the
// plugin's bypass state.
#include <memory>

#include "plugin/network_routes.h"
#include "plugin/xray_client_plugin.h"

namespace quorvel {
namespace {

// The operations here each make their own NetworkRoutes and drop it when they return, so state
// that must last from one call to the next has to sit in the plugin members passed in. The
// shutdown check captures the plugin by reference, so the returned object must not outlive it.
std::unique_ptr<NetworkRoutes> RoutesOf(XrayClientPlugin& plugin) {
  return MakeSystemNetworkRoutes(
      BypassStateRef{plugin.state_mutex_, plugin.bypass_routes_, plugin.physical_gateway_, plugin.physical_if_index_},
      [&plugin] { return plugin.ShuttingDown(); });
}

}  // namespace

std::string XrayClientPlugin::GetActiveNetwork() { return ActiveNetworkText(RoutesOf(*this)->GetPhysicalDefaultRoute()); }

// One NetworkRoutes serves the whole list, and the texts are parsed before the first route is
// added. An empty parse result adds nothing.
void XrayClientPlugin::AddBypassRoutes(const std::vector<std::string>& ips) {
  const auto routes = RoutesOf(*this);
  for (const uint32_t address : ParseBypassAddresses(ips)) routes->AddBypassRoute(address);
}

bool XrayClientPlugin::AddRoutes(const std::string& server_host) { return RoutesOf(*this)->AddRoutes(server_host); }

void XrayClientPlugin::RemoveRoutes(const std::string& server_host) { RoutesOf(*this)->RemoveRoutes(server_host); }

void XrayClientPlugin::PrepareBypassRoutes() { RoutesOf(*this)->PrepareBypassRoutes(); }

void XrayClientPlugin::AddBypassRoute(uint32_t address) { RoutesOf(*this)->AddBypassRoute(address); }

void XrayClientPlugin::RemoveBypassRoutes() { RoutesOf(*this)->RemoveBypassRoutes(); }

void XrayClientPlugin::RefreshBypassRoutes() { RoutesOf(*this)->RefreshBypassRoutes(); }

}  // namespace quorvel
