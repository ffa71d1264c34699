// What the VPN start, switch and stop sequences need of the network: the overrides of the Xray
// document, the default routes through the tunnel and the bypass routes. One interface, so the
// sequences can be tested with a fake.
#pragma once

#include <string>

#include "plugin/physical_network.h"

namespace quorvel {

class VpnRoutes {
 public:
  virtual ~VpnRoutes() = default;

  // The physical network as the tables show it now. A sequence looks once and hands the route on
  // to the steps below. Never throws.
  virtual PhysicalNetwork ReadPhysicalNetwork() = 0;
  // The document with the proxy outbound bound to `physical`, or the argument unchanged (also
  // when `physical` is not usable). Never throws.
  virtual std::string ApplyWindowsStreamOverrides(const std::string& config, const PhysicalRouteInfo& physical) = 0;
  // The proxy outbound's server address, or "" when the document has none. Never throws.
  virtual std::string ExtractServerAddress(const std::string& config) = 0;

  // Waits for the TUN interface, replaces its default routes (IPv4 through the tunnel gateway,
  // IPv6 on-link), prepares the bypass routes through `physical`. False when the TUN interface
  // never appeared or the IPv4 default route could not be made: the machine's traffic would not
  // enter the tunnel, so the start must fail (and undo what it started).
  virtual bool AddRoutes(const std::string& server, const PhysicalRouteInfo& physical) = 0;
  // Removes the default routes through the tunnel and the host routes to the server's addresses
  // on the tunnel's interface (never a route of the user's elsewhere).
  virtual void RemoveRoutes(const std::string& server) = 0;

  // Deletes every bypass route this plugin created and empties the set. The caller holds
  // state_mutex_.
  virtual void RemoveBypassRoutes() = 0;
  // After a server switch with the tunnel kept: rebuilds the bypass routes when `physical` is not
  // the route they were made through. Must be called without state_mutex_. Never throws.
  virtual void RefreshBypassRoutes(const PhysicalRouteInfo& physical) = 0;
};

}  // namespace quorvel
