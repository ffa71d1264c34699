/*
 * Looks up the icon and colour of a protocol. Both methods first reduce the name to a Kind through
 * kindOf, so the two cannot disagree on which names are known; a new protocol needs a Kind, a name
 * there and a case in each switch.
 */
#include "lib/ui/presentation/protocol_visuals.h"

#include "base/ascii.h"

namespace app {
namespace {

enum class Kind { vmess, vless, trojan, shadowsocks, other };

// Case is ignored but blanks are not: "VLESS" is known, while " vless" falls to other.
Kind kindOf(std::string_view protocol) {
  const std::string name = quorvel::ToLowerAscii(protocol);
  if (name == "vmess") return Kind::vmess;
  if (name == "vless") return Kind::vless;
  if (name == "trojan") return Kind::trojan;
  if (name == "shadowsocks") return Kind::shadowsocks;
  return Kind::other;
}

}  // namespace

const toolkit::IconData& ProtocolVisuals::icon(std::string_view protocol) {
  // Without a default label, compilers can warn when a Kind has no case here.
  switch (kindOf(protocol)) {
    case Kind::vmess: return toolkit::Icons::cloud;
    case Kind::vless: return toolkit::Icons::bolt;
    case Kind::trojan: return toolkit::Icons::shield;
    case Kind::shadowsocks: return toolkit::Icons::key;
    case Kind::other: break;
  }
  return toolkit::Icons::globe;
}

toolkit::Color ProtocolVisuals::color(std::string_view protocol) {
  switch (kindOf(protocol)) {
    case Kind::vmess: return toolkit::Color(0xFF3B82F6);
    case Kind::vless: return toolkit::Color(0xFFF97316);
    case Kind::trojan: return toolkit::Color(0xFF8B5CF6);
    case Kind::shadowsocks: return toolkit::Color(0xFF0EA5E9);
    case Kind::other: break;
  }
  return toolkit::Color(0xFF94A3B8);
}

}  // namespace app
