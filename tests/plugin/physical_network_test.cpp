/*
 * Tests how the physical network is found while a tunnel may be up: the default route with the
 * smallest metric off the tunnel is chosen, and its adapter then supplies the name and IPv4
 * address. The choice and the text forms are tested as plain functions, the rest through a
 * RoutesHarness with a fake route table and recorded log lines and sleeps. Those tests arrange the
 * table first, call Make, and then check the result together with what the harness recorded.
 */
#include "plugin/physical_network.h"

#include <gtest/gtest.h>

#include <functional>

#include "route_fakes.h"

namespace quorvel {
namespace {

using testing::DefaultRoute;
using testing::FakeRouteTable;
using testing::Ip;
using testing::RoutesHarness;
using Level = RouteLog::Level;

TEST(SelectPhysicalDefaultRoute, PicksTheSmallestMetricOffTheTunnel) {
  // Both decoys have metric 0 and would win if they counted: one has a destination and a mask, the
  // other just a mask. A default route needs both to be zero.
  Ipv4ForwardRow host_route = DefaultRoute(3, Ip(10, 0, 0, 1), 0);
  host_route.destination = Ip(10, 0, 0, 0);
  host_route.mask = Ip(255, 0, 0, 0);
  Ipv4ForwardRow mask_only = DefaultRoute(3, Ip(10, 0, 0, 1), 0);
  mask_only.mask = Ip(255, 0, 0, 0);
  struct Case {
    const char* name;
    std::vector<Ipv4ForwardRow> rows;
    // 0 means there is no tunnel interface to leave out.
    uint32_t tun_index;
    // Position in rows, or -1 when no row qualifies.
    int expected;
  };
  // In the last case 0x80000000 read as signed would be negative and win; compared unsigned, the
  // second row is smaller.
  const std::vector<Case> cases = {
      {"empty table", {}, 0, -1},
      {"no default route", {host_route, mask_only}, 0, -1},
      {"tunnel down: every default route counts", {DefaultRoute(7, 1, 1), DefaultRoute(5, 2, 25)}, 0, 0},
      {"tunnel's own route excluded", {DefaultRoute(7, 1, 1), DefaultRoute(5, 2, 25)}, 7, 1},
      {"only tunnel routes", {DefaultRoute(7, 1, 1), DefaultRoute(7, 2, 3)}, 7, -1},
      {"ties: first in table order", {host_route, DefaultRoute(5, 1, 1), DefaultRoute(6, 2, 1)}, 0, 1},
      {"strictly smaller later wins", {DefaultRoute(5, 1, 10), DefaultRoute(6, 2, 10), DefaultRoute(8, 3, 9)}, 0, 2},
      {"metrics compared unsigned", {DefaultRoute(5, 1, 0x80000000u), DefaultRoute(6, 2, 0x7FFFFFFFu)}, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectPhysicalDefaultRoute(c.rows, c.tun_index), c.expected) << c.name;
}

TEST(ActiveNetworkText, WritesIndexAddressAndTableValueOfTheNextHop) {
  const PhysicalRouteInfo info{.adapter_name = "Ethernet", .ipv4 = "192.168.1.34", .if_index = 12,
                               .next_hop = Ip(192, 168, 1, 1)};
  // Bytes C0 A8 01 01 read as a little-endian number.
  EXPECT_EQ(ActiveNetworkText(info), "12|192.168.1.34|" + std::to_string(1u * 16777216 + 1 * 65536 + 168 * 256 + 192));
  // Without an interface index or an address the text is empty, even though a next hop is known.
  EXPECT_EQ(ActiveNetworkText(PhysicalRouteInfo{.ipv4 = "192.168.1.34", .if_index = 0, .next_hop = 5}), "");
  EXPECT_EQ(ActiveNetworkText(PhysicalRouteInfo{.ipv4 = "", .if_index = 12, .next_hop = 5}), "");
}

TEST(SortedUniqueAddresses, SortsAsTextAndDropsRepeats) {
  EXPECT_EQ(SortedUniqueAddresses({"9.9.9.9", "10.0.0.2", "9.9.9.9", "10.0.0.2"}),
            (std::vector<std::string>{"10.0.0.2", "9.9.9.9"}));
}

class PhysicalRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.table.adapters.push_back({.if_index = 5, .friendly_name = "Wi-Fi", .first_ipv4 = Ip(192, 168, 1, 34)});
    h.table.AddTun(7);
    // The tunnel's route has metric 1 against 25, so picking by metric alone would return the
    // tunnel.
    h.table.rows = {DefaultRoute(7, Ip(198, 18, 0, 1), 1), DefaultRoute(5, Ip(192, 168, 1, 1), 25)};
  }
  // A case's own harness starts from the fixture's adapters and routes.
  void TakeTheFixturesTable(RoutesHarness& fresh) const {
    fresh.table.adapters = h.table.adapters;
    // The tunnel's adapter comes with the copied list, but its index is a field of its own.
    fresh.table.tun_index = 7;
    fresh.table.rows = h.table.rows;
  }
  RoutesHarness h;
};

TEST_F(PhysicalRouteTest, TunnelUpChoosesThePhysicalRoute) {
  const PhysicalRouteInfo info = h.Make().GetPhysicalDefaultRoute();
  EXPECT_EQ(info.adapter_name, "Wi-Fi");
  EXPECT_EQ(info.ipv4, "192.168.1.34");
  EXPECT_EQ(info.if_index, 5u);
  EXPECT_EQ(info.next_hop, Ip(192, 168, 1, 1));
  EXPECT_TRUE(h.log.Has(Level::kInfo, "Default route resolved: interface=Wi-Fi (index=5) ip=192.168.1.34"));
}

TEST_F(PhysicalRouteTest, AdapterWithoutIpv4KeepsIndexNameAndNextHopButIsNotUsable) {
  // Route and adapter are still found, so the record keeps what they gave; the missing address
  // alone makes usable() false.
  h.table.adapters[0].first_ipv4.reset();
  const PhysicalRouteInfo info = h.Make().GetPhysicalDefaultRoute();
  EXPECT_EQ(info.if_index, 5u);
  EXPECT_EQ(info.adapter_name, "Wi-Fi");
  EXPECT_EQ(info.next_hop, Ip(192, 168, 1, 1));
  EXPECT_FALSE(info.usable());
  EXPECT_TRUE(h.log.Has(Level::kWarn, "Failed to resolve default route interface details"));
}

TEST_F(PhysicalRouteTest, FailuresGiveTheirWarningAndAnEmptyOrPartialRecord) {
  using RF = TableRead<Ipv4ForwardRow>::Failure;
  using AF = TableRead<AdapterEntry>::Failure;
  struct Case {
    const char* name;
    std::function<void(FakeRouteTable&)> setup;
    std::string warning;
    // A failed route table leaves 0, while a failed adapter read comes after the route was chosen
    // and keeps its next hop.
    uint32_t next_hop;
  };
  const std::vector<Case> cases = {
      {"only tunnel routes", [](FakeRouteTable& t) { t.rows.pop_back(); }, "No default route found in routing table", 0},
      {"table sizing", [](FakeRouteTable& t) { t.forward_failure = {RF::kSizing, 87, {}}; },
       "GetIpForwardTable failed to size buffer, error=87", 0},
      {"table fetch", [](FakeRouteTable& t) { t.forward_failure = {RF::kFetch, 8, {}}; },
       "GetIpForwardTable failed, error=8", 0},
      {"adapter sizing", [](FakeRouteTable& t) { t.adapter_failure = {AF::kSizing, 232, {}}; },
       "GetAdaptersAddresses failed to size buffer, error=232", Ip(192, 168, 1, 1)},
      {"adapter fetch", [](FakeRouteTable& t) { t.adapter_failure = {AF::kFetch, 8, {}}; },
       "GetAdaptersAddresses failed, error=8", Ip(192, 168, 1, 1)},
  };
  for (const auto& c : cases) {
    // A new harness per case keeps one case's failure and log lines out of the next.
    RoutesHarness fresh;
    TakeTheFixturesTable(fresh);
    c.setup(fresh.table);
    const PhysicalRouteInfo info = fresh.Make().GetPhysicalDefaultRoute();
    EXPECT_FALSE(info.usable()) << c.name;
    EXPECT_EQ(info.if_index, 0u) << c.name;
    EXPECT_EQ(info.next_hop, c.next_hop) << c.name;
    EXPECT_TRUE(fresh.log.Has(Level::kWarn, c.warning)) << c.name;
    EXPECT_EQ(ActiveNetworkText(info), "") << c.name;
  }
}

// Only a table read whole that holds no default route off the tunnel means no network.
TEST_F(PhysicalRouteTest, PhysicalNetworkIsAbsentOnlyWithoutADefaultRouteOffTheTunnel) {
  using RF = TableRead<Ipv4ForwardRow>::Failure;
  struct Case {
    const char* name;
    std::function<void(FakeRouteTable&)> setup;
    bool network;
  };
  // The rows hold the tunnel's route first and the physical one second, so erasing the first
  // leaves the physical route and pop_back leaves the tunnel's. A failed read counts as present,
  // since it does not show that the network is gone.
  const std::vector<Case> cases = {
      {"tunnel and physical route", [](FakeRouteTable&) {}, true},
      {"physical route alone", [](FakeRouteTable& t) { t.rows.erase(t.rows.begin()); }, true},
      {"only the tunnel's route", [](FakeRouteTable& t) { t.rows.pop_back(); }, false},
      {"no default route at all", [](FakeRouteTable& t) { t.rows.clear(); }, false},
      {"a table that cannot be read", [](FakeRouteTable& t) { t.forward_failure = {RF::kFetch, 8, {}}; }, true},
  };
  for (const auto& c : cases) {
    RoutesHarness fresh;
    TakeTheFixturesTable(fresh);
    c.setup(fresh.table);
    EXPECT_EQ(fresh.Make().ReadPhysicalNetwork().present, c.network) << c.name;
    // The warning must appear exactly when the network is absent, so a failed read must not log
    // it.
    EXPECT_EQ(fresh.log.Has(Level::kWarn, "No default route found in routing table"), !c.network)
        << c.name;
  }
}

TEST_F(PhysicalRouteTest, AliasIgnoresAsciiCase) {
  // An adapter without a name must be passed over without disturbing the search.
  h.table.adapters.push_back({.if_index = 9, .friendly_name = std::nullopt});
  // adapters[1] is the tunnel that SetUp added, with index 7.
  h.table.adapters[1].friendly_name = "ZELT";
  EXPECT_EQ(h.Make().GetInterfaceIndexByAlias("zelt"), 7u);
  h.table.adapters[1].friendly_name = "Zelt";
  EXPECT_EQ(h.Make().GetInterfaceIndexByAlias("zElT"), 7u);
  EXPECT_EQ(h.Make().GetInterfaceIndexByAlias("zelt2"), 0u);
  EXPECT_EQ(h.Make().GetInterfaceIndexByAlias(""), 0u);
  // A lookup that finds nothing is silent; the message about a miss comes from
  // WaitForInterfaceAlias.
  EXPECT_TRUE(h.log.lines.empty());
  h.table.alias_failure = {TableRead<AdapterEntry>::Failure::kSizing, 232, {}};
  EXPECT_EQ(h.Make().GetInterfaceIndexByAlias("zelt"), 0u);
  EXPECT_TRUE(h.log.Has(Level::kWarn, "GetAdaptersAddresses sizing failed: 232"));
}

TEST_F(PhysicalRouteTest, WaitForAliasRetriesAndLogsTheFirstMissOnly) {
  // Three looks miss and each is followed by a pause; the fourth finds index 7.
  h.table.tun_missing_reads = 3;
  EXPECT_EQ(h.Make().WaitForInterfaceAlias("zelt", std::chrono::milliseconds(500), 40), 7u);
  EXPECT_EQ(h.sleeps.size(), 3u);
  EXPECT_EQ(h.log.Texts(), (std::vector<std::string>{"Interface alias zelt not found yet. Retrying...",
                                                     "Interface alias zelt 7 found."}));
}

TEST_F(PhysicalRouteTest, WaitForAliasGivesUpAfterItsTries) {
  h.table.tun_missing_reads = 1000;
  EXPECT_EQ(h.Make().WaitForInterfaceAlias("zelt", std::chrono::milliseconds(500), 40), 0u);
  // 40 misses give 40 pauses, 20 seconds in total, so the last miss is followed by a pause as
  // well.
  EXPECT_EQ(h.sleeps, std::vector<std::chrono::milliseconds>(40, std::chrono::milliseconds(500)));
  EXPECT_EQ(h.log.Texts(), (std::vector<std::string>{"Interface alias zelt not found yet. Retrying...",
                                                     "Interface alias zelt not found within timeout"}));
  // With zero tries there is no miss to report: the retry line is absent and just the timeout is
  // logged.
  RoutesHarness none;
  EXPECT_EQ(none.Make().WaitForInterfaceAlias("zelt", std::chrono::milliseconds(500), 0), 0u);
  EXPECT_EQ(none.log.Texts(), (std::vector<std::string>{"Interface alias zelt not found within timeout"}));
}

// Each look at the adapters takes time of its own (a loaded machine): the wait still ends when
// its 20 seconds are up, not 40 looks and 40 pauses later.
TEST_F(PhysicalRouteTest, WaitForAliasKeepsItsBoundWhenLooksAreSlow) {
  using std::chrono::milliseconds;
  h.table.tun_missing_reads = 1000;
  // A look and a full pause take 625 ms together, so 20000 ms hold 32 such rounds, fewer than the
  // 40 tries.
  h.table.read_cost = milliseconds(125);
  EXPECT_EQ(h.Make().WaitForInterfaceAlias("zelt", milliseconds(500), 40), 0u);
  // Pauses and looks are counted apart, so both are added; the upper bound below allows for one
  // look that starts just before the time is up.
  const milliseconds waited = h.elapsed + h.table.adapter_reads * h.table.read_cost;
  EXPECT_GE(waited, milliseconds(20000));
  EXPECT_LE(waited, milliseconds(20000) + h.table.read_cost);
  EXPECT_LT(h.table.adapter_reads, 40);
  EXPECT_TRUE(h.log.Has(Level::kWarn, "Interface alias zelt not found within timeout"));
}

// Exit or the end of the session while a start waits for the TUN interface: the wait ends at
// once instead of holding the program's end for its whole 20 seconds.
TEST_F(PhysicalRouteTest, WaitForAliasEndsWhenThePluginGoes) {
  h.table.tun_missing_reads = 1000;
  // The stop comes after the third pause. The result is 0 as on a timeout, but the log tells the
  // two apart: it names the shutdown and holds no timeout line.
  h.stop_after_sleeps = 3;
  EXPECT_EQ(h.Make().WaitForInterfaceAlias("zelt", std::chrono::milliseconds(500), 40), 0u);
  EXPECT_EQ(h.sleeps.size(), 3u);
  EXPECT_EQ(h.log.Texts(), (std::vector<std::string>{"Interface alias zelt not found yet. Retrying...",
                                                     "Interface alias zelt no longer awaited: shutting down"}));
}

}  // namespace
}  // namespace quorvel
