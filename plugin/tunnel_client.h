// Which tunnel program a start uses, and whether a running tunnel can be kept across a start.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

inline constexpr char kSingBoxClient[] = "sing-box";
inline constexpr char kHevClient[] = "hev-socks5-tunnel";

struct TunnelClientChoice {
  std::string lowered;  // the client text as it goes into the tunnel signature
  bool sing_box = false;
  const char* name() const { return sing_box ? kSingBoxClient : kHevClient; }
};

// An empty text means hev-socks5-tunnel; only "sing-box" in any ASCII case selects sing-box.
TunnelClientChoice ChooseTunnelClient(std::string_view client);

// The tunnel stays up (only the Xray core is replaced) when it still runs and its signature is
// unchanged. An empty running signature matches nothing.
bool KeepsTunnel(bool tunnel_running, const std::string& running_signature,
                 const std::string& new_signature);

}  // namespace quorvel
