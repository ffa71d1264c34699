/*
 * Picks the tunnel program from the client text and tells whether a running one may stay.
 */
#include "plugin/tunnel_client.h"

#include "base/ascii.h"

namespace quorvel {

TunnelClientChoice ChooseTunnelClient(std::string_view client) {
  TunnelClientChoice choice;
  choice.lowered = ToLowerAscii(client.empty() ? std::string_view(kHevClient) : client);
  // Unknown text such as "foo" stays in lowered, yet name() then gives hev-socks5-tunnel.
  choice.sing_box = choice.lowered == kSingBoxClient;
  return choice;
}

bool KeepsTunnel(bool tunnel_running, const std::string& running_signature,
                 const std::string& new_signature) {
  return tunnel_running && !running_signature.empty() && running_signature == new_signature;
}

}  // namespace quorvel
