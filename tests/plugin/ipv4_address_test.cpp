/*
 * Checks that an IPv4 address is kept as a number whose bytes in memory are the octets in written
 * order, and that text parsing and the port field of a table follow the same network order.
 */
#include "plugin/ipv4_address.h"

#include <gtest/gtest.h>

#include <cstring>

#include "route_fakes.h"

namespace quorvel {
namespace {

TEST(Ipv4Address, ValueHoldsTheOctetsInMemoryOrder) {
  const uint32_t address = Ipv4FromOctets(192, 168, 1, 1);
  unsigned char bytes[4];
  // Copying the bytes checks the layout itself; as a number the address is 0x0101A8C0 on a
  // little-endian machine.
  std::memcpy(bytes, &address, 4);
  EXPECT_EQ(bytes[0], 0xC0);
  EXPECT_EQ(bytes[1], 0xA8);
  EXPECT_EQ(bytes[2], 0x01);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(Ipv4Octets(address), (std::array<uint8_t, 4>{192, 168, 1, 1}));
  EXPECT_EQ(FormatIpv4(address), "192.168.1.1");
  EXPECT_EQ(FormatIpv4(0), "0.0.0.0");
  EXPECT_EQ(FormatIpv4(0xFFFFFFFFu), "255.255.255.255");
}

TEST(Ipv4Address, ParseGivesNetworkOrderAndAcceptsOnlyDottedQuads) {
  EXPECT_EQ(ParseIpv4("192.168.1.1"), Ipv4FromOctets(192, 168, 1, 1));
  EXPECT_EQ(ParseIpv4("198.18.0.1"), Ipv4FromOctets(198, 18, 0, 1));
  EXPECT_EQ(ParseIpv4("0.0.0.0"), 0u);
  // Too few or too many parts, a part over 255, a blank at either end, IPv6 and host names give no
  // value rather than a partial one.
  for (const char* rejected : {"1.2.3", "1.2.3.4 ", " 1.2.3.4", "1.2.3.4.5", "256.1.1.1", "::1", "fc00::1",
                               "bad", "", "1.2.3.x", "example.com"}) {
    EXPECT_FALSE(ParseIpv4(rejected).has_value()) << '"' << rejected << '"';
  }
}

TEST(Ipv4Address, PortFieldHoldsTheNetworkOrderBytesFirst) {
  EXPECT_EQ(PortFromTableField(testing::PortField(443)), 443);
  EXPECT_EQ(PortFromTableField(testing::PortField(853)), 853);
  EXPECT_EQ(PortFromTableField(testing::PortField(0x1234)), 0x1234);
  // 443 = 0x01BB: the table's field has the bytes 01 BB, read as a little-endian number 0xBB01.
  EXPECT_EQ(PortFromTableField(0xBB01u), 443);
}

}  // namespace
}  // namespace quorvel
