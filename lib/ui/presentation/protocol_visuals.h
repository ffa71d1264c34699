// The icon and colour of a server protocol, by its name in any letter case.
#pragma once

#include <string_view>

#include "toolkit/material/icons.h"

namespace app {

struct ProtocolVisuals {
  // vmess: cloud, vless: bolt, trojan: shield, shadowsocks: key, anything else: globe.
  static const toolkit::IconData& icon(std::string_view protocol);
  static toolkit::Color color(std::string_view protocol);
};

}  // namespace app
