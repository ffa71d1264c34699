/*
 * Runs XrayProvider against the test bed's scripted plugin, store, preferences, downloads and
 * dials, on a loop whose clock moves when a test advances it. A test first seeds the store and
 * preferences, then calls start(), which builds the service and provider and lets the initial
 * loading finish. After that it calls the provider, advances the loop and checks the provider's
 * state, what reached the store and preferences, the plugin calls and the log. Seeding after
 * start() has no effect on what was loaded, though plugin, download and dial answers may change at
 * any point. Held plugin replies and exact clock steps let a test stop inside an operation and
 * interfere with it.
 */
#include "lib/engine/xray_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "lib/engine/xray_service_factory.h"
#include "lib/subscriptions/subscription_expiry_notification_service.h"
#include "lib/utils/base64.h"
#include "tests/lib/engine_test_bed.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

const std::string kUuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

std::string vlessLink(const std::string& host, const std::string& remark) {
  // The remark goes into the fragment as it is, without percent-encoding, so names with spaces or
  // brackets reach the parser raw. Two links with the same host and remark are identical text,
  // which the refresh tests use to mean the same server.
  return "vless://" + kUuid + "@" + host + ":443?security=tls&type=tcp#" + remark;
}

Subscription makeSubscription(const std::string& id, const std::string& name, const std::string& url,
                              std::vector<std::string> configIds = {}) {
  Subscription s;
  s.id = id;
  s.name = name;
  s.url = url;
  // The ids tie the subscription to records in store->configs. Nothing here checks that they
  // exist, so a test has to seed both sides.
  s.configIds = std::move(configIds);
  return s;
}

class ProviderTest : public EngineTestBed {
 protected:
  // The notification service is one instance for the whole process, so it is handed this test's
  // preferences here and loses them again in TearDown. Otherwise one test would write into the
  // preferences of another.
  void SetUp() override { SubscriptionExpiryNotificationService::instance().setPreferences(prefs); }
  void TearDown() override {
    // Work still waiting ends before the loop goes, so no coroutine is left suspended.
    plugin.answerHeld();
    // Lets the replies just released run their course while the provider still exists.
    loop.runUntilIdle();
    // Some tests destroy the provider themselves, so it may be null here. The second run of the
    // loop below finishes what dispose() queued.
    if (provider) provider->dispose();
    loop.runUntilIdle();
    SubscriptionExpiryNotificationService::instance().setPreferences(nullptr);
  }

  // May be called again within a test to play the next start of the application over the same
  // store and preferences. The ASSERT at its end leaves this helper and not the test that called
  // it.
  void start() {
    service = XrayServiceFactory::create(plugin.channel(), ports);
    // The provider shares the service, and the tests keep their own pointer to ask about the
    // watchdog. On a second call the former provider is destroyed only after the new one has been
    // built.
    provider = std::make_unique<XrayProvider>(service, ports);
    // Notifications from the start are counted too, so tests that look at the number set it to 0
    // after start().
    provider->addListener([this] { ++notifications; });
    // Runs everything that is due without moving the clock. Loading must end here, or the
    // provider's lists would still be empty when the test reads them.
    loop.runUntilIdle();
    ASSERT_TRUE(provider->ready().isCompleted());
  }

  // Two subscriptions, the first active, with servers in the store.
  void seedTwoSubscriptions() {
    // Alpha and Beta belong to sub-a, Gamma to sub-b. Tests address these by position as well as
    // by id, so the order of servers and subscriptions is part of the setup.
    store->configs = {makeServer("a1", "Alpha", "10.0.1.1"), makeServer("a2", "Beta", "10.0.1.2"),
                      makeServer("b1", "Gamma", "10.0.2.1")};
    store->subscriptions = {makeSubscription("sub-a", "A", "https://a.example/sub", {"a1", "a2"}),
                            makeSubscription("sub-b", "B", "https://b.example/sub", {"b1"})};
    store->activeId = "sub-a";
  }

  std::vector<std::string> remarks(const std::vector<ProtocolConfigPtr>& configs) const {
    // Keeps the order of the list, as the order is usually what is being checked.
    std::vector<std::string> out;
    for (const auto& c : configs) out.push_back(c->remark());
    return out;
  }

  ProtocolConfigPtr config(const std::string& id) const {
    // Searches the provider's present list, so it needs start() first and has to be called again
    // after a refresh to get the new record. An id that is not there gives null.
    for (const auto& c : provider->configs()) {
      if (c->id() == id) return c;
    }
    return nullptr;
  }

  std::shared_ptr<WindowsXrayService> service;
  std::unique_ptr<XrayProvider> provider;
  int notifications = 0;
};

// --- Start, selection and connection -------------------------------------------------------

TEST_F(ProviderTest, EmptyStoreStartsWithDefaults) {
  // Without this answer the plugin reports a running core, and the provider would start as
  // connected. It has to be set before start(), which is when the status is asked for.
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  start();
  EXPECT_EQ(provider->proxyClient(), ProxyClient::singBox);
  EXPECT_FALSE(provider->smartConnectEnabled());
  EXPECT_FALSE(provider->autoConnectEnabled());
  EXPECT_FALSE(provider->activeSubscriptionId());
  EXPECT_FALSE(provider->selectedConfig());
  EXPECT_FALSE(provider->isLoading());
  EXPECT_EQ(provider->error(), "");
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::disconnected);
}

TEST_F(ProviderTest, UnknownTunnelClientNameStartsWithSingBox) {
  // A stored name that no client has, as another build might leave behind, must not break the
  // start.
  prefs->strings[kProxyClientKey] = "wireguard";
  start();
  EXPECT_EQ(provider->proxyClient(), ProxyClient::singBox);
}

TEST_F(ProviderTest, RunningCoreAtStartShowsTheLastActiveServer) {
  seedTwoSubscriptions();
  // This key names the server of a running core. It is not the key auto-connect reads, which is
  // kLastServerIdKey. The second server is chosen so that a plain fallback to the first would be
  // noticed.
  prefs->strings[kLastActiveConfigIdKey] = "a2";
  start();
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::connected);
  ASSERT_TRUE(provider->connectionInfo().config);
  EXPECT_EQ(provider->connectionInfo().config->id(), "a2");
  // Watched as a connection this run started: a core that died is restarted with its server.
  EXPECT_TRUE(service->watchdogRunning());
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  // Enough time for the watchdog to see the changed status and start the core again.
  loop.advance(3s);
  loop.runUntilIdle();
  ASSERT_EQ(plugin.count("startXray"), 1);
  // The arguments of the restart show which server was used. at() and std::get throw on a missing
  // key or a wrong type, so a changed argument shape fails the test as well.
  const auto args = std::get<EncodableMap>(plugin.lastArguments("startXray"));
  EXPECT_EQ(std::get<std::string>(args.at(EncodableValue("remark"))), "Beta");
}

TEST_F(ProviderTest, RunningCoreOfAnUnknownServerIsGivenUpWhenItDies) {
  seedTwoSubscriptions();
  // No last active server is stored, so the provider shows a connection without knowing its
  // server.
  start();
  ASSERT_EQ(provider->connectionInfo().status, ConnectionStatus::connected);
  EXPECT_TRUE(service->watchdogRunning());
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  loop.advance(3s);
  loop.runUntilIdle();
  // With no server to restart, the watchdog can just report the loss. The zero starts below show
  // that it does not pick some other server instead.
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::error);
  EXPECT_EQ(provider->error(), "VPN connection lost");
  EXPECT_EQ(plugin.count("startXray"), 0);
}

// A connect that ends false because the user disconnected (or chose another server) meanwhile
// failed nothing: no error text hides the lists.
TEST_F(ProviderTest, ConnectCancelledByTheUserLeavesNoError) {
  seedTwoSubscriptions();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  start();
  // hold() keeps the reply back, so the connect stays suspended inside the plugin call while the
  // user acts.
  plugin.hold("startXray");
  auto connecting = provider->connectToServer(config("a1"), "n", "s", "Alpha");
  loop.runUntilIdle();
  // The disconnect is asked for before the core has answered the start, so it has to overtake or
  // wait for a connect that is still running.
  auto disconnecting = provider->disconnect();
  loop.runUntilIdle();
  // The start succeeds after all, but too late: the success must not bring the connection back.
  plugin.held("startXray").front()->Success(EncodableValue(true));
  plugin.held("startXray").pop_front();
  // Moves the clock far enough for the waits inside both operations to end.
  loop.advance(10s);
  ASSERT_TRUE(connecting.isCompleted() && disconnecting.isCompleted());
  EXPECT_EQ(provider->error(), "");
  EXPECT_FALSE(provider->isConnecting());
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::disconnected);

  // Second half: the running connect is replaced by another one rather than by a disconnect.
  plugin.hold("startXray");
  auto first = provider->connectToServer(config("a1"), "n", "s", "Alpha");
  loop.runUntilIdle();
  // answer() applies to calls made from now on. The first connect's call stays held until it is
  // answered by hand below, while the second connect is answered at once.
  plugin.answer("startXray", EncodableValue(true));
  auto second = provider->connectToServer(config("a2"), "n", "s", "Beta");
  loop.runUntilIdle();
  plugin.held("startXray").front()->Success(EncodableValue(true));
  loop.runUntilIdle();
  // The late reply of the first connect must neither set an error nor make a1 the active server
  // again, whichever of the two ends first.
  ASSERT_TRUE(first.isCompleted() && second.isCompleted());
  EXPECT_EQ(provider->error(), "");
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::connected);
  EXPECT_EQ(provider->activeConfig()->id(), "a2");
}

TEST_F(ProviderTest, RefusedStartLeavesTheFixedError) {
  seedTwoSubscriptions();
  plugin.answer("startXray", EncodableValue(false));
  start();
  // The texts are for the notification of the running connection. On a refused start they play no
  // part, and the error is a fixed text rather than the plugin's answer.
  await(provider->connectToServer(config("a1"), "Connecting to Alpha", "Stop", "Alpha"));
  EXPECT_EQ(provider->error(), "Failed to connect to server");
  EXPECT_FALSE(provider->isConnecting());
  // The last server is stored after success alone, so auto-connect does not come back to a server
  // that never worked.
  EXPECT_EQ(prefs->strings.count(kLastServerIdKey), 0u);
}

TEST_F(ProviderTest, SuccessfulConnectStoresTheLastServer) {
  seedTwoSubscriptions();
  start();
  await(provider->connectToServer(config("a1"), "Connecting to Alpha", "Stop", "Alpha"));
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::connected);
  EXPECT_FALSE(provider->isConnecting());
  // This is the key auto-connect reads on the next start.
  EXPECT_EQ(prefs->strings[kLastServerIdKey], "a1");
  EXPECT_EQ(provider->activeConfig()->id(), "a1");
}

TEST_F(ProviderTest, LostConnectionErrorReachesTheState) {
  seedTwoSubscriptions();
  start();
  await(provider->connectToServer(config("a1"), "n", "s", "Alpha"));
  // The plugin reports a lost connection by an event of its own, a map with a type and its data,
  // and not as the reply to a call. The text in data becomes the provider's error unchanged.
  plugin.sendEvent(EncodableMap{{EncodableValue("type"), EncodableValue("error")},
                                {EncodableValue("data"), EncodableValue("VPN connection lost")}});
  loop.runUntilIdle();
  EXPECT_EQ(provider->error(), "VPN connection lost");
  EXPECT_FALSE(provider->isConnecting());
}

TEST_F(ProviderTest, SelectionBelongsToTheActiveSubscription) {
  seedTwoSubscriptions();
  start();
  provider->setSelectedConfig(config("b1"));
  EXPECT_EQ(provider->selectedConfig()->id(), "b1") << "setSelectedConfig accepts any server";
  // Making the same subscription active again still checks the selection against its servers: b1
  // belongs to sub-b and is cleared.
  await(provider->setActiveSubscription(std::string("sub-a")));
  EXPECT_FALSE(provider->selectedConfig()) << "a server of another subscription is cleared";
  provider->setSelectedConfig(config("a2"));
  // Written by hand to stand for an earlier expiry notice. Having no active subscription must
  // remove it from the preferences, not leave it empty.
  prefs->strings[kExpiryNotificationActiveIdKey] = "sub-a";
  await(provider->setActiveSubscription(std::nullopt));
  EXPECT_FALSE(provider->selectedConfig());
  EXPECT_FALSE(store->activeId);
  EXPECT_EQ(prefs->strings.count(kExpiryNotificationActiveIdKey), 0u);
}

TEST_F(ProviderTest, ApplySettingsWhileDisconnectedDoesNothing) {
  start();
  // This run has made no connection, so there is nothing to restart, and that counts as success.
  EXPECT_TRUE(await(provider->applySettings()));
  EXPECT_EQ(plugin.count("startXray"), 0);
}

TEST_F(ProviderTest, ApplySettingsRestartsTheConnectionWithTheHeldTexts) {
  seedTwoSubscriptions();
  start();
  await(provider->connectToServer(config("a1"), "Connecting to Alpha", "Stop", "Alpha"));
  // Changing the client applies the settings itself, with no second call from the test. The
  // provider keeps the server and texts of the connect above for the restart.
  EXPECT_TRUE(await(provider->setProxyClient(ProxyClient::hevSocksTunnel)));
  // One start from the connect and one from the restart with the new client.
  EXPECT_EQ(plugin.count("startXray"), 2);
  const auto args = std::get<EncodableMap>(plugin.lastArguments("startXray"));
  EXPECT_EQ(std::get<std::string>(args.at(EncodableValue("client"))), "hev-socks5-tunnel");
  EXPECT_EQ(prefs->strings[kProxyClientKey], "hev-socks5-tunnel");
}

TEST_F(ProviderTest, ApplySettingsAnswersFalseWhenItsWaitRanOutWithAConnectRunning) {
  seedTwoSubscriptions();
  start();
  // A start that never answers keeps isConnecting() true for as long as the test wants.
  plugin.hold("startXray");
  auto connecting = provider->connectToServer(config("a1"), "n", "s", "Alpha");
  loop.runUntilIdle();
  ASSERT_TRUE(provider->isConnecting());
  auto applied = provider->applySettings();
  // The wait for a running connect ends at about 30 s. 29.8 s is still inside it, and 0.4 s more,
  // 30.2 s in all, is past it.
  loop.advance(29800ms);
  EXPECT_FALSE(applied.isCompleted());
  loop.advance(400ms);
  ASSERT_TRUE(applied.isCompleted());
  // False tells the caller that the new settings are not in use yet. The pending connect is left
  // alone.
  EXPECT_FALSE(applied.get());
  EXPECT_EQ(plugin.count("startXray"), 1) << "nothing was restarted";
}

TEST_F(ProviderTest, SameTunnelClientWritesNothing) {
  start();
  // singBox is what an empty preference store gives, so nothing changes and the key must not
  // appear.
  EXPECT_TRUE(await(provider->setProxyClient(ProxyClient::singBox)));
  EXPECT_EQ(prefs->strings.count(kProxyClientKey), 0u);
}

TEST_F(ProviderTest, SwitchesAreStoredAndAutoConnectWriteFailureReachesTheCaller) {
  start();
  await(provider->setSmartConnectEnabled(true));
  EXPECT_TRUE(prefs->bools[kSmartConnectKey]);
  // From here on the store refuses each write, and the two switches react differently.
  // Auto-connect passes the failure to the caller through the future, while smart connect takes
  // the new value for this run and just logs it.
  prefs->failWrites = true;
  auto failing = provider->setAutoConnectEnabled(true);
  loop.runUntilIdle();
  EXPECT_TRUE(failing.hasError());
  await(provider->setSmartConnectEnabled(false));  // a failed write goes on, logged
  EXPECT_FALSE(provider->smartConnectEnabled());
  EXPECT_TRUE(log.contains("Storing the smart connect choice failed: preference store refused the write"));
}

// --- Smart connect ---------------------------------------------------------------------------

class SmartConnectTest : public ProviderTest {
 protected:
  // Servers with a cached latency (none: not measured).
  std::vector<ProtocolConfigPtr> measured(const std::vector<std::pair<std::string, std::optional<int>>>& table) {
    std::vector<ProtocolConfigPtr> servers;
    int n = 0;
    for (const auto& [remark, latency] : table) {
      // Ids and addresses are numbered from 1 again in each call, so a second call in one test
      // makes different servers under the ids of the first.
      std::string address = "10.9.0." + std::to_string(++n);
      auto server = makeServer("s" + std::to_string(n), remark, address);
      servers.push_back(server);
      if (latency) {
        // The address is the key for the scripted dial time, and it is unique within one call so
        // that each server gets its own latency.
        tcp->delays[address] = std::chrono::milliseconds(*latency);
        auto result = provider->testServerDelay(server);
        // One millisecond past the dial, so the measurement has ended when its result is read. The
        // test clock makes the result exactly the scripted value.
        loop.advance(std::chrono::milliseconds(*latency + 1));
        EXPECT_EQ(result.get(), latency);
      }
    }
    return servers;
  }
};

TEST_F(SmartConnectTest, OrderFollowsLatencyThenRemark) {
  start();
  // B with 80 ms goes before A with 120 ms. C and D have no measurement, so they come last and are
  // ordered by remark, although D was given first.
  auto servers = measured({{"D", std::nullopt}, {"A", 120}, {"C", std::nullopt}, {"B", 80}});
  EXPECT_EQ(remarks(provider->smartConnectOrder(servers)), (std::vector<std::string>{"B", "A", "C", "D"}));
}

TEST_F(SmartConnectTest, BridgesComeAfterTheFirstTwoServers) {
  start();
  // Remarks containing "обход бс", in upper or lower case, mark bridges. The input is shuffled, so
  // the result comes from the sorting: N1 and N2 first, then both bridges, then N3 to N5.
  auto servers = measured({{"N5", std::nullopt}, {"B2 обход бс", std::nullopt}, {"N1", std::nullopt},
                           {"N3", std::nullopt}, {"B1 ОБХОД БС", std::nullopt}, {"N2", std::nullopt},
                           {"N4", std::nullopt}});
  EXPECT_EQ(remarks(provider->smartConnectOrder(servers)),
            (std::vector<std::string>{"N1", "N2", "B1 ОБХОД БС", "B2 обход бс", "N3", "N4", "N5"}));
  // With a single ordinary server the bridges follow straight after it; the order does not wait
  // for a second one.
  auto few = measured({{"B2 обход бс", std::nullopt}, {"N1", std::nullopt}, {"B1 Обход БС", std::nullopt}});
  EXPECT_EQ(remarks(provider->smartConnectOrder(few)), (std::vector<std::string>{"N1", "B1 Обход БС", "B2 обход бс"}));
}

TEST_F(SmartConnectTest, KeepsTheFirstServerThatHoldsAndAnswers) {
  start();
  auto servers = measured({{"A", 10}, {"B", 20}});
  // The texts come from callbacks since they depend on the server being tried, which is not known
  // when the call is made.
  auto result = provider->connectSmartly(servers, "No server works", [](auto& s) { return "To " + s->remark(); }, "Stop",
                                         [](auto& s) { return s->remark(); });
  // The core starts at once, so one second covers the stability wait and the health check of the
  // first server.
  loop.advance(1s);
  ASSERT_TRUE(result.isCompleted());
  EXPECT_TRUE(result.get());
  EXPECT_EQ(provider->selectedConfig()->remark(), "A");
  EXPECT_FALSE(provider->isSmartConnecting());
  EXPECT_TRUE(log.contains("Smart connect succeeded with A"));
}

TEST_F(SmartConnectTest, EveryServerFailingEndsWithTheFailureText) {
  start();
  // Set after start(), so the provider began with a running core. With both answers in place no
  // attempt can reach the connected state.
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  plugin.answer("startXray", EncodableValue(false));
  auto servers = measured({{"A", 10}, {"B", 20}, {"C", 30}});
  auto result = provider->connectSmartly(servers, "No server works", [](auto&) { return std::string("n"); }, "Stop",
                                         [](auto& s) { return s->remark(); });
  // Allows up to 26 s for each of the three servers and one second more, 79 s in all.
  loop.advance(3 * 26s + 1s);
  ASSERT_TRUE(result.isCompleted());
  EXPECT_FALSE(result.get());
  EXPECT_EQ(provider->error(), "No server works");
  EXPECT_EQ(plugin.count("startXray"), 3);
  // A failed attempt is stopped as well as started, so no half-started core is left behind when
  // the run gives up.
  EXPECT_EQ(plugin.count("stopXray"), 3);
  EXPECT_TRUE(log.contains("Smart connect: B failed to reach connected state"));
}

TEST_F(SmartConnectTest, FailedHealthCheckTriesTheNextServer) {
  start();
  auto servers = measured({{"A", 10}, {"B", 20}});
  // The core reports that it runs, but dials through the tunnel fail. A passes the stability wait
  // and is turned down by the health check.
  tcp->tunnelUp = false;
  auto result = provider->connectSmartly(servers, "No server works", [](auto&) { return std::string("n"); }, "Stop",
                                         [](auto& s) { return s->remark(); });
  // Stops after A has been refused and before B is checked. The tunnel must come up in that gap,
  // or B would fail too.
  loop.advance(500ms);
  EXPECT_TRUE(log.contains("Smart connect: A failed health check, trying next server"));
  tcp->tunnelUp = true;
  loop.advance(2s);
  ASSERT_TRUE(result.isCompleted());
  EXPECT_TRUE(result.get());
  EXPECT_EQ(provider->selectedConfig()->remark(), "B");
}

TEST_F(SmartConnectTest, DisconnectDuringTheStabilityWaitStopsIt) {
  start();
  // A started, its stability wait asks for the status: held, the wait goes on.
  plugin.hold("getXrayStatus");
  auto servers = measured({{"A", 10}, {"B", 20}, {"C", 30}});
  auto result = provider->connectSmartly(servers, "No server works", [](auto&) { return std::string("n"); }, "Stop",
                                         [](auto& s) { return s->remark(); });
  loop.advance(1s);
  ASSERT_FALSE(plugin.held("getXrayStatus").empty()) << "inside A's wait";
  // The disconnect has to finish although a status reply is still held. Awaiting it here would
  // fail if it depended on that reply.
  await(provider->disconnect());
  EXPECT_TRUE(provider->smartConnectCancelled());
  // Both lines are needed: the first answers later status calls, and the loop below answers those
  // already held.
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  for (auto& reply : plugin.held("getXrayStatus")) reply->Success(EncodableValue("stopped"));
  // Long enough for B and C to have been tried if the cancelled run had gone on. The single start
  // counted below shows that it did not.
  loop.advance(60s);
  ASSERT_TRUE(result.isCompleted());
  EXPECT_FALSE(result.get());
  EXPECT_EQ(plugin.count("startXray"), 1);
  // A run the user stopped has not failed, so the text for "no server worked" must not appear.
  EXPECT_NE(provider->error(), "No server works");
  EXPECT_FALSE(provider->isSmartConnecting());
}

TEST_F(SmartConnectTest, SecondRunWhileOneIsGoingAnswersFalse) {
  start();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  auto servers = measured({{"A", 10}});
  auto first = provider->connectSmartly(servers, "x", [](auto&) { return std::string("n"); }, "", [](auto&) { return std::string("n"); });
  // Called before the loop has run, so the first run has barely begun. The second is refused at
  // once and not queued behind it.
  auto second = provider->connectSmartly(servers, "x", [](auto&) { return std::string("n"); }, "", [](auto&) { return std::string("n"); });
  loop.runUntilIdle();
  ASSERT_TRUE(second.isCompleted());
  EXPECT_FALSE(second.get());
  // Lets the first run fail and end, so that its coroutine is finished before the teardown.
  loop.advance(30s);
  EXPECT_TRUE(first.isCompleted());
}

TEST_F(SmartConnectTest, EmptyListSetsTheFailureText) {
  start();
  // The callbacks are left empty, so an empty list has to be answered before either is needed.
  EXPECT_FALSE(await(provider->connectSmartly({}, "Nothing to try", {}, "", {})));
  EXPECT_EQ(provider->error(), "Nothing to try");
}

// --- Latency prefetch ------------------------------------------------------------------------

TEST_F(ProviderTest, PrefetchNotifiesEveryFiveResultsAndRunsOncePerClear) {
  plugin.answer("getXrayStatus", EncodableValue("stopped"));  // no watchdog dials meanwhile
  start();
  std::vector<ProtocolConfigPtr> servers;
  for (int i = 1; i <= 12; ++i) servers.push_back(makeServer("p" + std::to_string(i), "P", "10.8.0." + std::to_string(i)));
  // The start may have notified too, so counting begins here.
  notifications = 0;
  auto prefetch = provider->prefetchLatenciesOnce(servers);
  // One server takes 820 ms: 120 ms from warm-up to measurement and 700 ms until the next server,
  // as PrefetchPacesItsMeasurements shows. Twelve take 9.84 s, plus one second to spare.
  loop.advance(12 * 820ms + 1s);
  ASSERT_TRUE(prefetch.isCompleted());
  // Twelve results make two full groups of five and a rest of two. The rest is announced by the
  // notification at the end.
  EXPECT_EQ(notifications, 3) << "after the 5th and the 10th result and at the end";
  EXPECT_EQ(tcp->dialed.size(), 24u) << "a warm-up and a measurement per server";
  EXPECT_EQ(provider->getCachedLatency("p12"), 1);
  auto again = provider->prefetchLatenciesOnce(servers);
  loop.advance(20s);
  // The second call dials nothing, even though 20 s would have been enough for another full pass.
  EXPECT_EQ(tcp->dialed.size(), 24u);
  provider->clearLatencyCache();
  EXPECT_FALSE(provider->getCachedLatency("p1"));
}

TEST_F(ProviderTest, AProviderGoneDuringMeasurementsOrSmartConnectEndsThemWithoutTouchingItself) {
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  start();
  std::vector<ProtocolConfigPtr> servers = {makeServer("p1", "P1", "10.8.0.1"), makeServer("p2", "P2", "10.8.0.2")};
  // Keeps the first dial open at the moment the provider goes away.
  tcp->delays["10.8.0.1"] = 50ms;
  auto prefetch = provider->prefetchLatenciesOnce(servers);
  // Three operations now run side by side, each of which resumes later and could reach into the
  // provider.
  auto single = provider->testServerDelay(servers[1]);
  tcp->tunnelUp = false;
  auto smart = provider->connectSmartly(servers, "none", [](auto&) { return std::string("n"); }, "",
                                        [](auto&) { return std::string("n"); });
  // Shorter than the 50 ms dial, so there is a measurement to resume after the provider is
  // destroyed.
  loop.advance(10ms);
  provider->dispose();
  provider.reset();
  // Dials already on their way may still end during these 30 s. The count taken afterwards has to
  // stay the same for another 30 s.
  loop.advance(30s);
  const size_t dialed = tcp->dialed.size();
  loop.advance(30s);
  EXPECT_EQ(tcp->dialed.size(), dialed) << "nothing measures or connects for a provider that is gone";
}

TEST_F(ProviderTest, PrefetchPacesItsMeasurements) {
  start();
  std::vector<ProtocolConfigPtr> servers = {makeServer("p1", "P1", "10.8.0.1"), makeServer("p2", "P2", "10.8.0.2")};
  auto prefetch = provider->prefetchLatenciesOnce(servers);
  loop.runUntilIdle();
  // The warm-up dial of the first server goes out at once.
  EXPECT_EQ(tcp->dialed.size(), 1u);
  loop.advance(120ms);
  // The measuring dial follows 120 ms after the warm-up.
  EXPECT_EQ(tcp->dialed.size(), 2u);
  loop.advance(699ms);
  // 819 ms after the beginning the next server has not been touched; the step of 1 ms below
  // reaches its 820 ms.
  EXPECT_EQ(tcp->dialed.size(), 2u);
  loop.advance(1ms);
  EXPECT_EQ(tcp->dialed.size(), 3u);
}

TEST_F(ProviderTest, PrefetchEndsWithItsProvider) {
  plugin.answer("getXrayStatus", EncodableValue("stopped"));  // no watchdog dials meanwhile
  start();
  std::vector<ProtocolConfigPtr> servers = {makeServer("p1", "P1", "10.8.0.1"), makeServer("p2", "P2", "10.8.0.2")};
  auto prefetch = provider->prefetchLatenciesOnce(servers);
  loop.runUntilIdle();
  ASSERT_EQ(tcp->dialed.size(), 1u);
  // Destroyed without dispose(), so the destructor alone has to end the prefetch that is waiting
  // between two dials.
  provider.reset();
  loop.advance(10s);
  EXPECT_EQ(tcp->dialed.size(), 1u) << "no measurement after the provider is gone";
  ASSERT_TRUE(prefetch.isCompleted());
  // The future completes with the cancellation instead of staying pending, so whoever waits for it
  // is resumed too.
  EXPECT_THROW(prefetch.get(), toolkit::CancelledException);
}

// --- Auto-connect ----------------------------------------------------------------------------

TEST_F(ProviderTest, AutoConnectFallsBackToTheActiveSubscriptionsFirstServer) {
  seedTwoSubscriptions();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  prefs->bools[kAutoConnectKey] = true;
  // Names a server that no longer exists. Auto-connect then takes the first server of the active
  // subscription, which is a1.
  prefs->strings[kLastServerIdKey] = "gone";
  start();
  loop.runUntilIdle();
  EXPECT_EQ(plugin.count("startXray"), 1);
  EXPECT_EQ(provider->selectedConfig()->id(), "a1");
  EXPECT_TRUE(log.contains("Auto-connecting to Alpha"));
}

TEST_F(ProviderTest, AutoConnectPrefersTheLastServer) {
  seedTwoSubscriptions();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  prefs->bools[kAutoConnectKey] = true;
  // b1 belongs to sub-b while sub-a is active: the remembered server wins over the active
  // subscription.
  prefs->strings[kLastServerIdKey] = "b1";
  start();
  loop.runUntilIdle();
  EXPECT_EQ(provider->selectedConfig()->id(), "b1");
}

TEST_F(ProviderTest, AutoConnectWithoutActiveSubscriptionDoesNothing) {
  seedTwoSubscriptions();
  // The servers are still in the store, so it is the missing active subscription that keeps
  // auto-connect from acting.
  store->activeId.reset();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  prefs->bools[kAutoConnectKey] = true;
  start();
  // Longer than the full series of tries in the next test, so a late try would be seen as well.
  loop.advance(70s);
  EXPECT_EQ(plugin.count("startXray"), 0);
  EXPECT_TRUE(tcp->dialed.empty());
}

TEST_F(ProviderTest, AutoConnectGivesUpAfterTwentyTries) {
  seedTwoSubscriptions();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  prefs->bools[kAutoConnectKey] = true;
  // Dials to Alpha, the server auto-connect picks here, are refused until the address is taken out
  // of the set again.
  tcp->refusing.insert("10.0.1.1");
  start();
  // The tries are 3 s apart and the first is made at once, so the twentieth falls at 19 * 3 = 57
  // s.
  loop.advance(57s);
  EXPECT_EQ(tcp->dialed.size(), 20u);
  EXPECT_FALSE(log.contains("Auto-connect skipped"));
  // Giving up is logged after one more pause, without another dial.
  loop.advance(3s);
  EXPECT_EQ(tcp->dialed.size(), 20u);
  EXPECT_TRUE(log.contains("Auto-connect skipped: Alpha unreachable"));
  EXPECT_EQ(plugin.count("startXray"), 0);
}

TEST_F(ProviderTest, AutoConnectStopsWhenTheUserConnectedFirst) {
  seedTwoSubscriptions();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  prefs->bools[kAutoConnectKey] = true;
  // Keeps auto-connect in its tries, so that the user's connect comes in between.
  tcp->refusing.insert("10.0.1.1");
  start();
  // The core reports running from here on, as it would after the connect below.
  plugin.answer("getXrayStatus", EncodableValue("running"));
  await(provider->connectToServer(config("b1"), "n", "s", "Gamma"));
  // Alpha can be reached again, so a series of tries that had not ended would now connect. The one
  // start counted below is the user's.
  tcp->refusing.clear();
  loop.advance(10s);
  EXPECT_EQ(plugin.count("startXray"), 1);
}

// --- Change counts ---------------------------------------------------------------------------

TEST_F(ProviderTest, EachChangeCountRisesWithItsPartOfTheStateAndOnlyThen) {
  struct Case {
    const char* name;
    // Runs the change to its end, since the counts are read as soon as it returns.
    std::function<void()> change;
    // Which of the three counts has to rise; the others must stay as they are, so a screen is not
    // rebuilt for a change that does not concern it.
    bool serverList, latency, favourites;
  };
  // The cases are built before start(). The lambdas capture the fixture and not the provider,
  // which does not exist yet, and look it up when they run.
  const std::vector<Case> cases = {
      {"a selection", [this] { provider->setSelectedConfig(provider->configs()[1]); }, false, false, false},
      {"smart connect switched", [this] { await(provider->setSmartConnectEnabled(true)); }, false, false, false},
      {"a star", [this] { await(provider->toggleFavoriteServer("sub-a", "Beta")); }, false, false, true},
      {"a latency measured", [this] { await(provider->testServerDelay(provider->configs()[0])); },
       false, true, false},
      {"the latencies cleared", [this] { provider->clearLatencyCache(); }, false, true, false},
      {"another subscription made active", [this] { await(provider->setActiveSubscription(std::string("sub-b"))); },
       true, false, false},
      // Beta, starred above, is not among the servers downloaded: its star goes too.
      {"a subscription downloaded again",
       [this] {
         fetcher->answers["https://a.example/sub"] = {vlessLink("s1.example.net", "One"), std::nullopt, std::nullopt};
         EXPECT_TRUE(await(provider->updateSubscriptionWithResult(provider->subscriptions()[0])));
       },
       true, false, true},
      {"a subscription removed", [this] { await(provider->removeSubscription(provider->subscriptions()[1])); },
       true, false, false},
      {"the servers read again", [this] { await(provider->loadConfigs()); }, true, false, false},
  };
  seedTwoSubscriptions();
  start();
  // The cases share one provider, and each starts from what the former left, so their order
  // matters: the star must be set before the download that removes it, and two subscriptions must
  // still exist when the second is removed.
  for (const Case& c : cases) {
    // Read afresh for each case. The comparison asks for a rise of any size, as one operation may
    // raise a count more than once.
    const uint64_t list = provider->serverListVersion(), latency = provider->latencyVersion(),
                   favourites = provider->favoritesVersion();
    c.change();
    EXPECT_EQ(provider->serverListVersion() > list, c.serverList) << c.name;
    EXPECT_EQ(provider->latencyVersion() > latency, c.latency) << c.name;
    EXPECT_EQ(provider->favoritesVersion() > favourites, c.favourites) << c.name;
  }
}

// --- Favourites ------------------------------------------------------------------------------

TEST_F(ProviderTest, FavouritesToggleAndPrioritise) {
  seedTwoSubscriptions();
  start();
  const auto servers = provider->configs();
  auto same = provider->prioritizeFavorites("sub-a", servers);
  // Without favourites the list comes back in its given order.
  EXPECT_EQ(same, servers);
  // The name is trimmed before it is stored, so the star is found again under "Beta".
  await(provider->toggleFavoriteServer("sub-a", "  Beta "));
  EXPECT_TRUE(provider->isFavoriteServer("sub-a", "Beta"));
  EXPECT_EQ(Json::parse(prefs->strings[kFavoriteServersKey]), Json::parse(R"({"sub-a":["Beta"]})"));
  // Favourites move to the front and the rest keep their order. Gamma belongs to sub-b, but the
  // list passed in is sorted as given, not filtered.
  EXPECT_EQ(remarks(provider->prioritizeFavorites("sub-a", servers)), (std::vector<std::string>{"Beta", "Alpha", "Gamma"}));
  await(provider->toggleFavoriteServer("sub-a", "Beta"));
  EXPECT_FALSE(provider->isFavoriteServer("sub-a", "Beta"));
  // Removing the last star removes the subscription's entry too, leaving {} and not an empty list
  // under its id.
  EXPECT_EQ(Json::parse(prefs->strings[kFavoriteServersKey]), Json::object());
  // A blank name is empty once trimmed and must not become a favourite.
  await(provider->toggleFavoriteServer("sub-a", "   "));
  EXPECT_TRUE(provider->favorites().empty() || provider->favorites().at("sub-a").empty());
}

TEST_F(ProviderTest, StoredFavouritesAreReconciledWithTheServers) {
  seedTwoSubscriptions();
  // One entry for each kind of leftover: a name without a server, an empty name, a subscription
  // with nothing valid and a value that is not a list.
  prefs->strings[kFavoriteServersKey] = R"({"sub-a":["Alpha"," Gone ",""],"sub-b":["Gone"],"bad":"x"})";
  start();
  EXPECT_TRUE(provider->isFavoriteServer("sub-a", "Alpha"));
  EXPECT_FALSE(provider->isFavoriteServer("sub-a", "Gone"));
  EXPECT_EQ(provider->favorites().count("sub-b"), 0u);
  // The cleaned favourites are written back at the start, so the leftovers are dealt with once.
  EXPECT_EQ(Json::parse(prefs->strings[kFavoriteServersKey]), Json::parse(R"({"sub-a":["Alpha"]})"));
}

TEST_F(ProviderTest, DamagedStoredFavouritesAreIgnored) {
  // Text that is no JSON counts as having no favourites; the start must still complete, which
  // start() itself asserts.
  prefs->strings[kFavoriteServersKey] = "{not json";
  start();
  EXPECT_TRUE(provider->favorites().empty());
}

// --- Subscriptions ---------------------------------------------------------------------------

struct NameCase {
  // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores.
  const char* name;
  std::string url;
  std::string expected;
};

class SubscriptionNameTest : public ProviderTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SubscriptionNameTest, GeneratedNames) {
  // Two subscriptions exist, so a name that falls back to counting is "Imported 3", the number the
  // new one would have.
  store->subscriptions = {makeSubscription("x1", "X1", "https://x1.example"),
                          makeSubscription("x2", "X2", "https://x2.example")};
  start();
  const auto& c = GetParam();
  std::string name = provider->buildSubscriptionName(c.url);
  EXPECT_EQ(name, c.expected);
  // The id in a link is a credential, and names are shown and logged, so it must not end up in
  // one.
  EXPECT_EQ(name.find(kUuid), std::string::npos);
}

// Uses kUuid, so it has to stay below it: globals in one source file are initialised in the order
// they are written.
const std::string kVmessJson = R"({"v":"2","ps":"Tokyo 1","add":"vm.example.net","port":"443","id":")" + kUuid +
                               R"(","aid":"0","net":"tcp"})";

INSTANTIATE_TEST_SUITE_P(
    Table, SubscriptionNameTest,
    ::testing::Values(
        NameCase{"host_without_www", "https://WWW.Example.COM/api/sub?token=1", "Imported example.com"},
        NameCase{"path_segment_when_no_host", "file:///a/b", "Imported a"},
        NameCase{"not_a_uri_counts_subscriptions", "just some words", "Imported 3"},
        NameCase{"vless_link_by_server_host", vlessLink("srv.example.net", "Remark"), "Imported srv.example.net"},
        NameCase{"vmess_link_by_remark", "vmess://" + base64Encode(kVmessJson), "Imported Tokyo 1"},
        NameCase{"base64_ss_link_by_remark",
                 "ss://" + base64Encode("aes-256-gcm:hunter2@ss.example.net:8388") + "#Paris", "Imported Paris"},
        NameCase{"unreadable_vmess_link", "vmess://!!!", "Imported 3"},
        // The user part holds credentials: never a name.
        NameCase{"trojan_link_without_host", "trojan://S3cretPassw0rd@:443", "Imported 3"},
        NameCase{"address_with_user_and_no_host", "https://ann:T0kenValue@/sub", "Imported 3"},
        NameCase{"ss_link_without_host", "ss://aes-256-gcm:hunter2@:8388", "Imported 3"},
        NameCase{"port_without_host", "https://:8443/sub", "Imported :8443"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderTest, EmptyAddressIsRefused) {
  start();
  // Spaces alone are trimmed away, and the empty address is refused before anything is created or
  // downloaded.
  await(provider->addSubscription("   "));
  EXPECT_EQ(provider->error(), "Subscription URL is empty");
  EXPECT_TRUE(provider->subscriptions().empty());
  EXPECT_FALSE(provider->isLoading());
}

TEST_F(ProviderTest, AddedSubscriptionIsActiveAndDownloaded) {
  start();
  // The body of a download is one share link per line.
  fetcher->answers["https://new.example/sub"] = {vlessLink("s1.example.net", "One") + "\n" + vlessLink("s2.example.net", "Two"),
                                                 std::nullopt, std::nullopt};
  // The spaces around the address are trimmed before it is stored and used for the download; the
  // scripted answer is found under the trimmed form.
  await(provider->addSubscription("  https://new.example/sub  "));
  ASSERT_EQ(provider->subscriptions().size(), 1u);
  const auto& added = provider->subscriptions()[0];
  EXPECT_EQ(added.name, "Imported new.example");
  EXPECT_EQ(added.url, "https://new.example/sub");
  EXPECT_EQ(provider->activeSubscriptionId(), added.id);
  EXPECT_EQ(added.configIds.size(), 2u);
  EXPECT_EQ(remarks(provider->configs()), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(store->configs.size(), 2u);
  // The store holds the same records as the provider, including the server ids that the download
  // added.
  EXPECT_EQ(store->subscriptions, provider->subscriptions());
  EXPECT_TRUE(log.contains("Subscription \"Imported new.example\" updated with 2 configs"));
}

TEST_F(ProviderTest, SubscriptionIdsStayUniqueWithinOneMillisecond) {
  start();
  fetcher->answers["https://one.example"] = {vlessLink("s1.example.net", "One"), std::nullopt, std::nullopt};
  fetcher->answers["https://two.example"] = {vlessLink("s2.example.net", "Two"), std::nullopt, std::nullopt};
  // Both additions begin before the loop runs, so the clock does not move between them. Ids made
  // from the time alone would be equal.
  auto first = provider->addSubscriptionWithName("https://one.example", "One");
  // A blank name counts as none given and is replaced by the generated one.
  auto second = provider->addSubscriptionWithName("https://two.example", "  ");
  loop.runUntilIdle();
  ASSERT_EQ(provider->subscriptions().size(), 2u);
  EXPECT_NE(provider->subscriptions()[0].id, provider->subscriptions()[1].id);
  EXPECT_EQ(provider->subscriptions()[0].name, "One");
  EXPECT_EQ(provider->subscriptions()[1].name, "Imported two.example");
}

struct TitleCase {
  const char* name;
  // Nothing at all and blank text are separate cases, and both have to leave the name alone.
  std::optional<std::string> title;
  std::string expected;
};

class UpdateNameTest : public ProviderTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(UpdateNameTest, ProfileTitleRenames) {
  seedTwoSubscriptions();
  start();
  // The second value of an answer is the title that came with the download, the third its
  // subscription information.
  fetcher->answers["https://a.example/sub"] = {vlessLink("s1.example.net", "One"), GetParam().title, std::nullopt};
  EXPECT_TRUE(await(provider->updateSubscriptionWithResult(provider->subscriptions()[0])));
  EXPECT_EQ(provider->subscriptions()[0].name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateNameTest,
                         ::testing::Values(TitleCase{"no_title", std::nullopt, "A"}, TitleCase{"blank_title", "  ", "A"},
                                           TitleCase{"same_title", "A", "A"},
                                           TitleCase{"new_title_trimmed", "  Premium  ", "Premium"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderTest, DownloadedInformationBeatsParsedAndPreviousRemains) {
  seedTwoSubscriptions();
  SubscriptionInfo previous;
  previous.username = "previous";
  // Set in the store before start(), so it is loaded with the subscription as information from an
  // earlier download.
  store->subscriptions[0].info = previous;
  start();
  SubscriptionInfo downloaded;
  downloaded.username = "downloaded";
  fetcher->answers["https://a.example/sub"] = {vlessLink("s1.example.net", "One"), std::nullopt, downloaded};
  await(provider->updateSubscription(provider->subscriptions()[0]));
  EXPECT_EQ(provider->subscriptions()[0].info->username, "downloaded");
  // This time the download brings no information, and the link carries none. The information from
  // the download before stays, rather than being cleared.
  fetcher->answers["https://a.example/sub"] = {vlessLink("s1.example.net", "One"), std::nullopt, std::nullopt};
  await(provider->updateSubscription(provider->subscriptions()[0]));
  EXPECT_EQ(provider->subscriptions()[0].info->username, "downloaded");
}

// A refresh that finds no server (a page without links, garbage) keeps the servers the
// subscription had, and says why it failed.
TEST_F(ProviderTest, RefreshWithoutServersKeepsTheFormerOnes) {
  seedTwoSubscriptions();
  start();
  // A copy, not a reference: it has to keep the state from before the refresh for the comparison.
  const Subscription before = provider->subscriptions()[0];
  // Plain text, a page without links, and links that have no server address, which look right at
  // first but parse to nothing.
  for (const std::string body : {"nothing here", "<html><body><p>Welcome</p></body></html>", "vless://\ntrojan://@:443"}) {
    fetcher->answers["https://a.example/sub"] = {body, std::nullopt, std::nullopt};
    const EngineOutcome outcome = await(provider->refreshSubscription(provider->subscriptions()[0], false));
    EXPECT_FALSE(outcome.ok) << body;
    EXPECT_EQ(outcome.failure.kind, SubscriptionFailureKind::noServersKept) << body;
    EXPECT_EQ(provider->subscriptionFailure(), outcome.failure);
    EXPECT_EQ(provider->subscriptions()[0], before);
    EXPECT_EQ(remarks(provider->configs()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(store->configs.size(), 3u);
  }
  // The other update call, with its silent flag set, reports the same failure through its plain
  // true or false.
  EXPECT_FALSE(await(provider->updateSubscriptionWithResult(provider->subscriptions()[0], true)));
}

// What gives no server (garbage, a damaged link, links without an address, a page without
// links, a failed download) stores nothing and leaves the active subscription as it was.
TEST_F(ProviderTest, AddThatGivesNoServerStoresNothing) {
  seedTwoSubscriptions();
  start();
  fetcher->answers["https://page.example/sub"] = {"<html><body>no links</body></html>", std::nullopt, std::nullopt};
  // 3 << 20 is 3 * 1048576 = 3145728 characters, a large body without a link.
  fetcher->answers["https://big.example/sub"] = {std::string(3 << 20, 'x'), std::nullopt, std::nullopt};
  using Kind = SubscriptionFailureKind;
  // The failure tells pasted text from a downloaded address. The last address has no scripted
  // answer, which the download side reports as status 404.
  const std::pair<std::string, SubscriptionFailure> cases[] = {
      {"lorem ipsum dolor", {Kind::noServersInText}},
      {"vmess://eyJhZGQiOiJoIiwicG9ydCI6NDQz", {Kind::noServersInText}},
      {"vless://\ntrojan://@:443\nss://%%%zz@:8388", {Kind::noServersInText}},
      {"https://page.example/sub", {Kind::noServersAtAddress}},
      {"https://big.example/sub", {Kind::noServersAtAddress}},
      {"http://127.0.0.1:9/sub", {Kind::httpStatus, 404}},
  };
  for (const auto& [input, failure] : cases) {
    // The manual and the imported way must both refuse the input in the same manner.
    for (bool imported : {false, true}) {
      const EngineOutcome outcome = await(imported ? provider->importSubscriptionFromLink(input)
                                                   : provider->addSubscriptionWithName(input, "Manual"));
      EXPECT_FALSE(outcome.ok) << input;
      EXPECT_EQ(outcome.failure, failure) << input;
      EXPECT_EQ(provider->subscriptionFailure(), failure) << input;
      // Provider and store are checked separately, since a subscription taken back in memory could
      // still be left in the store.
      EXPECT_EQ(provider->subscriptions().size(), 2u) << input;
      EXPECT_EQ(store->subscriptions.size(), 2u) << input;
      EXPECT_EQ(provider->activeSubscriptionId(), "sub-a") << input;
      EXPECT_EQ(store->activeId, "sub-a") << input;
      EXPECT_EQ(provider->configs().size(), 3u) << input;
      EXPECT_FALSE(provider->isLoading());
    }
  }
}

// A refreshed server with the same share link is the same server: it keeps its id, so the
// selection and the server auto-connect remembers survive the refresh and the next start.
TEST_F(ProviderTest, RefreshKeepsTheChosenServer) {
  const std::string one = vlessLink("s1.example.net", "One");
  const std::string two = vlessLink("s2.example.net", "Two");
  const std::string three = vlessLink("s3.example.net", "Three");
  start();
  fetcher->answers["https://new.example/sub"] = {one + "\n" + two + "\n" + three, std::nullopt, std::nullopt};
  await(provider->addSubscription("https://new.example/sub"));
  ASSERT_EQ(provider->configs().size(), 3u);
  // Holds on to the record, so its id can still be compared after the provider has replaced its
  // list.
  const ProtocolConfigPtr chosen = provider->configs()[1];
  const std::string formerThree = provider->configs()[2]->id();
  provider->setSelectedConfig(chosen);
  // A successful connect stores the server's id for auto-connect, which the last part of the test
  // depends on.
  await(provider->connectToServer(chosen, "n", "s", "Two"));
  await(provider->disconnect());

  // The same address with another remark is another link, and so another server.
  const std::string changedThree = vlessLink("s3.example.net", "Three (new)");
  // The same body again, then one with the third server changed, then the reverse order. The
  // chosen server must be found by its link and not by its position.
  for (const std::string body : {one + "\n" + two + "\n" + three, one + "\n" + two + "\n" + changedThree,
                                 changedThree + "\n" + two + "\n" + one}) {
    fetcher->answers["https://new.example/sub"] = {body, std::nullopt, std::nullopt};
    EXPECT_TRUE(await(provider->updateSubscriptionWithResult(provider->subscriptions()[0])));
    ASSERT_TRUE(provider->selectedConfig()) << body;
    EXPECT_EQ(provider->selectedConfig()->id(), chosen->id());
    // The record is replaced by the refresh. A selection still pointing at the old object would
    // have the right id but hold old data.
    EXPECT_EQ(provider->selectedConfig(), config(chosen->id())) << "the refreshed record is the selected one";
    EXPECT_EQ(provider->configs().size(), 3u);
  }
  // The chosen server is the middle one in both orders, so its id is still at index 1 after the
  // reversal.
  EXPECT_EQ(provider->subscriptions()[0].configIds[1], chosen->id());
  EXPECT_EQ(config(formerThree), nullptr) << "a changed server is a new server";

  // The second half plays a new start over the same store and preferences. The old provider is
  // closed first, so the two do not work side by side.
  provider->dispose();
  loop.runUntilIdle();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  prefs->bools[kAutoConnectKey] = true;
  start();
  loop.runUntilIdle();
  ASSERT_TRUE(provider->selectedConfig());
  EXPECT_EQ(provider->selectedConfig()->id(), chosen->id());
  EXPECT_TRUE(log.contains("Auto-connecting to Two"));
}

// A body whose JSON reading fails on a number out of range is read as text.
TEST_F(ProviderTest, NumberOutOfRangeBodyKeepsItsLinks) {
  seedTwoSubscriptions();
  start();
  // 1e999 is too large for a double, which makes the JSON reading fail on its range and not on its
  // syntax.
  fetcher->answers["https://a.example/sub"] = {"1e999\n" + vlessLink("s1.example.net", "One"), std::nullopt, std::nullopt};
  EXPECT_TRUE(await(provider->updateSubscriptionWithResult(provider->subscriptions()[0])));
  // An update takes out the subscription's former servers and appends the new ones, which is why
  // Gamma moves to the front.
  EXPECT_EQ(remarks(provider->configs()), (std::vector<std::string>{"Gamma", "One"}));
}

// Each subscription and store operation tells the screens what it did, beside the error text.
TEST_F(ProviderTest, OperationsAnswerTheirOutcome) {
  seedTwoSubscriptions();
  start();
  const EngineOutcome loadedConfigs = await(provider->loadConfigs());
  EXPECT_TRUE(loadedConfigs.ok);
  // The count depends on the operation: servers here, subscriptions two calls below, and the
  // servers received for an added one.
  EXPECT_EQ(loadedConfigs.count, 3u);
  const EngineOutcome loadedSubscriptions = await(provider->loadSubscriptions());
  EXPECT_TRUE(loadedSubscriptions.ok);
  EXPECT_EQ(loadedSubscriptions.count, 2u);

  fetcher->answers["https://new.example/sub"] = {vlessLink("s1.example.net", "One") + "\n" + vlessLink("s2.example.net", "Two"),
                                                 std::nullopt, std::nullopt};
  const EngineOutcome added = await(provider->addSubscription("https://new.example/sub"));
  EXPECT_TRUE(added.ok);
  EXPECT_EQ(added.error, "");
  EXPECT_EQ(added.count, 2u);

  const EngineOutcome empty = await(provider->addSubscriptionWithName("  ", "x"));
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, "Subscription URL is empty");

  // No answer is scripted for this address, so the download fails. The given name serves to check
  // that no such subscription was kept.
  const EngineOutcome failedDownload = await(provider->addSubscriptionWithName("https://gone.example/sub", "Gone"));
  EXPECT_FALSE(failedDownload.ok);
  // rfind with position 0 tests for the beginning of the text; what follows the prefix is the
  // cause and is not fixed here.
  EXPECT_EQ(failedDownload.error.rfind("Failed to update subscription: ", 0), 0u);
  EXPECT_EQ(failedDownload.error, provider->error());
  EXPECT_NE(provider->subscriptions().back().name, "Gone") << "a failed download stores nothing";

  // A connection error written meanwhile is not the outcome of an update.
  provider->clearError();
  // sub-a's address has no answer yet, so this update fails; the outcome carries its own error
  // after the provider's was cleared.
  const EngineOutcome updated = await(provider->updateSubscription(provider->subscriptions()[0]));
  EXPECT_FALSE(updated.ok);
  EXPECT_EQ(updated.error.rfind("Failed to update subscription: ", 0), 0u);
  fetcher->answers["https://a.example/sub"] = {vlessLink("s3.example.net", "Three"), std::nullopt, std::nullopt};
  const EngineOutcome updatedAgain = await(provider->updateSubscription(provider->subscriptions()[0]));
  EXPECT_TRUE(updatedAgain.ok);
  EXPECT_EQ(updatedAgain.count, 1u);

  // The address belongs to sub-a, so this updates that subscription instead of adding another.
  const EngineOutcome imported = await(provider->importSubscriptionFromLink("https://a.example/sub"));
  EXPECT_TRUE(imported.ok);
  EXPECT_EQ(imported.count, 1u);
  const EngineOutcome importedNothing = await(provider->importSubscriptionFromLink("   "));
  EXPECT_FALSE(importedNothing.ok);
  // Blank input from a link is refused without an error text, unlike the blank address entered by
  // hand above.
  EXPECT_EQ(importedNothing.error, "");

  const EngineOutcome removed = await(provider->removeSubscription(provider->subscriptions()[0]));
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.count, 1u);
  // The store refuses from here on, so these checks have to come last.
  store->failSaves = true;
  const EngineOutcome failedRemove = await(provider->removeSubscription(provider->subscriptions()[0]));
  EXPECT_FALSE(failedRemove.ok);
  EXPECT_EQ(failedRemove.error.rfind("Failed to remove subscription: ", 0), 0u);
  store->failLoads = true;
  const EngineOutcome failedLoad = await(provider->loadConfigs());
  EXPECT_FALSE(failedLoad.ok);
  EXPECT_EQ(failedLoad.error.rfind("Failed to load configs: ", 0), 0u);
}

TEST_F(ProviderTest, UpdateRenamingAStarredServerDropsTheFavourite) {
  seedTwoSubscriptions();
  start();
  await(provider->toggleFavoriteServer("sub-a", "Alpha"));
  // Favourites are kept by remark. The refreshed server is called "Alpha 2", so the star on
  // "Alpha" has no server any more and goes.
  fetcher->answers["https://a.example/sub"] = {vlessLink("s1.example.net", "Alpha 2"), std::nullopt, std::nullopt};
  await(provider->updateSubscription(provider->subscriptions()[0]));
  EXPECT_FALSE(provider->isFavoriteServer("sub-a", "Alpha"));
}

TEST_F(ProviderTest, SilentUpdateFailureLeavesTheErrorAndDoesNotNotify) {
  seedTwoSubscriptions();
  start();
  notifications = 0;
  // The last argument makes the update silent: no answer is scripted, it fails, and this shows in
  // the result and the log but not on the screens.
  EXPECT_FALSE(await(provider->updateSubscriptionWithResult(provider->subscriptions()[0], true)));
  EXPECT_EQ(provider->error(), "");
  EXPECT_EQ(notifications, 0);
  EXPECT_TRUE(log.contains("Failed to update subscription: "));
  // The same failure without the flag does set the error, so the silence above comes from the
  // flag.
  EXPECT_FALSE(await(provider->updateSubscriptionWithResult(provider->subscriptions()[0])));
  EXPECT_EQ(provider->error().rfind("Failed to update subscription: ", 0), 0u);
}

TEST_F(ProviderTest, OverlappingUpdatesOfOneSubscriptionRunOneAfterAnother) {
  seedTwoSubscriptions();
  start();
  fetcher->answers["https://a.example/sub"] = {vlessLink("s1.example.net", "One") + "\n" + vlessLink("s2.example.net", "Two"),
                                               std::nullopt, std::nullopt};
  // Keeps a download open for 5 s, so the second update is asked for while the first is still
  // running.
  fetcher->delays["https://a.example/sub"] = 5s;
  auto background = provider->updateSubscriptionWithResult(provider->subscriptions()[0], true);
  auto manual = provider->updateSubscriptionWithResult(provider->subscriptions()[0]);
  loop.advance(4s);
  // After 4 s the first download is still open, and the second update has not begun its own.
  EXPECT_EQ(fetcher->fetched.size(), 1u);
  // At 10 s both have had their turn, 5 s each. The second is run after the first and not dropped.
  loop.advance(6s);
  ASSERT_TRUE(background.isCompleted() && manual.isCompleted());
  EXPECT_TRUE(background.get() && manual.get());
  EXPECT_EQ(fetcher->fetched.size(), 2u);
  // Had the updates overlapped, both could have appended their servers, leaving records that no
  // subscription refers to.
  EXPECT_EQ(remarks(provider->configs()), (std::vector<std::string>{"Gamma", "One", "Two"})) << "no orphaned servers";
  EXPECT_EQ(store->configs.size(), 3u);
}

TEST_F(ProviderTest, RemoveDuringAnUpdateLeavesNoOrphans) {
  seedTwoSubscriptions();
  start();
  fetcher->answers["https://a.example/sub"] = {vlessLink("s1.example.net", "One"), std::nullopt, std::nullopt};
  fetcher->delays["https://a.example/sub"] = 5s;
  auto update = provider->updateSubscriptionWithResult(provider->subscriptions()[0]);
  loop.advance(1s);
  // The removal does not wait for the download, which has 4 s to go.
  await(provider->removeSubscription(provider->subscriptions()[0]));
  loop.advance(5s);
  ASSERT_TRUE(update.isCompleted());
  // When the answer arrives its subscription is gone. The update ends false, and the servers it
  // downloaded are not stored.
  EXPECT_FALSE(update.get());
  EXPECT_EQ(remarks(provider->configs()), (std::vector<std::string>{"Gamma"}));
  EXPECT_EQ(store->configs.size(), 1u);
  EXPECT_EQ(store->subscriptions.size(), 1u);
}

// The application ends (the provider goes) while downloads are on the way: their answers, failed
// ones too, resume nothing of the provider that is gone and store nothing.
TEST_F(ProviderTest, DownloadsAnsweredAfterTheProviderHasGoneResumeNothing) {
  struct Case {
    const char* name;
    // Takes the provider as an argument because each case gets a new one.
    std::function<toolkit::Future<EngineOutcome>(XrayProvider&)> run;
  };
  const Case cases[] = {
      {"an added subscription", [](XrayProvider& p) { return p.addSubscription("https://new.example/sub"); }},
      {"an update", [](XrayProvider& p) { return p.updateSubscription(p.subscriptions()[0]); }},
      {"an update that fails", [](XrayProvider& p) { return p.updateSubscription(p.subscriptions()[1]); }},
      {"an import of a known address",
       [](XrayProvider& p) { return p.importSubscriptionFromLink("https://a.example/sub"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same store, as the former one has used it.
    seedTwoSubscriptions();
    fetcher->answers.clear();
    fetcher->answers["https://new.example/sub"] = {vlessLink("s1.example.net", "One"), std::nullopt, std::nullopt};
    fetcher->answers["https://a.example/sub"] = {vlessLink("s2.example.net", "Two"), std::nullopt, std::nullopt};
    // The third address has a delay but no answer, so its download fails late, after the provider
    // has gone.
    for (const char* url : {"https://new.example/sub", "https://a.example/sub", "https://b.example/sub"}) {
      fetcher->delays[url] = 5s;
    }
    start();
    // Copied after the start and before the operation, so the comparison shows only what the
    // operation did.
    const std::vector<Subscription> stored = store->subscriptions;
    const size_t storedConfigs = store->configs.size();
    toolkit::Future<EngineOutcome> running = c.run(*provider);
    loop.advance(1s);
    ASSERT_FALSE(running.isCompleted());
    provider->dispose();
    provider.reset();
    // Lines written until the provider ended do not count; from here on nothing may be logged.
    log.lines.clear();
    loop.advance(10s);
    ASSERT_TRUE(running.isCompleted());
    EXPECT_THROW(running.get(), toolkit::CancelledException);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(store->subscriptions, stored);
    EXPECT_EQ(store->configs.size(), storedConfigs);
  }
}

TEST_F(ProviderTest, RemovingTheActiveSubscriptionLeavesNoneActiveAndNoSelection) {
  seedTwoSubscriptions();
  start();
  provider->setSelectedConfig(config("a1"));
  await(provider->toggleFavoriteServer("sub-a", "Alpha"));
  await(provider->removeSubscription(provider->subscriptions()[0]));
  // Removing the active subscription leaves none active, though another exists. The fallback to
  // the first is for an id that names no subscription, and here the id is cleared.
  EXPECT_FALSE(provider->activeSubscriptionId());
  EXPECT_FALSE(provider->selectedConfig());
  EXPECT_EQ(provider->subscriptions().size(), 1u);
  EXPECT_EQ(remarks(provider->configs()), (std::vector<std::string>{"Gamma"}));
  // The favourites of a removed subscription go with it, not just its servers.
  EXPECT_EQ(provider->favorites().count("sub-a"), 0u);
  EXPECT_FALSE(store->activeId);
  EXPECT_TRUE(log.contains("Subscription removed: A"));
}

// However the active id comes to name no subscription, at the start or later, the first
// subscription is active in its place (and stored) as soon as the operation that made it stale
// has ended; with no subscription at all there is nothing to fall back to.
TEST_F(ProviderTest, AnActiveIdThatNamesNoSubscriptionFallsBackToTheFirst) {
  struct Case {
    const char* name;
    std::optional<std::string> storedAtStart;
    // Left empty where the stored id alone is what the case tests.
    std::function<void()> after;  // what makes it stale once started
    std::optional<std::string> active;
  };
  const Case cases[] = {
      {"stored at the start", "removed", {}, "sub-a"},
      {"made active later", "sub-b", [this] { await(provider->setActiveSubscription(std::string("removed"))); },
       "sub-a"},
      {"left out of the subscriptions read again",
       "sub-a",
       [this] {
         // Takes sub-a out of the store behind the provider's back. The first subscription left is
         // sub-b, and reading again must fall back to it.
         store->subscriptions.erase(store->subscriptions.begin());
         await(provider->loadSubscriptions());
       },
       "sub-b"},
      {"a stored none", std::nullopt, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seedTwoSubscriptions();
    store->activeId = c.storedAtStart;
    start();
    // Calling an empty std::function throws, so the cases without a later step are skipped here.
    if (c.after) c.after();
    EXPECT_EQ(provider->activeSubscriptionId(), c.active);
    // The fallback must be stored as well, or the next start would find the stale id again.
    EXPECT_EQ(store->activeId, c.active);
    provider->dispose();
    loop.runUntilIdle();
    provider.reset();
  }

  // The loop has left the provider empty and the subscriptions seeded, so these are cleared before
  // the last start.
  store->subscriptions.clear();
  store->activeId = "removed";
  start();
  EXPECT_EQ(provider->activeSubscriptionId(), std::optional<std::string>("removed")) << "none to fall back to";
}

TEST_F(ProviderTest, ImportingAKnownAddressUpdatesThatSubscription) {
  seedTwoSubscriptions();
  start();
  fetcher->answers["https://b.example/sub"] = {vlessLink("s9.example.net", "Nine"), std::nullopt, std::nullopt};
  // The address is trimmed before it is compared with the known ones; otherwise this import would
  // add a second subscription for it.
  await(provider->importSubscriptionFromLink("  https://b.example/sub \n"));
  EXPECT_EQ(provider->subscriptions().size(), 2u);
  EXPECT_EQ(provider->activeSubscriptionId(), "sub-b");
  EXPECT_TRUE(log.contains("Deep link points to existing subscription: B"));
  EXPECT_EQ(remarks(provider->configs()), (std::vector<std::string>{"Alpha", "Beta", "Nine"}));
}

TEST_F(ProviderTest, ImportingANewLinkAddsItWithoutLoadingState) {
  start();
  std::string link = "vmess://" + base64Encode(kVmessJson);
  fetcher->answers[link] = {link, std::nullopt, std::nullopt};
  await(provider->importSubscriptionFromLink(link));
  ASSERT_EQ(provider->subscriptions().size(), 1u);
  EXPECT_EQ(provider->subscriptions()[0].name, "Imported Tokyo 1");
  EXPECT_TRUE(log.contains("Subscription imported from deep link: Imported Tokyo 1"));
  // The encoded link contains the user's id. Looking for its first 24 characters also finds a log
  // line that holds a shortened copy.
  for (const auto& line : log.lines) EXPECT_EQ(line.find(base64Encode(kVmessJson).substr(0, 24)), std::string::npos) << line;
}

TEST_F(ProviderTest, HwidComesFromTheDownloadSide) {
  start();
  EXPECT_EQ(await(provider->getDeviceHwid()), "HWID-TEST");
}

}  // namespace
}  // namespace app::testing

namespace app::testing {
namespace {

TEST(ProxyClientNames, WireNamesBothWays) {
  EXPECT_EQ(proxyClientId(ProxyClient::hevSocksTunnel), "hev-socks5-tunnel");
  EXPECT_EQ(proxyClientId(ProxyClient::singBox), "sing-box");
  EXPECT_EQ(proxyClientFromId(std::string("hev-socks5-tunnel")), ProxyClient::hevSocksTunnel);
  EXPECT_EQ(proxyClientFromId(std::string("sing-box")), ProxyClient::singBox);
  // A name in another case, like a missing one below, ends at singBox, so reading a stored id
  // always gives a client.
  EXPECT_EQ(proxyClientFromId(std::string("Sing-Box")), ProxyClient::singBox);
  EXPECT_EQ(proxyClientFromId(std::nullopt), ProxyClient::singBox);
}

TEST_F(ProviderTest, ApplySettingsWaitsForARunningConnectThenRestartsIt) {
  seedTwoSubscriptions();
  start();
  plugin.hold("startXray");
  auto connecting = provider->connectToServer(config("a1"), "Connecting to Alpha", "Stop", "Alpha");
  loop.runUntilIdle();
  auto applied = provider->applySettings();
  // Well inside the 30 s that applySettings waits for a running connect, as the test of its wait
  // running out shows.
  loop.advance(10s);
  EXPECT_FALSE(applied.isCompleted());
  // Set before the held call is released, so the restart that follows the connect is answered at
  // once and does not hang in turn.
  plugin.answer("startXray", EncodableValue(true));
  plugin.held("startXray").front()->Success(EncodableValue(true));
  loop.advance(1s);
  ASSERT_TRUE(applied.isCompleted());
  EXPECT_TRUE(applied.get());
  // The connect that was waited for and the restart after it. The restart is needed since the
  // first start was made before the settings were applied.
  EXPECT_EQ(plugin.count("startXray"), 2);
  const auto args = std::get<EncodableMap>(plugin.lastArguments("startXray"));
  EXPECT_EQ(std::get<std::string>(args.at(EncodableValue("remark"))), "Alpha");
}

}  // namespace
}  // namespace app::testing
