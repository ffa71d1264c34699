#include "plugin/network_routes.h"

#include <thread>

#include "plugin/hidden_process.h"
#include "plugin/server_addresses.h"
#include "plugin/tun_bypass_settings.h"
#include "plugin/xray_overrides.h"

namespace quorvel {

std::string NetworkRoutes::ApplyWindowsStreamOverrides(const std::string& config) {
  return quorvel::ApplyWindowsStreamOverrides(config, [this] { return GetPhysicalDefaultRoute(); }, env_.log);
}

std::string NetworkRoutes::ExtractServerAddress(const std::string& config) {
  return quorvel::ExtractServerAddress(config, env_.log);
}

RoutingEnvironment SystemRoutingEnvironment() {
  static const std::unique_ptr<RouteTable> table = MakeSystemRouteTable();
  RouteLog& log = PluginRouteLog();
  return RoutingEnvironment{
      .table = *table,
      .log = log,
      .run_hidden_process = RunHiddenProcess,
      .sleep = [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); },
      .process_image_path = ProcessImagePathUtf8,
      .load_settings = LoadBypassSettings,
      .resolve_server = [&log](const std::string& host) { return ResolveServerAddresses(host, log); },
  };
}

}  // namespace quorvel
