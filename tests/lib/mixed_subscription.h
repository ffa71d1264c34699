// A subscription of mixed share links (VLESS, VMess, Trojan, Shadowsocks in turn), one a line,
// as large panels serve them: the fixture of the size tests and the subscription benchmark.
#pragma once

#include <string>

#include "lib/utils/base64.h"

namespace app::testing {

inline std::string mixedShareLinks(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const std::string port = std::to_string(1000 + i % 60000);
    switch (i % 4) {
      case 0:
        text += "vless://5f2b7c1e-8d3a-4e6f-9b10-2c4d6e8fa0b1@node" + n + ".example.com:" + port +
                "?security=reality&sni=www.example.com&fp=chrome&pbk=Zk9jZXhhbXBsZWtleQ&sid=0a1b&flow=xtls-rprx-vision"
                "#%F0%9F%87%A9%F0%9F%87%AA%20Node%20" + n;
        break;
      case 1:
        text += "vmess://" + base64Encode(R"({"v":"2","ps":"Node )" + n + R"(","add":"10.0.)" + std::to_string(i % 250) +
                                          R"(.1","port":")" + port +
                                          R"(","id":"5f2b7c1e-8d3a-4e6f-9b10-2c4d6e8fa0b1","aid":"0","net":"ws","type":"none","host":"cdn.example.com","path":"/ws","tls":"tls","sni":"cdn.example.com"})");
        break;
      case 2:
        text += "trojan://p%40ss" + n + "@node" + n + ".example.net:443?type=grpc&path=svc&sni=node.example.net#Trojan%20" + n;
        break;
      default:
        text += "ss://" + base64Encode("chacha20-ietf-poly1305:secret" + n + "@192.0.2." + std::to_string(i % 250) + ":" + port) +
                "#SS%20" + n;
    }
    text += "\n";
  }
  return text;
}

}  // namespace app::testing
