/*
 * Maps the tunnel program to its stored name and back; matching is exact, so "Hev-Socks5-Tunnel"
 * gives sing-box.
 */
#include "lib/engine/proxy_client.h"

namespace app {

std::string proxyClientId(ProxyClient client) {
  return client == ProxyClient::hevSocksTunnel ? "hev-socks5-tunnel" : "sing-box";
}

ProxyClient proxyClientFromId(const std::optional<std::string>& id) {
  if (id && *id == "hev-socks5-tunnel") return ProxyClient::hevSocksTunnel;
  return ProxyClient::singBox;
}

}  // namespace app
