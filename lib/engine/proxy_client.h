// The tunnel program that feeds the machine's traffic into the core.
#pragma once

#include <optional>
#include <string>

namespace app {

enum class ProxyClient { hevSocksTunnel, singBox };

inline constexpr ProxyClient kDefaultProxyClient = ProxyClient::singBox;

// The wire name ("hev-socks5-tunnel" or "sing-box"), stored and sent with every start.
std::string proxyClientId(ProxyClient client);
// Unknown names and none give sing-box.
ProxyClient proxyClientFromId(const std::optional<std::string>& id);

}  // namespace app
