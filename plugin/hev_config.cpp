#include "plugin/hev_config.h"

#include "native/constants.h"
#include "plugin/sing_box_config.h"

namespace quorvel {

std::string BuildHevConfig(const std::string& log_path_utf8, int mtu) {
  std::string text;
  text += "misc:\n";
  text += "  log-file: " + log_path_utf8 + "\n";
  text += "  log-level: warn\n";
  text += "tunnel:\n";
  text += std::string("  name: ") + kTunInterfaceName + "\n";
  text += "  multi-queue: false\n";
  text += "  mtu: " + std::to_string(EffectiveTunMtu(mtu)) + "\n";
  text += std::string("  ipv4: ") + kTunIpv4Address + "\n";
  text += std::string("  ipv6: '") + kTunIpv6Address + "'\n";
  text += "\n";
  text += "socks5:\n";
  text += "  port: " + std::to_string(kSocksPort) + "\n";
  text += std::string("  address: ") + kSocksHost + "\n";
  text += "  udp: udp\n";
  return text;
}

}  // namespace quorvel
