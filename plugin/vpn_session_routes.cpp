// Network and route operations of VpnSession, over the machine's routing table and the
// session's bypass state.
#include <memory>
#include <utility>

#include "plugin/network_routes.h"
#include "plugin/process_status.h"
#include "plugin/vpn_session.h"

namespace quorvel {

VpnSession::VpnSession(std::function<bool()> shutting_down) : shutting_down_(std::move(shutting_down)) {}

// Destroying a std::thread that is still joinable calls std::terminate, so both monitor threads
// must be joined before this runs.
VpnSession::~VpnSession() = default;

std::unique_ptr<NetworkRoutes> VpnSession::SystemRoutes() {
  // The mutex goes along with the fields it guards, so the short-lived route objects made per call
  // work on the same session state.
  return MakeSystemNetworkRoutes(BypassStateRef{state_mutex_, bypass_routes_, physical_gateway_, physical_if_index_},
                                 shutting_down_);
}

std::string VpnSession::ActiveNetwork() { return ActiveNetworkText(SystemRoutes()->GetPhysicalDefaultRoute()); }

void VpnSession::AddBypassRoutes(const std::vector<std::string>& ips) {
  const auto routes = SystemRoutes();
  for (const uint32_t address : ParseBypassAddresses(ips)) routes->AddBypassRoute(address);
}

std::optional<BypassApiAddress> VpnSession::BypassApi() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  // Port 0 stands for no control API. Port and secret are read under one lock, so they belong
  // together.
  if (clash_api_port_ == 0) return std::nullopt;
  return BypassApiAddress{clash_api_port_, clash_api_secret_};
}

}  // namespace quorvel
