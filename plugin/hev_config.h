// The hev-socks5-tunnel configuration file ("hev_tunnel_config.yaml").
#pragma once

#include <string>

namespace quorvel {

// The fourteen lines with LF breaks (the file writer makes them CR LF); mtu is the settings'
// value (1500 is used for 0 and less). The log path (UTF-8) is quoted as YAML needs it.
std::string BuildHevConfig(const std::string& log_path_utf8, int mtu);

}  // namespace quorvel
