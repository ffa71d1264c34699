// What the VPN start, switch and stop sequences need of the network: the overrides of the Xray
// document, the default routes through the tunnel and the bypass routes. One interface, so the
// sequences can be tested with a fake.
#pragma once

#include <string>

namespace quorvel {

class VpnRoutes {
 public:
  virtual ~VpnRoutes() = default;

  // The document with the proxy outbound bound to the physical interface, or the argument
  // unchanged. Never throws.
  virtual std::string ApplyWindowsStreamOverrides(const std::string& config) = 0;
  // The proxy outbound's server address, or "" when the document has none. Never throws.
  virtual std::string ExtractServerAddress(const std::string& config) = 0;
  // False only when the routing table was read and holds no default route outside the tunnel:
  // the machine has no network to carry a connection. Never throws.
  virtual bool HasPhysicalNetwork() = 0;

  // Waits for the TUN interface, replaces its default routes (IPv4 through the tunnel gateway,
  // IPv6 on-link), prepares the bypass routes. False when the TUN interface never appeared or the
  // IPv4 default route could not be made: the machine's traffic would not enter the tunnel, so
  // the start must fail (and undo what it started).
  virtual bool AddRoutes(const std::string& server) = 0;
  // Removes the default routes through the tunnel and the host routes to the server's addresses
  // on the tunnel's interface (never a route of the user's elsewhere).
  virtual void RemoveRoutes(const std::string& server) = 0;

  // Deletes every bypass route this plugin created and empties the set. The caller holds
  // state_mutex_.
  virtual void RemoveBypassRoutes() = 0;
  // After a server switch with the tunnel kept: rebuilds the bypass routes when the physical
  // default route changed. Must be called without state_mutex_. Never throws.
  virtual void RefreshBypassRoutes() = 0;
};

}  // namespace quorvel
