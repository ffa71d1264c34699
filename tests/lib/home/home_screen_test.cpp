// The home tab in the running application: what it lists and in which order, its refreshes and
// their messages, the latency measurements and the tiles.
#include <gtest/gtest.h>

#include "lib/subscriptions/server_store.h"
#include "tests/lib/home/home_app.h"
#include "toolkit/material/progress.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using fixtures::kHomeFavourite;
using std::chrono::milliseconds;
using std::chrono::seconds;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::byType;
using toolkit::find::text;

// These literals serve both as lookup keys for app.server and app.tile and as expected values in
// the order checks, so their bytes have to match the fixture's remarks exactly. A changed flag or
// space makes the lookup miss, not just the comparison.
#define DE_FRANKFURT "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Frankfurt"
#define NL_AMSTERDAM "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1 Amsterdam"
#define GB_LONDON "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 London"

// Has to run before the HomeApp is built over the same world, because the application reads these
// lists while it starts. The active id is written as given and is not checked against the
// subscriptions, which lets a test store an id that leads nowhere.
void seed(FixtureWorld& world, const std::vector<ProtocolConfigPtr>& servers, const std::vector<Subscription>& subscriptions,
          std::optional<std::string> active) {
  ServerStore store(world.store);
  auto a = store.saveConfigs(servers);
  auto b = store.saveSubscriptions(subscriptions);
  auto c = store.saveActiveSubscriptionId(active);
}

// The remark of the last server the plugin was asked to start.
std::string startedRemark(HomeApp& app) {
  // Yields an empty string when the last arguments are not a map or carry no remark, so a
  // comparison fails with a readable difference. A remark of a type other than string would throw
  // from std::get instead.
  const EncodableValue arguments = app.world.plugin.lastArguments("startXray");
  const auto* map = std::get_if<EncodableMap>(&arguments);
  if (map == nullptr || !map->count(EncodableValue("remark"))) return {};
  return std::get<std::string>(map->at(EncodableValue("remark")));
}

// Turns a list into names so that two separately built orders can be compared by content and a
// failure prints remarks instead of pointers.
std::vector<std::string> remarksOf(const std::vector<ProtocolConfigPtr>& servers) {
  std::vector<std::string> out;
  for (const auto& server : servers) out.push_back(server->remark());
  return out;
}

// Stores the servers' ids alone, in the order given. The servers themselves have to be seeded
// beside the subscription, and one seeded without being named here belongs to no subscription.
Subscription subscriptionOf(const std::string& id, const std::vector<ProtocolConfigPtr>& servers) {
  Subscription s;
  s.id = id;
  s.name = "Subscription " + id;
  s.url = "https://subscriptions.quorvel.test/" + id;
  for (const auto& server : servers) s.configIds.push_back(server->id());
  return s;
}

// Covers the start without a subscription from three sides: what the tab shows, that a tap on the
// connect button never reaches the plugin, and that neither a subscription request nor a message
// comes out of the start.
TEST(HomeBody, WithoutASubscriptionTheEmptyStateAndAnInactiveButtonAndNoBackgroundRefresh) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  HomeApp app(world);
  EXPECT_TRUE(app.shows("No servers configured"));
  EXPECT_TRUE(app.shows("Add your first server to get started"));
  EXPECT_TRUE(app.shows("Add your first server"));
  EXPECT_EQ(app.connectLabel(), "Inactive");
  EXPECT_FALSE(app.tester.any(byKey(Key("home-server-tools"))));
  app.tapKey("connect-button");
  app.run(seconds(1));
  EXPECT_EQ(app.world.plugin.count("startXray"), 0) << "an inactive button takes no taps";
  // The start sends other requests too, the update check among them, so the loop looks for the
  // subscription host instead of expecting an empty list.
  for (const std::string& request : app.world.http.requests()) {
    EXPECT_EQ(request.find("subscriptions.quorvel.test"), std::string::npos) << "no refresh: " << request;
  }
  EXPECT_EQ(app.messages().currentSnackBar(), nullptr);
}

// The active id is valid here but its subscription has no servers. That is a different case from
// having no subscription: the heading changes, while the invitation and the inactive button stay
// the same.
TEST(HomeBody, AnActiveSubscriptionWithoutServersAsksForTheFirstServer) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  seed(world, {}, {subscriptionOf("s1", {})}, "s1");
  HomeApp app(world);
  EXPECT_TRUE(app.shows("No servers in selected subscription"));
  EXPECT_TRUE(app.shows("Add your first server"));
  EXPECT_EQ(app.connectLabel(), "Inactive");
}

// Alpha belongs to the subscription "other" and Beta is stored without belonging to any. Seeing
// Alpha and not Beta therefore proves that the tab lists the fall-back subscription's servers and
// not simply everything stored.
TEST(HomeBody, AStaleActiveIdFallsBackToTheFirstSubscription) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  auto a = testing::makeServer("a", "Alpha", "10.0.0.1");
  auto b = testing::makeServer("b", "Beta", "10.0.0.2");
  seed(world, {a, b}, {subscriptionOf("other", {a})}, "removed");
  HomeApp app(world);
  // A pointer that leads nowhere is the first subscription's by the first frame.
  EXPECT_EQ(app.xray().activeSubscriptionId(), std::optional<std::string>("other"));
  EXPECT_TRUE(app.shows("Alpha"));
  EXPECT_FALSE(app.shows("Beta"));
  EXPECT_FALSE(app.shows("No servers configured"));

  // Made stale later (a subscription's details left open after it went): the same fall-back,
  // done by the connection state before the tab draws, and stored.
  toolkit::unawaited(app.xray().setActiveSubscription(std::string("removed")));
  // The loop runs without a pump, so no frame is asked for before the next check. The id must
  // already be corrected by then; a fall-back made while the tab builds would come too late.
  app.tester.loop().runUntilIdle();
  EXPECT_EQ(app.xray().activeSubscriptionId(), std::optional<std::string>("other"));
  app.tester.pump();
  EXPECT_TRUE(app.shows("Alpha"));
  EXPECT_FALSE(app.shows("Beta"));
  // A new ServerStore reads the value back from the preferences, so this checks what was written
  // and not what the provider holds in memory.
  EXPECT_EQ(ServerStore(world.store).loadActiveSubscriptionId().get(), std::optional<std::string>("other"));
}

TEST(HomeBody, WhileLoadingOnlyTheSpinnerAndItsText) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  HomeApp app(world);
  // The delay is set before the request goes out and keeps it pending for 3 s. The pump below
  // therefore draws the tab in the middle of loading, and the later run of 4 s carries it past the
  // end.
  app.world.http.delay("GET", "https://subscriptions.quorvel.test/new", seconds(3));
  toolkit::unawaited(app.xray().addSubscription("https://subscriptions.quorvel.test/new"));
  app.tester.pump();
  EXPECT_TRUE(app.tester.any(byKey(Key("home-loading"))));
  EXPECT_TRUE(app.shows("Loading configurations..."));
  EXPECT_FALSE(app.tester.any(byKey(Key("connect-button"))));
  EXPECT_FALSE(app.tester.any(byType<ServerGridItem>()));
  app.run(seconds(4));
  EXPECT_FALSE(app.tester.any(byKey(Key("home-loading"))));
}

// Starts the application over the twelve servers of the "home-grid" state in a window large enough
// for all of them. Tests that depend on latencies call measureAll first, since the order by ping
// is settled only once the start's measurements are done.
class HomeGrid : public ::testing::Test {
 protected:
  HomeGrid() : app(arranged(world)) {
    // Room for the whole grid below the hero column: four columns, three rows.
    app.tester.setSurfaceSize({1140, 1700});
    app.tester.pump();
  }
  // Returns the world it was given so that the state can be applied inside the constructor's
  // initializer list. Applied in the constructor's body it would come after the application had
  // already started on an empty world.
  static FixtureWorld& arranged(FixtureWorld& w) {
    fixtures::applyFixtureState(w, "home-grid");
    return w;
  }
  // The start measures every server (warm-up, 120 ms, measurement, 700 ms each).
  void measureAll() { app.run(seconds(20)); }
  // Declared before the application on purpose: members are built in this order and destroyed in
  // reverse, so the world is ready when the application starts and outlives it.
  FixtureWorld world;
  HomeApp app;
};

// London is the favourite and leads with 88 ms although Frankfurt has 38 ms: the favourites form a
// group ahead of the rest, and latency decides within each group. A server without a latency comes
// after those that have one.
TEST_F(HomeGrid, ByPingTheFavouriteFirstThenKnownLatenciesThenTheUnknownOne) {
  measureAll();
  const std::vector<std::string> byPing = {
      GB_LONDON, DE_FRANKFURT, NL_AMSTERDAM, "Fast lane \xF0\x9F\x9A\x80"};
  std::vector<std::string> shown = app.shownOrder();
  // Guards the iterator arithmetic below: with fewer than four tiles shown, begin() + 4 would run
  // past the end, so the test has to stop here.
  ASSERT_GE(shown.size(), byPing.size());
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4), byPing);
  // All twelve in order: the favourite, then 38, 44, 57, 71, 95, 126, 142, 210, 318, 402 ms, then none.
  std::vector<std::string> all;
  // The ordering function is asked directly for the complete list, because the comparison above
  // covers just the first four tiles.
  for (const auto& s : homeDisplayOrder(app.xray(), subscriptionServersOf(app.xray()), HomeSortMode::ping)) {
    all.push_back(s->remark());
  }
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all.back(), "Обход БС Москва");
  EXPECT_EQ(app.tester.textOf(app.inTile(DE_FRANKFURT, byKey(Key("latency-" + app.server(DE_FRANKFURT)->id())))),
            "38 ms");
  // A server that gave no answer still has a latency label, holding a dash in place of a number.
  EXPECT_EQ(app.tester.textOf(app.inTile("Обход БС Москва", byKey(Key("latency-" + app.server("Обход БС Москва")->id())))),
            "\u2014");
}

TEST_F(HomeGrid, TheDisplayOrderIsKeptWhileNothingItDependsOnChangesAndWorkedOutAgainWhenItDoes) {
  measureAll();
  XrayProvider& xray = app.xray();
  const std::vector<ProtocolConfigPtr> servers = subscriptionServersOf(xray);
  HomeDisplayOrder order;
  // The result is kept to be compared with later ones. Equality between two results means the same
  // list object, not equal contents, which is how the test tells a kept order from one worked out
  // again with the same outcome.
  const auto first = order.of(xray, servers, HomeSortMode::ping);
  // Selecting a server and switching smart connect both change the provider without touching
  // favourites or latencies, so the order must survive them. A cache dropped at each provider
  // change would fail here.
  xray.setSelectedConfig(servers.at(3));
  toolkit::unawaited(xray.setSmartConnectEnabled(true));
  app.tester.pump();
  EXPECT_EQ(order.of(xray, servers, HomeSortMode::ping), first) << "the same list, not worked out again";

  toolkit::unawaited(xray.toggleFavoriteServer(fixtures::kFixtureSubscriptionId, DE_FRANKFURT));
  app.tester.pump();
  const auto starred = order.of(xray, servers, HomeSortMode::ping);
  ASSERT_NE(starred, first);
  // A fresh object alone would not prove a correct one, so the new list is also compared with the
  // order computed without the cache.
  EXPECT_EQ(remarksOf(*starred), remarksOf(homeDisplayOrder(xray, servers, HomeSortMode::ping)));
  EXPECT_EQ((*starred)[0]->remark(), DE_FRANKFURT);

  // Frankfurt measured slower than London: both favourites, London goes first.
  app.world.tcp->latencies["127.0.0.21"] = 900;
  toolkit::unawaited(xray.testServerDelay(app.server(DE_FRANKFURT)));
  app.run(seconds(1));
  const auto slower = order.of(xray, servers, HomeSortMode::ping);
  EXPECT_EQ(remarksOf(*slower), remarksOf(homeDisplayOrder(xray, servers, HomeSortMode::ping)));
  EXPECT_EQ((*slower)[0]->remark(), GB_LONDON);
  EXPECT_EQ((*slower)[1]->remark(), DE_FRANKFURT);
  // The last request was by ping with the same servers, so this one differs in its mode alone. An
  // order kept without regard to the mode would hand back the ping list.
  EXPECT_EQ(remarksOf(*order.of(xray, servers, HomeSortMode::name)),
            remarksOf(homeDisplayOrder(xray, servers, HomeSortMode::name)));
}

// Favourites are lifted to the front by ping but not by name. "Fast lane" leads because its first
// letter is 0x46, far below the 0xF0 that starts the flag remarks above, and the favourite London
// stays among those.
TEST_F(HomeGrid, ByNameTheFavouriteKeepsItsAlphabeticalPlace) {
  measureAll();
  app.home().setSortMode(HomeSortMode::name);
  app.tester.pump();
  std::vector<std::string> all;
  for (const auto& s : homeDisplayOrder(app.xray(), subscriptionServersOf(app.xray()), HomeSortMode::name)) {
    all.push_back(s->remark());
  }
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all.front(), "Fast lane \xF0\x9F\x9A\x80") << "flags sort after letters, by their code units";
  EXPECT_EQ(app.tester.textOf(byKey(Key("home-sort-label"))), "By name");
  const std::vector<std::string> shown = app.shownOrder();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Fast lane \xF0\x9F\x9A\x80");
}

// Two favourites exist after the tap, so this checks their order among themselves as well as the
// move. The star is kept per subscription and by the server's remark, which are the two values the
// query below passes.
TEST_F(HomeGrid, StarringAServerMovesItToTheFrontAndIsStored) {
  measureAll();
  app.tester.tap(app.inTile(DE_FRANKFURT, byKey(Key("favorite-" + app.server(DE_FRANKFURT)->id()))));
  app.tester.pump();
  EXPECT_TRUE(app.xray().isFavoriteServer(fixtures::kFixtureSubscriptionId, DE_FRANKFURT));
  const std::vector<std::string> shown = app.shownOrder();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], DE_FRANKFURT) << "favourites by ping: 38 ms before London's 88";
  EXPECT_EQ(shown[1], GB_LONDON);
  auto stored = app.world.store->getString("favorite_servers_by_subscription");
  // The optional has to be checked before the next line dereferences it. That line searches for
  // the plain letters alone, so it does not depend on how the flag is written in the stored text.
  ASSERT_TRUE(stored.get());
  EXPECT_NE(stored.get()->find("Frankfurt"), std::string::npos);
}

// A tile's testing state has to travel with its server and not stay with its place in the grid.
// The order begins London, Frankfurt, Amsterdam, Fast lane; once Frankfurt leaves, Amsterdam goes
// from index 2 to 1 and Fast lane takes index 2. State tied to places would leave the spinner on
// Fast lane, which is why that tile is checked too.
TEST_F(HomeGrid, ATestingSpinnerFollowsItsServerWhenTheOrderChanges) {
  measureAll();
  // Amsterdam's next test waits; Frankfurt sits in the second place before it.
  const std::string amsterdamTest = "latency-test-" + app.server(NL_AMSTERDAM)->id();
  // Connections to an address in this set stay pending until release is called, so Amsterdam's
  // test is still running while Frankfurt's, at another address, finishes and reorders the grid.
  app.world.tcp->holding.insert("127.0.0.22");
  app.tester.tap(byKey(Key(amsterdamTest)));
  app.tester.pump();
  ASSERT_TRUE(app.tester.state<ServerGridItemState>(app.tile(NL_AMSTERDAM)).testing());
  ASSERT_EQ(app.shownOrder()[2], NL_AMSTERDAM);

  // Frankfurt gets slower than every other server and moves to the end.
  app.world.tcp->latencies["127.0.0.21"] = 900;
  app.tester.tap(byKey(Key("latency-test-" + app.server(DE_FRANKFURT)->id())));
  app.run(seconds(1));
  ASSERT_EQ(app.shownOrder()[1], NL_AMSTERDAM) << "Amsterdam moved up one place";

  EXPECT_TRUE(app.tester.state<ServerGridItemState>(app.tile(NL_AMSTERDAM)).testing());
  EXPECT_TRUE(app.tester.any(app.inTile(NL_AMSTERDAM, byType<toolkit::CircularProgressIndicator>())));
  for (const std::string& other : {std::string(GB_LONDON), std::string("Fast lane \xF0\x9F\x9A\x80")}) {
    EXPECT_FALSE(app.tester.any(app.inTile(other, byType<toolkit::CircularProgressIndicator>()))) << other;
  }
  app.world.tcp->release();
  app.run(seconds(1));
  EXPECT_FALSE(app.tester.state<ServerGridItemState>(app.tile(NL_AMSTERDAM)).testing());
}

TEST_F(HomeGrid, ATestWhileConnectedOnlyShowsTheHintAndASecondPressWhileTestingIsIgnored) {
  measureAll();
  const int dialedBefore = int(app.world.tcp->dialed.size());
  // Holding the connection keeps the first press at its opening dial. The count can then rise by
  // exactly one, and a second dial could come from nothing but the second press.
  app.world.tcp->holding.insert("127.0.0.23");
  const std::string helsinkiTest = "latency-test-" + app.server("\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE Helsinki")->id();
  app.tester.tap(byKey(Key(helsinkiTest)));
  app.tester.pump();
  app.tester.tap(byKey(Key(helsinkiTest)));
  app.tester.pump();
  EXPECT_EQ(int(app.world.tcp->dialed.size()), dialedBefore + 1) << "the second press is ignored";
  app.world.tcp->release();
  app.run(seconds(1));

  app.tapKey("connect-button");
  app.run(seconds(1));
  ASSERT_EQ(app.xray().connectionInfo().status, ConnectionStatus::connected);
  // This bar would last 10 s by itself, so its absence right after the tap shows that it was
  // cleared and had not simply expired.
  app.messages().showSnackBar({.content = toolkit::Text("older"), .duration = seconds(10)});
  const size_t dialed = app.world.tcp->dialed.size();
  app.tester.tap(byKey(Key(helsinkiTest)));
  app.tester.pump();
  EXPECT_TRUE(app.shows(kPingWhileConnectedHint));
  EXPECT_FALSE(app.shows("older")) << "every other bar is cleared";
  EXPECT_EQ(app.messages().queuedSnackBars(), 0u);
  // The two runs enclose the hint's duration of about 3 s: it is still there after 2.9 s and gone
  // after 3.1 s.
  app.run(milliseconds(2900));
  EXPECT_TRUE(app.shows(kPingWhileConnectedHint));
  app.run(milliseconds(200));
  EXPECT_FALSE(app.shows(kPingWhileConnectedHint));
  // Only the watchdog's probes dialed meanwhile, no server.
  for (size_t i = dialed; i < app.world.tcp->dialed.size(); ++i) EXPECT_EQ(app.world.tcp->dialed[i], "127.0.0.1:10808");
}

// A ping of all servers throws the cached latencies away before it measures, so while it runs
// there is no old number to show. While connected it must stop before that step, or the latencies
// would be lost with nothing to replace them.
TEST_F(HomeGrid, PingAllMeasuresAfreshWithTheButtonDisabledAndWhileConnectedOnlyHints) {
  measureAll();
  app.world.tcp->latencies["127.0.0.32"] = 20;  // the silent one answers now
  app.tapKey("home-ping-all");
  EXPECT_TRUE(app.home().pingAllRunning());
  // Checked straight after the tap, before the clock is moved on for the measurements. Later the
  // cache would be filled again and the clearing could no longer be seen.
  EXPECT_EQ(app.xray().getCachedLatency(app.server(DE_FRANKFURT)->id()), std::nullopt) << "the cache was cleared";
  EXPECT_TRUE(app.tester.any(byKey(Key("home-ping-all"))));
  EXPECT_EQ(app.tester.isEnabled(byKey(Key("home-ping-all"))), false);
  measureAll();
  EXPECT_FALSE(app.home().pingAllRunning());
  EXPECT_EQ(app.tester.isEnabled(byKey(Key("home-ping-all"))), true);
  EXPECT_EQ(app.xray().getCachedLatency(app.server("Обход БС Москва")->id()), 20);
  // 20 ms is now the lowest latency, below Frankfurt's 38, yet it earns the second place: index 0
  // still belongs to the favourite.
  EXPECT_EQ(app.shownOrder()[1], "Обход БС Москва");

  app.tapKey("connect-button");
  app.run(seconds(1));
  ASSERT_EQ(app.xray().connectionInfo().status, ConnectionStatus::connected);
  // Read while connected and just before the tap, so that the comparison at the end is with the
  // value the refused ping found.
  const auto latency = app.xray().getCachedLatency(app.server(DE_FRANKFURT)->id());
  app.tapKey("home-ping-all");
  EXPECT_TRUE(app.shows(kPingWhileConnectedHint));
  EXPECT_FALSE(app.home().pingAllRunning());
  EXPECT_EQ(app.xray().getCachedLatency(app.server(DE_FRANKFURT)->id()), latency) << "nothing was cleared";
}

// One gesture has three outcomes, told apart by counting the plugin's starts: disconnected it
// selects and the count stays 0, on the connected server the count stays 1, and on another server
// it becomes 2 with that server's remark.
TEST_F(HomeGrid, ATapSelectsAndWhileConnectedSwitchesExceptToTheConnectedServer) {
  measureAll();
  app.tester.tap(app.tile(NL_AMSTERDAM));
  app.tester.pump();
  ASSERT_TRUE(app.xray().selectedConfig());
  EXPECT_EQ(app.xray().selectedConfig()->remark(), NL_AMSTERDAM);
  EXPECT_EQ(app.tester.isSelected(app.tile(NL_AMSTERDAM)), true);
  EXPECT_EQ(app.world.plugin.count("startXray"), 0) << "not connected: the selection alone";

  app.tapKey("connect-button");
  app.run(seconds(1));
  ASSERT_EQ(app.world.plugin.count("startXray"), 1);
  EXPECT_EQ(startedRemark(app), NL_AMSTERDAM);

  app.tester.tap(app.tile(NL_AMSTERDAM));
  app.run(seconds(1));
  EXPECT_EQ(app.world.plugin.count("startXray"), 1) << "the connected server: no reconnect";

  app.tester.tap(app.tile(DE_FRANKFURT));
  app.run(seconds(1));
  ASSERT_EQ(app.world.plugin.count("startXray"), 2);
  EXPECT_EQ(startedRemark(app), DE_FRANKFURT);
  EXPECT_EQ(app.xray().activeConfig()->remark(), DE_FRANKFURT);
}

// ---- Refreshes ------------------------------------------------------------------------------

TEST(HomeRefresh, TheBackgroundRefreshShowsProgressThenItsResultInPlaceOfIt) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  HomeApp app(world);
  // The start is over: progress was replaced by the result, nothing waits behind it.
  EXPECT_TRUE(app.showingBar("config-update-done"));
  EXPECT_TRUE(app.shows("Configuration updated"));
  EXPECT_EQ(app.messages().queuedSnackBars(), 0u);
  // The request log holds the method and the address in one string. Exactly one match means that
  // the start refreshed the subscription once and did not repeat it.
  EXPECT_EQ(std::count(world.http.requests().begin(), world.http.requests().end(),
                       std::string("GET ") + fixtures::kFixtureSubscriptionUrl),
            1);
  EXPECT_TRUE(app.xray().error().empty());
  app.run(seconds(3));
  EXPECT_FALSE(app.shows("Configuration updated")) << "shown 3 s";
}

TEST(HomeRefresh, TheAddButtonStandsAboveTheResultMessageAndOpensItsMenu) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  HomeApp app(world);
  // The result bar has to be on screen for the comparison below to mean anything; without it the
  // button would have nothing to stand above.
  ASSERT_TRUE(app.showingBar("config-update-done"));
  EXPECT_LE(app.tester.rectOf(byKey(Key("home-add"))).bottom(), app.tester.rectOf(byKey(Key("config-update-done"))).top);
  app.tapKey("home-add");
  app.settle();
  EXPECT_TRUE(app.tester.any(byKey(Key("home-sheet-config"))));
}

// Time runs in three steps around the limit of 5 s and the answer at 8 s: 4.8 s is still waiting,
// 5.2 s has failed, and 8.2 s has taken the answer. Giving up on the wait changes the message but
// does not cancel the download.
TEST(HomeRefresh, ABackgroundRefreshPastFiveSecondsCountsAsFailedAndTheListStillUpdates) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  world.http.delay("GET", fixtures::kFixtureSubscriptionUrl, seconds(8));
  HomeApp app(world);
  EXPECT_TRUE(app.showingBar("config-update-progress"));
  EXPECT_TRUE(app.shows("Loading configuration..."));
  // Read while the download is still pending, so a later timestamp can come from nothing but its
  // late arrival.
  const DateTime before = app.xray().subscriptions().front().lastUpdated;
  app.run(milliseconds(4800));
  EXPECT_FALSE(app.shows("Could not update configuration"));
  app.run(milliseconds(400));
  EXPECT_TRUE(app.showingBar("config-update-failed"));
  EXPECT_TRUE(app.shows("Could not update configuration"));
  EXPECT_TRUE(app.xray().error().empty()) << "the background refresh keeps the error text clear";
  app.run(seconds(3));
  EXPECT_GT(app.xray().subscriptions().front().lastUpdated, before) << "the download ended and was taken";
}

// Each case starts a healthy application, waits until its messages are gone and only then arranges
// the trouble. The failure therefore belongs to the pressed button and not to the refresh at the
// start, whose bar would carry the same key.
TEST(HomeRefresh, TheRefreshButtonReportsTheUpdatesOutcome) {
  struct Case {
    const char* name;
    const char* state;
    std::function<void(FixtureWorld&)> arrange;
    bool success;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"subscription downloaded", "servers", [](FixtureWorld&) {}, true, "Configuration updated"},
      {"download failed", "servers",
       [](FixtureWorld& w) {
         platform::HttpResponse failed;
         failed.statusCode = 500;
         w.http.answer("GET", fixtures::kFixtureSubscriptionUrl, failed);
       },
       false, "The subscription server answered with error 500"},
      {"the update lists no server", "servers",
       [](FixtureWorld& w) {
         platform::HttpResponse page;
         // The download itself succeeds with status 200, but a web page contains no servers. This
         // has its own message, because the stored list is kept and not replaced by an empty one.
         page.statusCode = 200;
         page.body = "<html><body>Welcome</body></html>";
         w.http.answer("GET", fixtures::kFixtureSubscriptionUrl, page);
       },
       false, "The update lists no servers; the servers you had are kept"},
      {"no subscription, the stored servers read again", "returning", [](FixtureWorld&) {}, true, "Configuration updated"},
      {"no subscription, the stored subscriptions unreadable", "returning",
       [](FixtureWorld& w) { auto broken = w.store->setString("xray_subscriptions", "not a list"); },
       false, "Could not update configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureWorld world;
    fixtures::applyFixtureState(world, c.state);
    HomeApp app(world);
    app.run(seconds(4));  // the start's own messages are gone
    c.arrange(world);
    app.tapKey("home-refresh");
    app.run(milliseconds(200));
    EXPECT_TRUE(app.showingBar(c.success ? "config-update-done" : "config-update-failed"));
    EXPECT_TRUE(app.shows(c.message));
    // The error text mirrors the outcome in both directions: empty after a success, filled after a
    // failure. The background refresh differs, keeping it empty even when it fails.
    EXPECT_EQ(app.xray().error().empty(), c.success) << "a manual refresh records its failure";
    EXPECT_FALSE(app.tester.any(toolkit::find::textContaining("Exception"))) << "no technical text";
  }
}

}  // namespace
}  // namespace app::testing
