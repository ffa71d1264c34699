#include "plugin/hev_config.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

std::string Expected(const std::string& mtu) {
  return "misc:\n"
         "  log-file: C:\\Quorvel\\quorvel.log\n"
         "  log-level: warn\n"
         "tunnel:\n"
         "  name: zelt\n"
         "  multi-queue: false\n"
         "  mtu: " + mtu + "\n"
         "  ipv4: 198.18.0.1\n"
         "  ipv6: 'fc00::1'\n"
         "\n"
         "socks5:\n"
         "  port: 10808\n"
         "  address: 127.0.0.1\n"
         "  udp: udp\n";
}

TEST(HevConfig, FourteenLinesWithTheMtu) {
  for (const auto& [mtu, written] :
       std::vector<std::pair<int, std::string>>{{0, "1500"}, {-5, "1500"}, {1400, "1400"}}) {
    EXPECT_EQ(BuildHevConfig("C:\\Quorvel\\quorvel.log", mtu), Expected(written)) << mtu;
  }
}

TEST(HevConfig, LogPathGoesInUnquoted) {
  const std::string path = "C:\\\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0 x\\quorvel.log";
  EXPECT_NE(BuildHevConfig(path, 1500).find("  log-file: " + path + "\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
