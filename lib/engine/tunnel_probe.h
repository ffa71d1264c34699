// Tells whether traffic passes through the VPN now: a SOCKS5 exchange with the core's local
// inbound and one "GET /generate_204" to a connectivity-check host; any HTTP answer counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tcp.h"
#include "toolkit/async/future.h"

namespace app {

// The connectivity-check hosts of the build settings, in order (defaults when none are set).
std::vector<std::string> defaultProbeHosts();

struct TunnelProbeSettings {
  std::vector<std::string> hosts = defaultProbeHosts();
  std::string socksHost = "127.0.0.1";
  uint16_t socksPort = 10808;
  toolkit::Duration connectTimeout{4000};
  toolkit::Duration exchangeTimeout{4000};
};

class TunnelProbe {
 public:
  TunnelProbe(std::shared_ptr<platform::TcpConnector> tcp, TunnelProbeSettings settings = {});

  // Tries the hosts in order; true at the first that answers. Never fails.
  toolkit::Future<bool> probeTunnel();
  // One exchange through the SOCKS inbound; fails when the connection breaks or times out.
  toolkit::Future<bool> probeHost(std::string host);

  const TunnelProbeSettings& settings() const { return settings_; }

 private:
  std::shared_ptr<platform::TcpConnector> tcp_;
  TunnelProbeSettings settings_;
};

}  // namespace app
