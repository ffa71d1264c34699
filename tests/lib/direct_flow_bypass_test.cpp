/*
 * Checks which destinations findBypassAddresses() picks from a JSON list of connections: public
 * IPv4 addresses of UDP flows whose chains include "direct", outside a few ports. The helpers
 * build the JSON text, the table runs one flow per case, and the last tests cover repeated
 * addresses and malformed input. The function takes the addresses already sent as its second
 * argument, so the caller is the one that remembers them.
 */
#include "lib/engine/direct_flow_bypass.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The chains, destination and port go in as raw JSON, so the caller supplies any quotes; only the
// network is quoted here. That lets a case pass the port as 3478 or "3478", or chains that are not
// a list.
std::string flow(const std::string& chains, const std::string& network, const std::string& destination,
                 const std::string& port) {
  return R"({"chains":)" + chains + R"(,"metadata":{"network":")" + network + R"(","destinationIP":)" + destination +
         R"(,"destinationPort":)" + port + "}}";
}

// Wraps the flows in the outer object, with a comma before each but the first; no flows give an
// empty list.
std::string body(const std::vector<std::string>& flows) {
  std::string joined;
  for (const auto& f : flows) joined += (joined.empty() ? "" : ",") + f;
  return R"({"connections":[)" + joined + "]}";
}

// One row of the table. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores and must be unique.
struct FilterCase {
  const char* name;
  std::string flowJson;
  bool sent;
};

class BypassFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(BypassFilterTest, SendsOnlyPublicIpv4DestinationsOfDirectUdpFlows) {
  const auto& c = GetParam();
  // Nothing has been sent before, so the outcome depends on the flow alone.
  auto found = findBypassAddresses(body({c.flowJson}), {});
  EXPECT_EQ(!found.empty(), c.sent);
}

const std::string kDirect = R"(["direct"])";

INSTANTIATE_TEST_SUITE_P(
    Table, BypassFilterTest,
    ::testing::Values(
        FilterCase{"public_udp_numeric_port", flow(kDirect, "udp", "\"8.8.8.8\"", "3478"), true},
        FilterCase{"public_udp_text_port", flow(kDirect, "udp", "\"1.1.1.1\"", "\"3478\""), true},
        FilterCase{"chain_among_others", flow(R"(["rule","direct"])", "udp", "\"8.8.4.4\"", "500"), true},
        FilterCase{"proxied_chain", flow(R"(["proxy"])", "udp", "\"8.8.8.8\"", "3478"), false},
        FilterCase{"chains_not_a_list", flow(R"("direct")", "udp", "\"8.8.8.8\"", "3478"), false},
        FilterCase{"tcp", flow(kDirect, "tcp", "\"8.8.8.8\"", "3478"), false},
        FilterCase{"dns_port", flow(kDirect, "udp", "\"8.8.8.8\"", "53"), false},
        FilterCase{"http_port", flow(kDirect, "udp", "\"8.8.8.8\"", "\"80\""), false},
        FilterCase{"quic_port", flow(kDirect, "udp", "\"8.8.8.8\"", "443"), false},
        FilterCase{"home_network", flow(kDirect, "udp", "\"192.168.1.10\"", "3478"), false},
        FilterCase{"private_172", flow(kDirect, "udp", "\"172.20.0.5\"", "3478"), false},
        FilterCase{"public_172_outside_range", flow(kDirect, "udp", "\"172.32.0.5\"", "3478"), true},
        FilterCase{"tunnel_address", flow(kDirect, "udp", "\"198.18.0.1\"", "3478"), false},
        FilterCase{"multicast", flow(kDirect, "udp", "\"239.255.255.250\"", "1900"), false},
        FilterCase{"loopback", flow(kDirect, "udp", "\"127.0.0.1\"", "3478"), false},
        FilterCase{"link_local", flow(kDirect, "udp", "\"169.254.3.4\"", "3478"), false},
        FilterCase{"this_network", flow(kDirect, "udp", "\"0.1.2.3\"", "3478"), false},
        FilterCase{"ten_dot", flow(kDirect, "udp", "\"10.9.8.7\"", "3478"), false},
        FilterCase{"public_starting_with_ten", flow(kDirect, "udp", "\"100.64.1.1\"", "3478"), true},
        FilterCase{"reserved_above_multicast", flow(kDirect, "udp", "\"250.1.1.1\"", "3478"), false},
        FilterCase{"public_below_multicast", flow(kDirect, "udp", "\"223.5.5.5\"", "3478"), true},
        FilterCase{"public_198_outside_benchmark", flow(kDirect, "udp", "\"198.20.0.1\"", "3478"), true},
        FilterCase{"ipv6", flow(kDirect, "udp", "\"2001:db8::1\"", "3478"), false},
        FilterCase{"missing_destination", R"({"chains":["direct"],"metadata":{"network":"udp","destinationPort":3478}})", false},
        FilterCase{"metadata_not_an_object", R"({"chains":["direct"],"metadata":[]})", false},
        FilterCase{"flow_not_an_object", R"("8.8.8.8")", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BypassFilter, EachAddressOnceInOrderAndNotAgainAfterItWasSent) {
  auto twoFlows = body({flow(kDirect, "udp", "\"9.9.9.9\"", "1000"), flow(kDirect, "udp", "\"8.8.8.8\"", "1001"),
                        flow(kDirect, "udp", "\"9.9.9.9\"", "1002")});
  EXPECT_EQ(findBypassAddresses(twoFlows, {}), (std::vector<std::string>{"9.9.9.9", "8.8.8.8"}));
  // An address in the second argument is left out, and the others keep their order.
  EXPECT_EQ(findBypassAddresses(twoFlows, {"9.9.9.9"}), (std::vector<std::string>{"8.8.8.8"}));
}

TEST(BypassFilter, UnexpectedShapesGiveNothingAndNonJsonFails) {
  EXPECT_TRUE(findBypassAddresses("[]", {}).empty());
  EXPECT_TRUE(findBypassAddresses(R"({"connections":{}})", {}).empty());
  EXPECT_TRUE(findBypassAddresses(R"({"connections":null})", {}).empty());
  // Text that is not JSON throws instead of giving an empty list, so a caller can tell a failed
  // reply from one without matching flows.
  EXPECT_ANY_THROW(findBypassAddresses("Unauthorized", {}));
}

}  // namespace
}  // namespace app
