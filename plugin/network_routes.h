// The plugin's routing decisions over the RouteTable seam: physical network discovery, the
// default routes through the tunnel, the route.exe fallback and the bypass host routes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/physical_network.h"
#include "plugin/route_log.h"
#include "plugin/route_table.h"
#include "plugin/vpn_routes.h"

namespace quorvel {

inline constexpr char kTunnelGateway[] = "198.18.0.1";
inline constexpr int kInterfaceWaitTries = 40;
inline constexpr std::chrono::milliseconds kInterfaceWaitInterval{500};
inline constexpr uint32_t kRouteCommandTimeoutMs = 15000;
inline constexpr std::size_t kMaxBypassRoutes = 1000;

// What a hidden command run gave.
struct CommandOutcome {
  bool started = false;
  uint32_t start_error = 0;  // the system's error when it did not start
  uint32_t exit_code = 0;    // 259 when it outlived its time-out
  bool timed_out = false;    // it outlived its time-out and was terminated
};
using HiddenProcessRunner =
    std::function<CommandOutcome(const std::string& command_line, uint32_t timeout_ms)>;

// A filter of DeleteMatchingRoutes: destination and mask always compared, the others when given.
struct RouteFilter {
  uint32_t destination = 0;
  uint32_t mask = 0;
  std::optional<uint32_t> next_hop;
  std::optional<uint32_t> if_index;
};
bool RouteMatches(const Ipv4ForwardRow& row, const RouteFilter& filter);

// The IPv4 default route through the tunnel gateway on the TUN interface, metric 1.
Ipv4ForwardRow TunnelDefaultRouteRow(uint32_t tun_index, uint32_t gateway);
std::string RouteExeAddCommand(uint32_t tun_index);
std::string RouteExeDeleteCommand(uint32_t tun_index);

// The parts of the TUN and routing settings that the bypass routes read.
struct BypassProcessRule {
  std::string value;  // executable name or path
  std::string mode;   // "proxy", "direct", "block"
};
struct BypassSettings {
  bool selective_routing = false;
  std::vector<BypassProcessRule> process_rules;
};

// Remote addresses and ports that never get a bypass route from the connection walk.
bool IsBypassExcludedAddress(uint32_t address);
bool IsBypassExcludedPort(uint16_t port);
// The text after the last backslash or slash.
std::string_view FileNamePart(std::string_view path);
// Lower-cased (ASCII) file names of the executables whose rules say "proxy".
std::set<std::string> BuildProxySet(const std::vector<BypassProcessRule>& rules);

// The plugin's bypass state (all of it guarded by the mutex).
struct BypassStateRef {
  std::mutex& mutex;
  std::set<uint32_t>& routes;
  uint32_t& physical_gateway;
  uint32_t& physical_if_index;
};

struct RoutingEnvironment {
  RouteTable& table;
  RouteLog& log;
  HiddenProcessRunner run_hidden_process;
  std::function<void(std::chrono::milliseconds)> sleep;
  // The monotonic clock that bounds the waits.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Full image path of a process in UTF-8, "" when it cannot be read.
  std::function<std::string(uint32_t pid)> process_image_path;
  std::function<BypassSettings()> load_settings;
  std::function<std::vector<std::string>(const std::string& host)> resolve_server;
  // True once long waits are to be given up (the plugin is going); none: never.
  std::function<bool()> stopping;
};

class NetworkRoutes : public VpnRoutes {
 public:
  NetworkRoutes(RoutingEnvironment env, BypassStateRef bypass);

  // Discovery.
  std::vector<Ipv4ForwardRow> GetIpForwardTableCopy();
  PhysicalNetwork ReadPhysicalNetwork() override;
  PhysicalRouteInfo GetPhysicalDefaultRoute();
  uint32_t GetInterfaceIndexByAlias(const std::string& alias);
  // At most `tries` looks, `interval` apart, and never past interval * tries from the call
  // however long each look takes.
  uint32_t WaitForInterfaceAlias(const std::string& alias, std::chrono::milliseconds interval,
                                 int tries);

  // Default routes.
  bool AddRoutes(const std::string& server, const PhysicalRouteInfo& physical) override;
  void RemoveRoutes(const std::string& server) override;
  bool AddDefaultRouteViaTunnel(uint32_t tun_index);
  bool AddDefaultRouteWithRouteExe(uint32_t tun_index);
  bool DeleteDefaultRouteWithRouteExe(uint32_t tun_index);
  void UpdateIpv6DefaultRoute(uint32_t tun_index, bool add);
  int DeleteMatchingRoutes(const RouteFilter& filter);
  // True only when the command started and exited with 0; a command that outlives its time-out
  // is terminated.
  bool RunHiddenCommand(const std::string& command_line, uint32_t* exit_code, uint32_t timeout_ms);

  // Bypass routes.
  // Routes through `physical`. Throws what the settings or the walk throw; must be called without
  // the state mutex.
  void PrepareBypassRoutes(const PhysicalRouteInfo& physical);
  void AddBypassRoute(uint32_t address);
  enum class HostRouteResult { kCreated, kAlreadyPresent, kFailed };
  HostRouteResult AddHostRoute(uint32_t address, uint32_t gateway, uint32_t if_index);
  void RemoveBypassRoutes() override;
  void RefreshBypassRoutes(const PhysicalRouteInfo& physical) override;

  // Document overrides.
  std::string ApplyWindowsStreamOverrides(const std::string& config, const PhysicalRouteInfo& physical) override;
  std::string ExtractServerAddress(const std::string& config) override;

 private:
  RoutingEnvironment env_;
  BypassStateRef bypass_;
};

// The dotted IPv4 texts of an "addBypassRoutes" list, in list order; other texts are skipped.
std::vector<uint32_t> ParseBypassAddresses(const std::vector<std::string>& texts);

// The machine's own environment: IP Helper, route.exe, the plugin log, the settings file.
RoutingEnvironment SystemRoutingEnvironment();
// NetworkRoutes over the machine's environment and the plugin's bypass state; `stopping` as in
// RoutingEnvironment.
std::unique_ptr<NetworkRoutes> MakeSystemNetworkRoutes(BypassStateRef bypass, std::function<bool()> stopping = {});

// The machine's physical default route, for callers that hold no bypass state.
PhysicalRouteInfo GetPhysicalDefaultRoute();
// The document overrides against the machine's physical default route, logged to the plugin log.
std::string ApplyWindowsStreamOverrides(const std::string& config);
std::string ExtractServerAddress(const std::string& config);

}  // namespace quorvel
