// The hev-socks5-tunnel configuration file ("hev_tunnel_config.yaml").
#pragma once

#include <string>

namespace quorvel {

// The fourteen lines with LF breaks (the file writer makes them CR LF); mtu is the settings'
// value (1500 is used for 0 and less). The log path goes in unquoted, as UTF-8.
std::string BuildHevConfig(const std::string& log_path_utf8, int mtu);

}  // namespace quorvel
