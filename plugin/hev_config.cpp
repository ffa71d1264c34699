/*
 * Writes the tunnel program's YAML settings from an MTU, a log path and shared constants. The
 * interface name must stay the one the route code waits for, and the port the one the SOCKS proxy
 * listens on.
 */
#include "plugin/hev_config.h"

#include "native/constants.h"
#include "plugin/sing_box_config.h"
#include "plugin/yaml_writer.h"

namespace quorvel {

std::string BuildHevConfig(const std::string& log_path_utf8, int mtu) {
  YamlWriter yaml;
  yaml.BeginMap("misc").Text("log-file", log_path_utf8).Text("log-level", "warn").EndMap();
  yaml.BeginMap("tunnel")
      .Text("name", kTunInterfaceName)
      .Boolean("multi-queue", false)
      .Number("mtu", EffectiveTunMtu(mtu))
      .Text("ipv4", kTunIpv4Address)
      .Text("ipv6", kTunIpv6Address)
      .EndMap();
  yaml.BlankLine();
  yaml.BeginMap("socks5").Number("port", kSocksPort).Text("address", kSocksHost).Text("udp", "udp").EndMap();
  return yaml.document();
}

}  // namespace quorvel
