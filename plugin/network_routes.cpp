/*
 * Connects the routing class to the real machine by filling a RoutingEnvironment with the system
 * route table, plugin log, clock, process runner and settings loader. The free functions at the
 * end serve callers without a NetworkRoutes object. They and the member overrides lead to the same
 * document functions, but the members use the injected log and a given route, while the free ones
 * use the plugin log and look the route up.
 */
#include "plugin/network_routes.h"

#include <thread>

#include "plugin/hidden_process.h"
#include "plugin/ipv4_address.h"
#include "plugin/process_list.h"
#include "plugin/server_addresses.h"
#include "plugin/tun_bypass_settings.h"
#include "plugin/xray_overrides.h"

namespace quorvel {

std::string NetworkRoutes::ApplyWindowsStreamOverrides(const std::string& config, const PhysicalRouteInfo& physical) {
  // The qualified name is needed because the member hides the free function. The lambda returns
  // the route already found, so no new discovery runs.
  return quorvel::ApplyWindowsStreamOverrides(config, [&physical] { return physical; }, env_.log);
}

std::string NetworkRoutes::ExtractServerAddress(const std::string& config) {
  return quorvel::ExtractServerAddress(config, env_.log);
}

std::string ProcessImagePathUtf8(uint32_t pid) { return WidePathToUtf8(GetProcessImagePath(pid)); }

// Duplicates are kept, so the result may name an address twice.
std::vector<uint32_t> ParseBypassAddresses(const std::vector<std::string>& texts) {
  std::vector<uint32_t> addresses;
  for (const std::string& text : texts) {
    if (const auto address = ParseIpv4(text)) addresses.push_back(*address);
  }
  return addresses;
}

RoutingEnvironment SystemRoutingEnvironment() {
  // The environment stores just a reference, so the table must outlive every NetworkRoutes; being
  // static, it is also built once and shared by them all.
  static const std::unique_ptr<RouteTable> table = MakeSystemRouteTable();
  RouteLog& log = PluginRouteLog();
  return RoutingEnvironment{
      .table = *table,
      .log = log,
      .run_hidden_process = RunHiddenProcess,
      .sleep = [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); },
      .now = [] { return std::chrono::steady_clock::now(); },
      .process_image_path = ProcessImagePathUtf8,
      .load_settings = LoadBypassSettings,
      .resolve_server = [&log](const std::string& host) { return ResolveServerAddresses(host, log); },
  };
}

}  // namespace quorvel

namespace quorvel {

// The returned object keeps the references in `bypass`, so their owner must outlive it.
std::unique_ptr<NetworkRoutes> MakeSystemNetworkRoutes(BypassStateRef bypass, std::function<bool()> stopping) {
  RoutingEnvironment env = SystemRoutingEnvironment();
  env.stopping = std::move(stopping);
  return std::make_unique<NetworkRoutes>(std::move(env), bypass);
}

PhysicalRouteInfo GetPhysicalDefaultRoute() {
  // Discovery reads no bypass state.
  std::mutex unused_mutex;
  // These locals satisfy the references for the length of the return expression; the temporary
  // NetworkRoutes is gone before they are.
  std::set<uint32_t> unused_routes;
  uint32_t unused_gateway = 0;
  uint32_t unused_index = 0;
  return NetworkRoutes(SystemRoutingEnvironment(),
                       BypassStateRef{unused_mutex, unused_routes, unused_gateway, unused_index})
      .GetPhysicalDefaultRoute();
}

std::string ApplyWindowsStreamOverrides(const std::string& config) {
  // The lambda leaves the discovery to the callee, which triggers it by calling the lambda.
  return ApplyWindowsStreamOverrides(config, [] { return GetPhysicalDefaultRoute(); }, PluginRouteLog());
}

std::string ExtractServerAddress(const std::string& config) { return ExtractServerAddress(config, PluginRouteLog()); }

}  // namespace quorvel
