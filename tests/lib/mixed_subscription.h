// A subscription of mixed share links (VLESS, VMess, Trojan, Shadowsocks in turn), one a line,
// as large panels serve them: the fixture of the size tests and the subscription benchmark.
#pragma once

#include <string>

#include "lib/utils/base64.h"

namespace app::testing {

// Builds count lines, each ended by a line feed, with the link type chosen by i % 4. The text
// depends on count alone, so repeated runs measure the same input.
inline std::string mixedShareLinks(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // Ports run from 1000 to 60999 and then start over, so link 60000 has port 1000 again. This
    // keeps them below the limit of 65535 for large counts.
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
        // The %40 stands for an @ in the password; written plainly it could be taken for the end
        // of the user part.
        text += "trojan://p%40ss" + n + "@node" + n + ".example.net:443?type=grpc&path=svc&sni=node.example.net#Trojan%20" + n;
        break;
      default:
        // Here method, password, host and port are all inside the base64 text, the older form of
        // such links. The realistic variant below encodes only method and password.
        text += "ss://" + base64Encode("chacha20-ietf-poly1305:secret" + n + "@192.0.2." + std::to_string(i % 250) + ":" + port) +
                "#SS%20" + n;
    }
    text += "\n";
  }
  return text;
}

// The same mix as real panels name their servers: long remarks with a flag, a city in Cyrillic
// and a list of what the server is good for, percent-encoded in the links that take a fragment.
inline std::string realisticShareLinks(int count) {
  const char* flags[] = {"%F0%9F%87%A9%F0%9F%87%AA", "%F0%9F%87%B3%F0%9F%87%B1", "%F0%9F%87%AB%F0%9F%87%AE",
                         "%F0%9F%87%B7%F0%9F%87%BA"};
  // Франкфурт, Амстердам, Хельсинки, Москва
  const char* cities[] = {"%D0%A4%D1%80%D0%B0%D0%BD%D0%BA%D1%84%D1%83%D1%80%D1%82",
                          "%D0%90%D0%BC%D1%81%D1%82%D0%B5%D1%80%D0%B4%D0%B0%D0%BC",
                          "%D0%A5%D0%B5%D0%BB%D1%8C%D1%81%D0%B8%D0%BD%D0%BA%D0%B8", "%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"};
  // The same city names as raw UTF-8 bytes, for the vmess link, whose remark sits inside JSON and
  // not in a URL fragment.
  const char* rawCities[] = {"\xD0\xA4\xD1\x80\xD0\xB0\xD0\xBD\xD0\xBA\xD1\x84\xD1\x83\xD1\x80\xD1\x82",
                             "\xD0\x90\xD0\xBC\xD1\x81\xD1\x82\xD0\xB5\xD1\x80\xD0\xB4\xD0\xB0\xD0\xBC",
                             "\xD0\xA5\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB8",
                             "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const std::string port = std::to_string(1000 + i % 60000);
    // Equal to the switch value below, so each link type keeps one city: vless takes the first
    // entry, vmess the second, trojan the third and ss the last.
    const int place = i % 4;
    const std::string remark = std::string(flags[place]) + "%20" + cities[place] + "%20%23" + n +
                               "%20%7C%2010%20Gbps%20%7C%20YouTube%2C%20Netflix%2C%20ChatGPT";
    switch (i % 4) {
      case 0:
        text += "vless://5f2b7c1e-8d3a-4e6f-9b10-2c4d6e8fa0b1@node" + n + ".example.com:" + port +
                "?encryption=none&security=reality&sni=www.example.com&fp=chrome&pbk=Zk9jZXhhbXBsZWtleVpr"
                "OWpaWGhoYlhCc1pXdGxlUQ&sid=0a1b2c3d&type=tcp&flow=xtls-rprx-vision#" + remark;
        break;
      case 1:
        text += "vmess://" + base64Encode(std::string(R"({"v":"2","ps":"\uD83C\uDDF3\uD83C\uDDF1 )") + rawCities[place] +
                                          " #" + n + R"( | 10 Gbps","add":"10.0.)" + std::to_string(i % 250) +
                                          R"(.1","port":")" + port +
                                          R"(","id":"5f2b7c1e-8d3a-4e6f-9b10-2c4d6e8fa0b1","aid":"0","scy":"auto","net":"ws","type":"none","host":"cdn.example.com","path":"/ws?ed=2048","tls":"tls","sni":"cdn.example.com","alpn":"","fp":"chrome"})");
        break;
      case 2:
        text += "trojan://p%40ss" + n + "@node" + n + ".example.net:443?security=tls&type=grpc&serviceName=svc&sni=node.example.net&fp=firefox#" + remark;
        break;
      default:
        // Only method and password are encoded, with host and port in plain text after the @, so
        // both shapes of ss links are covered by the two functions.
        text += "ss://" + base64Encode("chacha20-ietf-poly1305:secret-" + n + "-Zk9jZXhhbXBsZWtleQ") + "@192.0.2." +
                std::to_string(i % 250) + ":" + port + "#" + remark;
    }
    text += "\n";
  }
  return text;
}

}  // namespace app::testing
