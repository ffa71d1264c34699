/*
 * Checks which connections get a host route past the tunnel, and how those routes are created,
 * remembered, refreshed and removed. The pure rules on addresses, ports and process names are
 * tested first, then the route object that h.Make() builds over the fake tables in h. The physical
 * gateway, its interface index and the set of remembered addresses live in the harness, so a test
 * can preset them and inspect them after each call. PrepareBypassRoutes stores the physical route
 * before AddBypassRoute can use it, and removal works from the remembered set. The last tests
 * cover turning address texts and tunnel settings into bypass input.
 */
#include <gtest/gtest.h>

#include "route_fakes.h"

namespace quorvel {
namespace {

using testing::DefaultRoute;
using testing::Ip;
using testing::PortField;
using testing::RoutesHarness;
using Level = RouteLog::Level;

const uint32_t kPhysicalGateway = Ip(192, 168, 1, 1);
const uint32_t kHostMask = 0xFFFFFFFFu;

TEST(BypassExclusions, AddressBoundaries) {
  struct Case {
    uint32_t address;
    bool excluded;
  };
  const std::vector<Case> cases = {
      {Ip(0, 1, 2, 3), true},        {Ip(1, 0, 0, 1), false},       {Ip(10, 200, 1, 1), true},
      {Ip(11, 0, 0, 1), false},      {Ip(127, 0, 0, 1), true},      {Ip(128, 0, 0, 1), false},
      {Ip(169, 254, 1, 1), true},    {Ip(169, 253, 1, 1), false},   {Ip(169, 255, 1, 1), false},
      {Ip(172, 15, 0, 1), false},    {Ip(172, 16, 0, 1), true},     {Ip(172, 31, 255, 1), true},
      {Ip(172, 32, 0, 1), false},    {Ip(192, 168, 0, 1), true},    {Ip(192, 169, 0, 1), false},
      {Ip(198, 17, 0, 1), false},    {Ip(198, 18, 0, 1), true},     {Ip(198, 19, 0, 1), true},
      {Ip(198, 20, 0, 1), false},    {Ip(100, 64, 0, 1), false},    {Ip(223, 255, 255, 255), false},
      {Ip(224, 0, 0, 1), true},      {Ip(255, 255, 255, 255), true}, {Ip(8, 8, 8, 8), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBypassExcludedAddress(c.address), c.excluded) << FormatIpv4(c.address);
}

// Ports are given here as plain numbers, unlike the remote_port field of a table row, which
// Connection fills through PortField.
TEST(BypassExclusions, WebPorts) {
  EXPECT_TRUE(IsBypassExcludedPort(80));
  EXPECT_TRUE(IsBypassExcludedPort(443));
  EXPECT_FALSE(IsBypassExcludedPort(853));
  EXPECT_FALSE(IsBypassExcludedPort(8080));
}

// The mode is compared without regard to case and the folder is dropped, so six rules give three
// names: Foo.EXE and foo.exe fall together, and the direct and block rules add nothing.
TEST(BuildProxySet, FileNamesOfProxyRulesLowerCased) {
  const std::vector<BypassProcessRule> rules = {
      {"C:\\Apps\\Foo.EXE", "PROXY"}, {"bar.exe", "proxy"}, {"D:/x/Baz.exe", "Proxy"},
      {"direct.exe", "direct"},       {"block.exe", "block"}, {"C:\\Apps\\foo.exe", "proxy"},
  };
  EXPECT_EQ(BuildProxySet(rules), (std::set<std::string>{"bar.exe", "baz.exe", "foo.exe"}));
  // The cut comes after the last separator of either kind, so a mixed path still gives c.exe, and
  // a path ending in a separator gives an empty name.
  EXPECT_EQ(FileNamePart("C:\\a/b\\c.exe"), "c.exe");
  EXPECT_EQ(FileNamePart("plain.exe"), "plain.exe");
  EXPECT_EQ(FileNamePart("C:\\dir\\"), "");
}

// Builds a row that qualifies for a bypass route unless its address, port, process or state says
// otherwise. The state defaults to established so that a test names it just when it matters.
TcpConnectionRow Connection(uint32_t remote, uint16_t port, uint32_t pid, uint32_t state = kTcpStateEstablished) {
  return TcpConnectionRow{.state = state, .remote_address = remote, .remote_port = PortField(port), .owning_pid = pid};
}

class BypassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.settings.selective_routing = true;
    h.table.adapters.push_back({.if_index = 5, .friendly_name = "Ethernet", .first_ipv4 = Ip(192, 168, 1, 34)});
    h.table.rows = {DefaultRoute(5, kPhysicalGateway, 25)};
    h.images[100] = "C:\\Program Files\\App\\App.exe";
    h.images[200] = "C:\\Tools\\foo.exe";
  }
  // Keeps the order of the requests, repeats and refused ones included, which lets tests tell a
  // skipped address from one that was asked for and failed.
  std::vector<uint32_t> HostRouteDestinations() const {
    std::vector<uint32_t> destinations;
    for (const auto& r : h.table.host_routes) destinations.push_back(r.destination);
    return destinations;
  }
  // Outlives the object from h.Make(), so even a test that uses that object as a temporary can
  // read the stored gateway, routes and log afterwards.
  RoutesHarness h;
  const PhysicalRouteInfo ethernet_{"Ethernet", "192.168.1.34", 5, kPhysicalGateway};  // as the table shows it
};

// The connection below would qualify if the setting were on. Neither the walk nor a direct request
// may touch the tables, and the interface index must stay 0.
TEST_F(BypassTest, SelectiveRoutingOffDoesNothing) {
  h.settings.selective_routing = false;
  h.table.connections = {Connection(Ip(8, 8, 8, 8), 853, 100)};
  auto routes = h.Make();
  routes.PrepareBypassRoutes(ethernet_);
  routes.AddBypassRoute(Ip(1, 2, 3, 4));
  EXPECT_TRUE(h.log.lines.empty());
  EXPECT_EQ(h.table.forward_reads, 0);
  EXPECT_EQ(h.physical_if_index, 0u);
  EXPECT_TRUE(h.table.host_routes.empty());
}

TEST_F(BypassTest, WalkRoutesEstablishedOutsideConnectionsOfUnproxiedProcesses) {
  // The proxy rule names another folder than the image of process 200, C:\Tools\foo.exe, yet still
  // matches because file names alone are compared. The direct rule for App.exe must not keep
  // process 100 from being routed.
  h.settings.process_rules = {{"C:\\Apps\\Foo.EXE", "PROXY"}, {"App.exe", "direct"}};
  h.table.connections = {
      Connection(Ip(8, 8, 8, 8), 853, 100),                     // routed
      Connection(Ip(8, 8, 8, 8), 443, 100),                     // web port
      Connection(Ip(8, 8, 4, 4), 80, 100),                      // web port
      Connection(Ip(9, 9, 9, 9), 853, 100, 2),                  // not established
      Connection(Ip(172, 31, 255, 1), 853, 100),                // private range
      Connection(Ip(172, 32, 0, 1), 853, 100),                  // routed
      Connection(Ip(1, 1, 1, 1), 853, 200),                     // process with a proxy rule
      Connection(Ip(2, 2, 2, 2), 853, 300),                     // process gone
      Connection(Ip(8, 8, 8, 8), 5222, 100),                    // same address again
  };
  h.Make().PrepareBypassRoutes(ethernet_);
  EXPECT_EQ(h.physical_gateway, kPhysicalGateway);
  EXPECT_EQ(h.physical_if_index, 5u);
  EXPECT_EQ(HostRouteDestinations(), (std::vector<uint32_t>{Ip(8, 8, 8, 8), Ip(172, 32, 0, 1)}));
  for (const auto& r : h.table.host_routes) {
    EXPECT_EQ(r.gateway, kPhysicalGateway);
    EXPECT_EQ(r.if_index, 5u);
  }
  EXPECT_EQ(h.bypass_routes, (std::set<uint32_t>{Ip(8, 8, 8, 8), Ip(172, 32, 0, 1)}));
}

TEST_F(BypassTest, UnreadableNameSkipsOnlyItsRow) {
  h.images[300] = "";  // a path that could not be read or converted
  h.table.connections = {Connection(Ip(3, 3, 3, 3), 853, 300), Connection(Ip(4, 4, 4, 4), 853, 100)};
  h.Make().PrepareBypassRoutes(ethernet_);
  EXPECT_EQ(HostRouteDestinations(), std::vector<uint32_t>{Ip(4, 4, 4, 4)});
}

TEST_F(BypassTest, NonAsciiNamesCompareInUtf8IgnoringAsciiCase) {
  h.images[400] = "C:\\\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3\\\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3.EXE";  // Прог.EXE
  h.settings.process_rules = {{"\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3.exe", "proxy"}};
  h.table.connections = {Connection(Ip(3, 3, 3, 3), 853, 400), Connection(Ip(4, 4, 4, 4), 853, 100)};
  h.Make().PrepareBypassRoutes(ethernet_);
  EXPECT_EQ(HostRouteDestinations(), std::vector<uint32_t>{Ip(4, 4, 4, 4)});
}

// The value 9 stands in both fields beforehand so that an overwrite with the zeros of an empty
// route would show.
TEST_F(BypassTest, NoPhysicalRouteWarnsAndStoresNothing) {
  h.table.rows.clear();
  h.physical_gateway = 9;
  h.physical_if_index = 9;
  h.Make().PrepareBypassRoutes(PhysicalRouteInfo{});
  EXPECT_TRUE(h.log.Has(Level::kWarn, "PrepareBypassRoutes: no physical default route"));
  EXPECT_EQ(h.physical_if_index, 9u);
  EXPECT_EQ(h.physical_gateway, 9u);
}

// The gateway and index must be stored before the connection table is read. A failed read then
// loses the walk alone, and a later AddBypassRoute still knows where to send its route.
TEST_F(BypassTest, UnreadableConnectionTableKeepsThePhysicalRoute) {
  h.table.tcp_failure = {TableRead<TcpConnectionRow>::Failure::kFetch, 87, {}};
  auto routes = h.Make();
  routes.PrepareBypassRoutes(ethernet_);
  EXPECT_TRUE(h.log.Has(Level::kWarn, "PrepareBypassRoutes: GetExtendedTcpTable failed"));
  EXPECT_EQ(h.physical_if_index, 5u);
  routes.AddBypassRoute(Ip(1, 2, 3, 4));
  EXPECT_EQ(HostRouteDestinations(), std::vector<uint32_t>{Ip(1, 2, 3, 4)});
}

TEST_F(BypassTest, AddBypassRouteResultCodes) {
  h.physical_gateway = kPhysicalGateway;
  h.physical_if_index = 5;
  h.table.host_results[Ip(5, 5, 5, 5)] = kErrorObjectAlreadyExists;
  h.table.host_results[Ip(6, 6, 6, 6)] = 87;
  auto routes = h.Make();
  for (uint32_t a : {Ip(4, 4, 4, 4), Ip(5, 5, 5, 5), Ip(6, 6, 6, 6), Ip(4, 4, 4, 4)}) routes.AddBypassRoute(a);
  // Created: remembered and not asked again. Already there: someone else's, not remembered.
  // Failed: warned, not remembered, so a later request tries again.
  EXPECT_EQ(h.bypass_routes, std::set<uint32_t>{Ip(4, 4, 4, 4)});
  EXPECT_TRUE(h.log.Has(Level::kWarn, "CreateIpForwardEntry2 failed: 87"));
  EXPECT_EQ(h.log.lines.size(), 1u);
  routes.AddBypassRoute(Ip(6, 6, 6, 6));
  EXPECT_EQ(HostRouteDestinations(),
            (std::vector<uint32_t>{Ip(4, 4, 4, 4), Ip(5, 5, 5, 5), Ip(6, 6, 6, 6), Ip(6, 6, 6, 6)}));
}

// This row agrees with a bypass route in destination, mask, gateway and interface. What protects
// it from deletion is that its address never entered the remembered set.
TEST_F(BypassTest, ForeignRouteSurvivesTheRemoval) {
  h.physical_gateway = kPhysicalGateway;
  h.physical_if_index = 5;
  Ipv4ForwardRow foreign = DefaultRoute(5, kPhysicalGateway, 0);
  foreign.destination = Ip(5, 5, 5, 5);
  foreign.mask = kHostMask;
  h.table.rows.push_back(foreign);
  h.table.host_results[Ip(5, 5, 5, 5)] = kErrorObjectAlreadyExists;
  auto routes = h.Make();
  routes.AddBypassRoute(Ip(5, 5, 5, 5));
  routes.RemoveBypassRoutes();
  EXPECT_TRUE(h.table.deleted.empty());
}

TEST_F(BypassTest, CapOfOneThousandUntilTheNextRemoval) {
  h.physical_gateway = kPhysicalGateway;
  h.physical_if_index = 5;
  auto routes = h.Make();
  for (uint32_t i = 0; i < 1001; ++i) routes.AddBypassRoute(Ip(20, (i >> 8) & 0xFF, i & 0xFF, 1));
  EXPECT_EQ(h.bypass_routes.size(), 1000u);
  EXPECT_EQ(h.table.host_routes.size(), 1000u);
  EXPECT_EQ(h.bypass_routes.count(Ip(20, 3, 232, 1)), 0u);  // the 1001st
  routes.RemoveBypassRoutes();
  EXPECT_TRUE(h.bypass_routes.empty());
  EXPECT_TRUE(h.log.Has(Level::kInfo, "Removed 1000 bypass routes"));
  routes.AddBypassRoute(Ip(20, 3, 232, 1));
  EXPECT_EQ(h.bypass_routes.size(), 1u);
}

TEST_F(BypassTest, RemovalDeletesInAddressOrderAndCountsTheSet) {
  h.physical_gateway = kPhysicalGateway;
  h.physical_if_index = 5;
  const std::vector<uint32_t> addresses = {Ip(9, 0, 0, 1), Ip(1, 0, 0, 1), Ip(5, 0, 0, 1)};
  for (uint32_t a : addresses) {
    Ipv4ForwardRow row = DefaultRoute(5, kPhysicalGateway, 0);
    row.destination = a;
    row.mask = kHostMask;
    h.table.rows.push_back(row);
    Ipv4ForwardRow other_gateway = row;
    other_gateway.next_hop = Ip(192, 168, 1, 254);
    h.table.rows.push_back(other_gateway);
  }
  // A failed deletion is warned about, but its address is still counted and forgotten, so the log
  // says 3 and the set ends up empty. The fake lists the attempt among the deleted rows as well.
  h.table.delete_results[Ip(5, 0, 0, 1)] = 1168;
  auto routes = h.Make();
  for (uint32_t a : addresses) routes.AddBypassRoute(a);
  routes.RemoveBypassRoutes();
  std::vector<uint32_t> deleted;
  for (const auto& row : h.table.deleted) {
    deleted.push_back(row.destination);
    EXPECT_EQ(row.next_hop, kPhysicalGateway);
  }
  EXPECT_EQ(deleted, (std::vector<uint32_t>{Ip(1, 0, 0, 1), Ip(5, 0, 0, 1), Ip(9, 0, 0, 1)}));
  EXPECT_TRUE(h.log.Has(Level::kWarn, "DeleteIpForwardEntry failed, err=1168"));
  EXPECT_TRUE(h.log.Has(Level::kInfo, "Removed 3 bypass routes"));
  EXPECT_TRUE(h.bypass_routes.empty());
  EXPECT_EQ(h.physical_if_index, 5u);
}

TEST_F(BypassTest, EmptyRemovalLogsNothing) {
  h.Make().RemoveBypassRoutes();
  EXPECT_TRUE(h.log.lines.empty());
}

// The route read back has the same gateway and interface as the stored one, so the existing host
// route is neither deleted nor requested again.
TEST_F(BypassTest, RefreshKeepsRoutesOnTheSameNetwork) {
  h.table.connections = {Connection(Ip(8, 8, 8, 8), 853, 100)};
  auto routes = h.Make();
  routes.PrepareBypassRoutes(ethernet_);
  routes.RefreshBypassRoutes(routes.GetPhysicalDefaultRoute());
  EXPECT_TRUE(h.table.deleted.empty());
  EXPECT_EQ(h.table.host_routes.size(), 1u);
}

TEST_F(BypassTest, RefreshRebuildsAgainstAChangedGateway) {
  h.table.connections = {Connection(Ip(8, 8, 8, 8), 853, 100)};
  auto routes = h.Make();
  routes.PrepareBypassRoutes(ethernet_);
  Ipv4ForwardRow old_route = DefaultRoute(5, kPhysicalGateway, 0);
  old_route.destination = Ip(8, 8, 8, 8);
  old_route.mask = kHostMask;
  h.table.rows = {DefaultRoute(5, Ip(192, 168, 1, 254), 25), old_route};
  routes.RefreshBypassRoutes(routes.GetPhysicalDefaultRoute());
  ASSERT_EQ(h.table.deleted.size(), 1u);
  EXPECT_EQ(h.table.deleted[0], old_route);
  EXPECT_EQ(h.physical_gateway, Ip(192, 168, 1, 254));
  ASSERT_EQ(h.table.host_routes.size(), 2u);
  EXPECT_EQ(h.table.host_routes[1].gateway, Ip(192, 168, 1, 254));
  EXPECT_EQ(h.bypass_routes, std::set<uint32_t>{Ip(8, 8, 8, 8)});
}

// Two separate reasons to do nothing: first a physical route exists but none was stored earlier,
// then one is stored but the table has no default route. In the second case the stored gateway
// must survive.
TEST_F(BypassTest, RefreshWithoutPreparedStateOrRouteDoesNothing) {
  auto routes = h.Make();
  routes.RefreshBypassRoutes(routes.GetPhysicalDefaultRoute());
  EXPECT_TRUE(h.table.host_routes.empty());
  h.physical_if_index = 5;
  h.physical_gateway = Ip(1, 1, 1, 1);
  h.table.rows.clear();
  routes.RefreshBypassRoutes(routes.GetPhysicalDefaultRoute());
  EXPECT_TRUE(h.table.host_routes.empty());
  EXPECT_EQ(h.physical_gateway, Ip(1, 1, 1, 1));
}

// The stored gateway differs from the one in ethernet_, so the refresh goes on to the settings,
// whose failure must end as a warning and not leave the call.
TEST_F(BypassTest, RefreshCatchesFailures) {
  h.physical_if_index = 5;
  h.physical_gateway = Ip(1, 1, 1, 1);
  h.settings_error = "boom";
  h.Make().RefreshBypassRoutes(ethernet_);
  EXPECT_TRUE(h.log.Has(Level::kWarn, "RefreshBypassRoutes failed: boom"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Bad texts are dropped without stopping the list. A bare number such as 5 and an address with a
// trailing space both count as bad, so the last entry is no duplicate of the first but is refused.
TEST(ParseBypassAddresses, KeepsDottedAddressesInListOrder) {
  EXPECT_EQ(ParseBypassAddresses({"1.2.3.4", "bad", "", "5", "10.0.0.1", "1.2.3.4 "}),
            (std::vector<uint32_t>{testing::Ip(1, 2, 3, 4), testing::Ip(10, 0, 0, 1)}));
}

}  // namespace
}  // namespace quorvel

#include "plugin/tun_bypass_settings.h"
#include "plugin/tun_settings.h"

namespace quorvel {
namespace {

// Rules of every mode are carried over, the direct one included; picking out the proxied names is
// left to BuildProxySet. Default settings leave selective routing off.
TEST(BypassSettingsFrom, TakesTheFlagAndEveryProcessRule) {
  TunSettings settings;
  settings.selectiveRouting = true;
  settings.processRouting = {{"path", "C:\\Apps\\Foo.EXE", "PROXY"}, {"name", "bar.exe", "direct"}};
  const BypassSettings bypass = BypassSettingsFrom(settings);
  EXPECT_TRUE(bypass.selective_routing);
  ASSERT_EQ(bypass.process_rules.size(), 2u);
  EXPECT_EQ(BuildProxySet(bypass.process_rules), std::set<std::string>{"foo.exe"});
  EXPECT_FALSE(BypassSettingsFrom(TunSettings{}).selective_routing);
}

}  // namespace
}  // namespace quorvel
