// Names and addresses that the runner, the plugin and the tests share.
#pragma once

#include <cstdint>

namespace quorvel {

inline constexpr char kXrayExecutable[] = "xray.exe";
inline constexpr char kSingBoxExecutable[] = "sing-box.exe";
inline constexpr char kHevTunnelExecutable[] = "hev-socks5-tunnel.exe";
inline constexpr char kRuntimeFolder[] = "runtime";

inline constexpr char kLogFileName[] = "quorvel.log";
inline constexpr char kSettingsFileName[] = "quorvel_settings.json";
// The plugin's failure text for a settings file that is there but cannot be read; the
// application tells the user so in the interface's language.
inline constexpr char kSettingsUnreadable[] = "Failed to read settings file";
inline constexpr char kXrayConfigFileName[] = "xray_config.json";
inline constexpr char kXrayTestConfigFileName[] = "xray_test_config.json";
inline constexpr char kSingBoxConfigFileName[] = "sing_box_tun.json";
inline constexpr char kHevConfigFileName[] = "hev_tunnel_config.yaml";

inline constexpr char kTunInterfaceName[] = "zelt";
inline constexpr char kTunIpv4Address[] = "198.18.0.1";
inline constexpr int kTunIpv4PrefixLength = 24;
inline constexpr char kTunIpv6Address[] = "fc00::1";
inline constexpr int kTunIpv6PrefixLength = 64;
inline constexpr int kDefaultTunMtu = 1500;

inline constexpr char kSocksHost[] = "127.0.0.1";
inline constexpr uint16_t kSocksPort = 10808;

}  // namespace quorvel
