/*
 * Checks how the tunnel's default routes are put in and taken out, and what happens when one of
 * the steps fails. Command texts, row fields and the matching rule are pinned down first, because
 * the later tests build their expectations from the same functions. AddRoutes needs the tunnel's
 * interface before anything else, then clears old default routes, adds the IPv4 and IPv6 ones and
 * looks up the server. RemoveRoutes undoes this while sparing routes that belong to others. The
 * harness records calls, commands and log lines, and tests with several cases make a fresh one for
 * each so that no record carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "route_fakes.h"

namespace quorvel {
namespace {

using testing::DefaultRoute;
using testing::Ip;
using testing::RoutesHarness;
using Level = RouteLog::Level;

const uint32_t kGateway = Ip(198, 18, 0, 1);
const uint32_t kHostMask = 0xFFFFFFFFu;

// Other tests compare commands with the result of these two functions, so the literal text is
// fixed here alone. Both name the gateway and the interface, which ties the command to the
// tunnel's route.
TEST(RouteCommands, ExactCommandLines) {
  EXPECT_EQ(RouteExeAddCommand(12), "cmd.exe /c route.exe add 0.0.0.0 mask 0.0.0.0 198.18.0.1 metric 1 if 12");
  EXPECT_EQ(RouteExeDeleteCommand(12), "cmd.exe /c route.exe delete 0.0.0.0 mask 0.0.0.0 198.18.0.1 if 12");
}

// Fields not set here are expected to keep the defaults of Ipv4ForwardRow. The comparison covers
// the whole row, so a stray value in another field fails it too.
TEST(TunnelDefaultRouteRow, FieldsOfTheIpv4DefaultRoute) {
  Ipv4ForwardRow expected;
  expected.next_hop = kGateway;
  expected.if_index = 12;
  expected.type = 4;
  expected.protocol = 3;
  expected.metric1 = 1;
  EXPECT_EQ(TunnelDefaultRouteRow(12, kGateway), expected);
}

// Destination and mask are compared in each case, zero included. An interface or gateway left out
// of the filter accepts whatever the row has.
TEST(RouteMatches, ComparesOptionalFieldsOnlyWhenGiven) {
  const Ipv4ForwardRow row = DefaultRoute(7, kGateway, 1);
  EXPECT_TRUE(RouteMatches(row, {.destination = 0, .mask = 0}));
  EXPECT_TRUE(RouteMatches(row, {.destination = 0, .mask = 0, .next_hop = kGateway, .if_index = 7}));
  EXPECT_FALSE(RouteMatches(row, {.destination = 0, .mask = 0, .if_index = 8}));
  EXPECT_FALSE(RouteMatches(row, {.destination = 0, .mask = 0, .next_hop = Ip(1, 1, 1, 1)}));
  EXPECT_FALSE(RouteMatches(row, {.destination = 0, .mask = kHostMask}));
  EXPECT_FALSE(RouteMatches(row, {.destination = Ip(1, 2, 3, 4), .mask = 0}));
}

class AddRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.table.adapters.push_back({.if_index = 5, .friendly_name = "Ethernet", .first_ipv4 = Ip(10, 1, 1, 2)});
    h.table.AddTun(12);
    h.table.rows = {DefaultRoute(5, Ip(10, 1, 1, 1), 25), DefaultRoute(12, Ip(198, 18, 0, 77), 5)};
    h.resolved["srv.example"] = {"10.0.0.2", "9.9.9.9"};
  }
  RoutesHarness h;
};

// The old route on interface 12 is deleted although its gateway differs, while the default route
// of adapter 5 is left in place. The log lists the steps in order, with the server lookup last.
TEST_F(AddRoutesTest, ReplacesTheTunnelsDefaultRoutesAndAddsBothFamilies) {
  EXPECT_TRUE(h.Make().AddRoutes("srv.example", PhysicalRouteInfo{}));
  ASSERT_EQ(h.table.deleted.size(), 1u);
  EXPECT_EQ(h.table.deleted[0].next_hop, Ip(198, 18, 0, 77));
  ASSERT_EQ(h.table.created.size(), 1u);
  EXPECT_EQ(h.table.created[0], TunnelDefaultRouteRow(12, kGateway));
  EXPECT_EQ(h.table.ipv6_calls, std::vector<std::string>{"add 12"});
  EXPECT_TRUE(h.commands.empty());
  EXPECT_EQ(h.log.Texts(), (std::vector<std::string>{
                               "AddRoutes started (server=srv.example)",
                               "Interface alias zelt 12 found.",
                               "Resolved interface alias zelt to index 12",
                               "Removed 1 existing default routes on interface index 12",
                               "Default route via 198.18.0.1 added using IP Helper API on interface index 12",
                               "Default route via 198.18.0.1 added on interface index 12",
                               "Resolved server IPs: [10.0.0.2, 9.9.9.9]",
                           }));
}

// Creation counts as done both on success and when the route already exists. Other errors lead to
// route.exe, whose start and exit code then decide the result: error 87 with exit code 0 is a
// success, with exit code 1 a failure.
TEST_F(AddRoutesTest, ResultCodesOfTheIpv4DefaultRoute) {
  struct Case {
    const char* name;
    uint32_t create_result;
    CommandOutcome command;
    bool expect_command;
    bool expected;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"created", kResultOk, {}, false, true,
       "Default route via 198.18.0.1 added using IP Helper API on interface index 12"},
      {"already there", kErrorObjectAlreadyExists, {}, false, true, "Default route already exists for interface index 12"},
      {"fallback succeeds", 87, {.started = true, .exit_code = 0}, true, true,
       "CreateIpForwardEntry failed (err=87). Falling back to route.exe"},
      {"fallback fails", 87, {.started = true, .exit_code = 1}, true, false,
       "Failed to add default route on interface index 12"},
      {"fallback does not start", 1168, {.started = false, .start_error = 2}, true, false,
       "RunHiddenCommand failed to start process. Error=2 cmd=" + RouteExeAddCommand(12)},
  };
  for (const auto& c : cases) {
    RoutesHarness fresh;
    fresh.table.AddTun(12);
    fresh.table.create_result = c.create_result;
    fresh.command_outcome = c.command;
    EXPECT_EQ(fresh.Make().AddRoutes("", PhysicalRouteInfo{}), c.expected) << c.name;
    EXPECT_TRUE(fresh.log.HasText(c.line)) << c.name;
    if (c.expect_command) {
      ASSERT_EQ(fresh.commands.size(), 1u) << c.name;
      EXPECT_EQ(fresh.commands[0].first, RouteExeAddCommand(12)) << c.name;
      EXPECT_EQ(fresh.commands[0].second, 15000u) << c.name;
    } else {
      EXPECT_TRUE(fresh.commands.empty()) << c.name;
    }
    // The IPv6 route is added whatever the IPv4 route gave.
    EXPECT_EQ(fresh.table.ipv6_calls, std::vector<std::string>{"add 12"}) << c.name;
    // Nothing about the server for an empty server text.
    for (const auto& t : fresh.log.Texts()) EXPECT_EQ(t.find("server IPs"), std::string::npos) << c.name;
  }
}

// 1000 missing reads outlast the wait, which gives up after 40 sleeps. The old default routes must
// not be deleted before the interface is known, or a failed start would already have changed the
// table.
TEST_F(AddRoutesTest, MissingTunnelInterfaceFailsAndChangesNothing) {
  h.table.tun_missing_reads = 1000;
  EXPECT_FALSE(h.Make().AddRoutes("srv.example", PhysicalRouteInfo{}));
  EXPECT_TRUE(h.table.created.empty());
  EXPECT_TRUE(h.table.deleted.empty());
  EXPECT_TRUE(h.table.ipv6_calls.empty());
  EXPECT_EQ(h.sleeps.size(), 40u);
  EXPECT_TRUE(h.log.Has(Level::kError, "Unable to find interface alias zelt"));
}

// The same result code is returned for adding and deleting. An existing route on add and a missing
// one on delete already are the wanted state, so these codes stay out of the log.
TEST_F(AddRoutesTest, Ipv6ResultCodes) {
  for (uint32_t quiet : {kResultOk, kErrorObjectAlreadyExists, kErrorNotFound}) {
    RoutesHarness fresh;
    fresh.table.ipv6_result = quiet;
    auto routes = fresh.Make();
    routes.UpdateIpv6DefaultRoute(12, true);
    routes.UpdateIpv6DefaultRoute(12, false);
    EXPECT_TRUE(fresh.log.lines.empty()) << quiet;
    EXPECT_EQ(fresh.table.ipv6_calls, (std::vector<std::string>{"add 12", "delete 12"}));
  }
  RoutesHarness failing;
  failing.table.ipv6_result = 87;
  failing.Make().UpdateIpv6DefaultRoute(12, true);
  EXPECT_TRUE(failing.log.Has(Level::kWarn, "IPv6 default route update failed: 87"));
}

// The lookup has no say in the result: the call still succeeds when the name gives no addresses.
TEST_F(AddRoutesTest, ResolveFailureIsLoggedForANamedServer) {
  EXPECT_TRUE(h.Make().AddRoutes("unknown.example", PhysicalRouteInfo{}));
  EXPECT_TRUE(h.log.Has(Level::kWarn, "Failed to resolve server IPs for unknown.example"));
}

// The error from reading the settings is caught and logged, and both default routes are still
// added.
TEST_F(AddRoutesTest, BypassPreparationFailureDoesNotStopTheRoutes) {
  h.settings_error = "settings unreadable";
  EXPECT_TRUE(h.Make().AddRoutes("", PhysicalRouteInfo{}));
  EXPECT_TRUE(h.log.Has(Level::kWarn, "PrepareBypassRoutes failed: settings unreadable"));
  EXPECT_EQ(h.table.created.size(), 1u);
  EXPECT_EQ(h.table.ipv6_calls.size(), 1u);
}

// The bypass routes go through the physical route the start found before the tunnel came up;
// what AddRoutes reads itself is the tunnel's interface and its routes.
TEST_F(AddRoutesTest, BypassRoutesGoThroughTheRouteItIsHanded) {
  h.settings.selective_routing = true;
  // Port 853 is outside the excluded web ports and the process has no proxy rule, so this
  // connection qualifies and shows which gateway is used.
  h.table.connections = {{.state = kTcpStateEstablished,
                          .remote_address = Ip(8, 8, 8, 8),
                          .remote_port = testing::PortField(853),
                          .owning_pid = 100}};
  h.images[100] = "C:\\Tools\\foo.exe";
  const PhysicalRouteInfo found{"Ethernet", "10.1.1.2", 5, Ip(10, 1, 1, 1)};
  EXPECT_TRUE(h.Make().AddRoutes("srv.example", found));
  using HostRoute = testing::FakeRouteTable::HostRoute;
  EXPECT_EQ(h.table.host_routes, (std::vector<HostRoute>{{Ip(8, 8, 8, 8), Ip(10, 1, 1, 1), 5}}));
  EXPECT_EQ(h.physical_gateway, Ip(10, 1, 1, 1));
  EXPECT_EQ(h.table.adapter_reads, 1) << "the wait for the tunnel's interface alone";
  EXPECT_EQ(h.table.forward_reads, 1) << "the tunnel's own default routes alone";
}

class RemoveRoutesTest : public ::testing::Test {
 protected:
  // The order of the rows matters: the test that makes removal find nothing erases the tunnel's
  // main default route by its position, 1.
  void SetUp() override {
    h.table.AddTun(12);
    h.table.rows = {DefaultRoute(5, Ip(10, 1, 1, 1), 25), DefaultRoute(12, kGateway, 1),
                    DefaultRoute(12, Ip(198, 18, 0, 9), 1), users_route, tunnel_route};
    h.resolved["1.2.3.4"] = {"1.2.3.4"};
    h.resolved["srv.example"] = {"5.6.7.8"};
  }
  // Static because the two constants below are initialised with it, before SetUp fills h. It
  // narrows a default route to the single address 1.2.3.4.
  static Ipv4ForwardRow HostRoute(uint32_t if_index, uint32_t next_hop) {
    Ipv4ForwardRow host = DefaultRoute(if_index, next_hop, 0);
    host.destination = Ip(1, 2, 3, 4);
    host.mask = kHostMask;
    return host;
  }
  // The user's own route to the server through the physical gateway, and one that the tunnel
  // program made on the tunnel's interface.
  const Ipv4ForwardRow users_route = HostRoute(5, Ip(10, 1, 1, 1));
  const Ipv4ForwardRow tunnel_route = HostRoute(12, kGateway);
  RoutesHarness h;
};

TEST_F(RemoveRoutesTest, DeletesTunnelRoutesAndOnlyTheTunnelsServerHostRoutes) {
  h.Make().RemoveRoutes("1.2.3.4");
  ASSERT_EQ(h.table.deleted.size(), 2u);
  EXPECT_EQ(h.table.deleted[0], DefaultRoute(12, kGateway, 1));
  EXPECT_EQ(h.table.deleted[1], tunnel_route);
  EXPECT_NE(std::find(h.table.rows.begin(), h.table.rows.end(), users_route), h.table.rows.end());
  EXPECT_EQ(h.table.ipv6_calls, std::vector<std::string>{"delete 12"});
  EXPECT_TRUE(h.commands.empty());
  EXPECT_EQ(h.log.Texts(), (std::vector<std::string>{"RemoveRoutes started (server=1.2.3.4)",
                                                     "Removed 1 default routes via 198.18.0.1",
                                                     "Removed host route for 1.2.3.4"}));
}

TEST_F(RemoveRoutesTest, NothingDeletedFallsBackToTheDeleteCommand) {
  h.table.rows.erase(h.table.rows.begin() + 1);
  h.Make().RemoveRoutes("srv.example");
  ASSERT_EQ(h.commands.size(), 1u);
  EXPECT_EQ(h.commands[0].first, RouteExeDeleteCommand(12));
  EXPECT_EQ(h.commands[0].second, 15000u);
  EXPECT_TRUE(h.log.Has(Level::kWarn, "No default routes removed via IP Helper, trying route.exe fallback"));
  EXPECT_TRUE(h.log.Has(Level::kWarn, "Host route for 5.6.7.8 not found or failed to remove"));
}

TEST_F(RemoveRoutesTest, FailedDeletionIsLoggedAndCountsNothing) {
  // Results are keyed by destination, and 0 is the destination of a default route. A failed
  // deletion isn't counted, so the total is 0 and the route.exe fallback runs just as if no route
  // had been found.
  h.table.delete_results[0] = 65;
  h.Make().RemoveRoutes("");
  EXPECT_TRUE(h.log.Has(Level::kWarn, "DeleteIpForwardEntry failed, err=65"));
  EXPECT_TRUE(h.log.Has(Level::kInfo, "Removed 0 default routes via 198.18.0.1"));
  EXPECT_EQ(h.commands.size(), 1u);
}

TEST_F(RemoveRoutesTest, TunnelGoneLeavesEveryRouteAlone) {
  h.table.tun_missing_reads = 1000;
  h.Make().RemoveRoutes("1.2.3.4");
  EXPECT_TRUE(h.log.Has(Level::kWarn, "Unable to remove default route: interface index or gateway missing"));
  EXPECT_TRUE(h.commands.empty());
  EXPECT_TRUE(h.table.ipv6_calls.empty());
  EXPECT_TRUE(h.table.deleted.empty());
  EXPECT_TRUE(h.log.Has(Level::kWarn, "Host route for 1.2.3.4 not found or failed to remove"));
}

// Success means started, not timed out and exit code 0. A timeout gives two log lines, since the
// exit code is reported after the termination as well.
TEST(RunHiddenCommand, OutcomesAndTheirLogLines) {
  const std::string line = "cmd.exe /c route.exe print";
  struct Case {
    const char* name;
    CommandOutcome outcome;
    bool expected;
    uint32_t exit_code;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"exit 0", {.started = true, .exit_code = 0}, true, 0, {"RunHiddenCommand succeeded cmd=" + line}},
      {"exit 3", {.started = true, .exit_code = 3}, false, 3, {"RunHiddenCommand exited with code 3 cmd=" + line}},
      {"timed out and terminated", {.started = true, .exit_code = 259, .timed_out = true}, false, 259,
       {"RunHiddenCommand timed out after 15000 ms; process terminated cmd=" + line,
        "RunHiddenCommand exited with code 259 cmd=" + line}},
      {"not started", {.started = false, .start_error = 5}, false, 77,
       {"RunHiddenCommand failed to start process. Error=5 cmd=" + line}},
  };
  for (const auto& c : cases) {
    RoutesHarness h;
    h.command_outcome = c.outcome;
    // A marker that none of the started cases returns. When the process doesn't start it must
    // still be 77, which shows that the output is written just for a process that ran.
    uint32_t exit_code = 77;
    EXPECT_EQ(h.Make().RunHiddenCommand(line, &exit_code, 15000), c.expected) << c.name;
    EXPECT_EQ(exit_code, c.exit_code) << c.name;
    EXPECT_EQ(h.log.Texts(), c.texts) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
