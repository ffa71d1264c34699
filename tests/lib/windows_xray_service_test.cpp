/*
 * Tests the Windows connection service against a scripted plugin, a fake TCP dialer, fake HTTP and
 * stored preferences, all on a virtual clock, so waits of a minute take no real time. A connect
 * sends startXray, saves the server, asks for the bypass API and starts the watchdog; a disconnect
 * queues stopXray behind a start in flight. The watchdog checks status, network and tunnel, and
 * hands a lost connection to a recovery that probes and restarts. Tests script the plugin's
 * answers, advance the loop, and compare the published states, call counts and log lines.
 */
#include "lib/engine/windows_xray_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "lib/engine/xray_service_factory.h"
#include "lib/subscriptions/protocols/shadowsocks_config.h"
#include "tests/lib/engine_test_bed.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

// A copy of one connection event, with the virtual time at which it arrived. The configuration is
// reduced to whether there was one.
struct Published {
  ConnectionStatus status;
  std::optional<std::string> error;
  bool hasConfig;
  int64_t atMs;
};

class ServiceTest : public EngineTestBed {
 protected:
  void SetUp() override {
    service = XrayServiceFactory::create(plugin.channel(), ports);
    // Listens before initialize is called, so nothing the service publishes from then on is
    // missed.
    service->connectionStream().listen([this](const ConnectionInfo& info) {
      published.push_back({info.status, info.error, info.config != nullptr, loop.elapsed().count()});
    });
    auto init = service->initialize();
    loop.runUntilIdle();
    ASSERT_TRUE(init.isCompleted());
  }
  void TearDown() override {
    // Work still waiting ends before the loop goes, so no coroutine is left suspended.
    plugin.answerHeld();
    loop.runUntilIdle();
    // Destroying the service can cancel work that is still waiting; the second run of the loop
    // lets those coroutines finish.
    service.reset();
    loop.runUntilIdle();
  }

  std::vector<ConnectionStatus> statuses() const {
    std::vector<ConnectionStatus> out;
    for (const auto& p : published) out.push_back(p.status);
    return out;
  }

  std::vector<int64_t> startTimes() const { return startCallsAt; }

  // Replaces the plugin's handler from this point on. Tests call it after their first connect, so
  // the recorded times belong to restarts alone; with false, each of these restarts is refused.
  void recordStartTimes(bool answer = true) {
    plugin.on("startXray", [this, answer](const EncodableValue&, ScriptedPlugin::Reply reply) {
      startCallsAt.push_back(loop.elapsed().count());
      reply->Success(EncodableValue(answer));
    });
  }

  std::shared_ptr<WindowsXrayService> service;
  std::vector<Published> published;
  std::vector<int64_t> startCallsAt;
  ProtocolConfigPtr server = makeServer("cfg-1", "Frankfurt");
};

using S = ConnectionStatus;

TEST_F(ServiceTest, StartSendsTheDocumentRemarkAndClientAndRemembersTheServer) {
  EXPECT_TRUE(await(service->connect(server, ProxyClient::hevSocksTunnel)));
  ASSERT_EQ(plugin.count("startXray"), 1);
  const auto& args = std::get<EncodableMap>(plugin.calls()[0].arguments);
  EXPECT_EQ(std::get<std::string>(args.at(EncodableValue("remark"))), "Frankfurt");
  // The enum value is sent as the client's own name, not as the enumerator's spelling.
  EXPECT_EQ(std::get<std::string>(args.at(EncodableValue("client"))), "hev-socks5-tunnel");
  auto document = Json::parse(std::get<std::string>(args.at(EncodableValue("config"))));
  EXPECT_EQ(document["inbounds"][0]["port"], 10808);
  EXPECT_EQ(statuses(), (std::vector<S>{S::connecting, S::connected}));
  EXPECT_EQ(prefs->strings[kLastActiveConfigIdKey], "cfg-1");
  EXPECT_EQ(service->currentConfig(), server);
  EXPECT_TRUE(service->watchdogRunning());
  EXPECT_TRUE(log.contains("Xray started successfully on Windows"));
}

TEST_F(ServiceTest, RefusedStartReportsTheFixedErrorAndRunsNoWatchdog) {
  // A refused start is an ordinary answer of false, unlike the channel error in the next test, and
  // so gets a fixed message.
  plugin.answer("startXray", EncodableValue(false));
  EXPECT_FALSE(await(service->connect(server, ProxyClient::singBox)));
  EXPECT_EQ(statuses(), (std::vector<S>{S::connecting, S::error}));
  EXPECT_EQ(published.back().error, "Exception: Failed to start Xray");
  EXPECT_TRUE(log.contains("Failed to start Xray on Windows"));
  EXPECT_TRUE(log.contains("Windows connect error: Exception: Failed to start Xray"));
  EXPECT_FALSE(service->watchdogRunning());
  // The server is remembered after a successful start, so a refused one leaves no entry behind.
  EXPECT_EQ(prefs->strings.count(kLastActiveConfigIdKey), 0u);
}

TEST_F(ServiceTest, FailedStartCarriesTheChannelErrorText) {
  plugin.fail("startXray", "START_FAILED", "Xray core exited");
  EXPECT_FALSE(await(service->connect(server, ProxyClient::singBox)));
  EXPECT_EQ(statuses(), (std::vector<S>{S::connecting, S::error}));
  ASSERT_TRUE(published.back().error);
  // Both the code and the message of the channel error must survive in the published text; the
  // wording around them is left open.
  EXPECT_NE(published.back().error->find("START_FAILED"), std::string::npos);
  EXPECT_NE(published.back().error->find("Xray core exited"), std::string::npos);
}

TEST_F(ServiceTest, DisconnectDuringASlowStartWinsAndTheLateAnswerPublishesNothing) {
  plugin.hold("startXray");
  auto connecting = service->connect(server, ProxyClient::singBox);
  loop.runUntilIdle();
  auto disconnecting = service->disconnect();
  // Five seconds without an answer change nothing: plugin calls run one after another, and a stop
  // sent now could overtake the start.
  loop.advance(5s);
  EXPECT_EQ(plugin.count("stopXray"), 0) << "the stop waits for the start in the queue";
  plugin.held("startXray").front()->Success(EncodableValue(true));
  loop.runUntilIdle();
  // The plugin answered true, but the disconnect came first, so the connect reports false and no
  // connected state is published. The two disconnected entries are what a disconnect publishes
  // anyway.
  EXPECT_FALSE(connecting.get());
  EXPECT_TRUE(disconnecting.isCompleted());
  EXPECT_EQ(plugin.methods(), (std::vector<std::string>{"startXray", "stopXray"}));
  EXPECT_EQ(statuses(), (std::vector<S>{S::connecting, S::disconnected, S::disconnected}));
  EXPECT_FALSE(service->watchdogRunning());
}

// A disconnect while the start still waits (saving the server, asking for the bypass API) owns
// the connection: no watchdog starts that would bring the VPN back.
class DisconnectDuringStartTest : public ServiceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DisconnectDuringStartTest, IsNotUndone) {
  const std::string wait = GetParam();
  // The parameter picks the step that hangs. Both steps come after startXray has been answered,
  // which is why the count is already 1 while the connect is still incomplete.
  if (wait == "saving the server") prefs->holdWrites = true;
  if (wait == "asking for the bypass") plugin.hold("getBypassApi");
  auto connecting = service->connect(server, ProxyClient::singBox);
  loop.runUntilIdle();
  ASSERT_EQ(plugin.count("startXray"), 1);
  ASSERT_FALSE(connecting.isCompleted());
  auto disconnecting = service->disconnect();
  loop.runUntilIdle();
  if (wait == "saving the server") prefs->releaseWrites();
  if (wait == "asking for the bypass") plugin.held("getBypassApi").front()->Success(EncodableValue());
  // Ten seconds would hold three watchdog checks, at 3, 6 and 9 seconds, had a watchdog been
  // started.
  loop.advance(10s);
  ASSERT_TRUE(connecting.isCompleted() && disconnecting.isCompleted());
  EXPECT_FALSE(connecting.get());
  EXPECT_EQ(plugin.count("startXray"), 1);
  EXPECT_EQ(plugin.count("getXrayStatus"), 0) << "no watchdog ran";
  EXPECT_FALSE(service->watchdogRunning());
  EXPECT_EQ(published.back().status, S::disconnected);
  // In the first case the write had already been under way when the disconnect came, yet the id
  // must not remain stored.
  EXPECT_EQ(prefs->strings.count(kLastActiveConfigIdKey), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, DisconnectDuringStartTest, ::testing::Values("saving the server", "asking for the bypass"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest allows letters, digits and underscores in parameter names,
                           // so "saving the server" becomes "saving_the_server".
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

// Work in flight when the service is destroyed ends without touching it.
TEST_F(ServiceTest, CheckInFlightEndsWithTheDestroyedService) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  plugin.hold("getXrayStatus");
  // The first check falls due after three seconds and then hangs on the held status call.
  loop.advance(3s);
  ASSERT_EQ(plugin.held("getXrayStatus").size(), 1u);
  std::weak_ptr<WindowsXrayService> weak = service;
  service.reset();
  // Shows that the suspended check owns no reference to the service; if it did, the reset would
  // not destroy it.
  ASSERT_TRUE(weak.expired());
  // In a living service this answer would begin a recovery and a restart. The network is asked for
  // after the status, so its count of 0 shows that the check went no further.
  plugin.held("getXrayStatus").front()->Success(EncodableValue("stopped"));
  loop.advance(30s);
  EXPECT_EQ(plugin.count("startXray"), 1);
  EXPECT_EQ(plugin.count("getActiveNetwork"), 0);
  EXPECT_FALSE(log.contains("Windows connection lost"));
}

// A start whose answer never comes is freed with the service, not left waiting for ever.
TEST_F(ServiceTest, StartWaitingForAnAnswerIsFreedWithTheService) {
  plugin.hold("startXray");
  auto connecting = service->connect(server, ProxyClient::singBox);
  loop.runUntilIdle();
  ASSERT_EQ(plugin.held("startXray").size(), 1u);
  service.reset();
  loop.runUntilIdle();
  ASSERT_TRUE(connecting.isCompleted());
  // The caller's future ends with a cancellation, so it can tell this from a failed start and does
  // not wait on an answer that will not come.
  EXPECT_TRUE(toolkit::isCancellation(connecting.errorPtr()));
}

TEST_F(ServiceTest, RecoveryInFlightEndsWithTheDestroyedService) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  tcp->tunnelUp = false;
  // The check at 3 seconds finds the tunnel silent, so at 4.5 seconds the recovery has been
  // running for 1.5 seconds and is between its steps.
  loop.advance(4500ms);
  ASSERT_TRUE(log.contains("Windows connection lost (no answer through the VPN)"));
  const int probes = tcp->probes;
  service.reset();
  loop.advance(60s);
  // An unchanged probe count shows that the recovery loop itself ended, not merely that its
  // restarts stayed away.
  EXPECT_EQ(tcp->probes, probes);
  EXPECT_EQ(plugin.count("startXray"), 1);
  EXPECT_EQ(plugin.count("stopXray"), 0);
}

TEST_F(ServiceTest, FoundRunningConnectionIsWatchedAndGivenUpWhenItDies) {
  // Without a server the watchdog can observe but has nothing to restart, so the first bad check
  // publishes the error directly instead of starting a recovery.
  service->watchRunningConnection(nullptr, ProxyClient::singBox);
  EXPECT_TRUE(service->watchdogRunning());
  loop.advance(3s);
  EXPECT_EQ(plugin.count("getXrayStatus"), 1);
  EXPECT_TRUE(published.empty()) << "a connection that answers stays as it is";
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  loop.advance(3s);
  EXPECT_TRUE(log.contains("Windows connection lost (status: stopped)"));
  EXPECT_EQ(plugin.count("startXray"), 0) << "no known server to restart";
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().status, S::error);
  EXPECT_EQ(published.back().error, "VPN connection lost");
  EXPECT_FALSE(service->watchdogRunning());
}

TEST_F(ServiceTest, QueueGoesOnAfterAFailedCall) {
  plugin.hold("startXray");
  auto first = service->connect(server, ProxyClient::singBox);
  loop.runUntilIdle();
  auto stop = service->disconnect();
  loop.runUntilIdle();
  // The failed start must still release the queue, or the stop behind it and later connects would
  // wait without end.
  plugin.held("startXray").front()->Error("START_FAILED", "boom");
  loop.runUntilIdle();
  EXPECT_FALSE(first.get());
  EXPECT_TRUE(stop.isCompleted());
  EXPECT_EQ(plugin.count("stopXray"), 1);
  plugin.answer("startXray", EncodableValue(true));
  EXPECT_TRUE(await(service->connect(server, ProxyClient::singBox)));
}

TEST_F(ServiceTest, FailedStopIsLoggedPublishesDisconnectedAndKeepsTheLastServer) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  plugin.fail("stopXray", "STOP_FAILED", "stuck");
  published.clear();
  await(service->disconnect());
  EXPECT_TRUE(log.contains("Windows disconnect failed: "));
  // A disconnect publishes the same two states whether or not stopXray succeeds.
  EXPECT_EQ(statuses(), (std::vector<S>{S::disconnected, S::disconnected}));
  // The remembered server is dropped after a successful stop, as the second disconnect shows.
  // After a failed one the core may still be running, so the id stays.
  EXPECT_EQ(prefs->strings[kLastActiveConfigIdKey], "cfg-1");
  plugin.answer("stopXray", EncodableValue(true));
  await(service->disconnect());
  EXPECT_EQ(prefs->strings.count(kLastActiveConfigIdKey), 0u);
}

TEST_F(ServiceTest, DocumentInTheLogCarriesNoUserIdOrPassword) {
  ShadowsocksFields fields;
  fields.id = "ss-1";
  fields.remark = "SS";
  fields.address = "10.0.0.2";
  fields.port = 8388;
  fields.method = "chacha20-ietf-poly1305";
  fields.password = "hunter2-secret";
  auto ss = std::make_shared<ShadowsocksConfig>(fields);
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  ASSERT_TRUE(await(service->connect(ss, ProxyClient::singBox)));
  int documents = 0;
  for (const auto& line : log.lines) {
    if (line.rfind("Xray config: ", 0) != 0) continue;
    ++documents;
    EXPECT_EQ(line.find("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), std::string::npos) << line;
    EXPECT_EQ(line.find("hunter2-secret"), std::string::npos) << line;
  }
  // Without this count the loop would pass even if no document had been logged.
  EXPECT_EQ(documents, 2);
  const auto sent = std::get<EncodableMap>(plugin.lastArguments("startXray"));
  // The plugin still gets the real password: hiding applies to the logged copy, not to the
  // document that is sent.
  EXPECT_NE(std::get<std::string>(sent.at(EncodableValue("config"))).find("hunter2-secret"), std::string::npos);
}

TEST_F(ServiceTest, NativeEventsPublishStatusAndTextErrorsOnly) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  ASSERT_TRUE(plugin.listening());
  published.clear();
  // An error event whose data is not text, like an event that is not a map, is dropped without
  // publishing anything.
  plugin.sendEvent(EncodableMap{{EncodableValue("type"), EncodableValue("error")}, {EncodableValue("data"), EncodableValue(7)}});
  plugin.sendEvent(EncodableValue("not a map"));
  loop.runUntilIdle();
  EXPECT_TRUE(published.empty());
  plugin.sendEvent(EncodableMap{{EncodableValue("type"), EncodableValue("error")},
                                {EncodableValue("data"), EncodableValue("core crashed")}});
  loop.runUntilIdle();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].status, S::error);
  EXPECT_EQ(published[0].error, "core crashed");
  // The event reports an error but does not end the connection's hold on its server.
  EXPECT_TRUE(published[0].hasConfig);
  EXPECT_TRUE(log.contains("Xray error: core crashed"));
}

TEST_F(ServiceTest, StatusQueryCountsOnlyRunningAsConnected) {
  // The scripted plugin answers "running" unless a test sets something else. A failing query
  // counts as disconnected and does not throw.
  EXPECT_EQ(await(service->getConnectionStatus()), S::connected);
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  EXPECT_EQ(await(service->getConnectionStatus()), S::disconnected);
  plugin.fail("getXrayStatus", "ERR", "x");
  EXPECT_EQ(await(service->getConnectionStatus()), S::disconnected);
}

// One row for the latency test: how long the dial takes, whether it is refused, and the result,
// where nullopt means no latency.
struct LatencyCase {
  const char* name;
  std::chrono::milliseconds connectTime;
  bool refuse;
  std::optional<int> expected;
};

class LatencyTest : public ServiceTest, public ::testing::WithParamInterface<LatencyCase> {};

TEST_P(LatencyTest, MeasuresTheTcpConnect) {
  const auto& c = GetParam();
  tcp->connectDelay = c.connectTime;
  if (c.refuse) tcp->refusing.insert(server->address());
  auto latency = service->getLatency(server);
  // One millisecond more than the dial needs, so the row at 60000 ms completes as a measurement.
  // In the row at 60001 ms the limit is reached before the connect.
  loop.advance(c.connectTime + 1ms);
  ASSERT_TRUE(latency.isCompleted());
  EXPECT_EQ(latency.get(), c.expected);
  // A refused dial is logged, while the row beyond the limit gives nullopt without this log line.
  EXPECT_EQ(log.contains("TCP ping failed for Frankfurt: "), c.refuse);
}

INSTANTIATE_TEST_SUITE_P(Table, LatencyTest,
                         ::testing::Values(LatencyCase{"within_first_ms_counts_as_1", 0ms, false, 1},
                                           LatencyCase{"measured", 35ms, false, 35},
                                           LatencyCase{"at_limit", 60000ms, false, 60000},
                                           LatencyCase{"beyond_limit", 60001ms, false, std::nullopt},
                                           LatencyCase{"refused", 5ms, true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, PortsOutsideTheRangeGiveNoLatency) {
  // The last value is 135536, which would wrap to the valid-looking port 4464 if it were cut to 16
  // bits before the range check.
  for (int port : {0, -1, 65536, 70000 + 65536}) {
    auto latency = service->getLatency(makeServer("p", "Odd", "10.0.0.9", port));
    loop.runUntilIdle();
    ASSERT_TRUE(latency.isCompleted()) << port;
    EXPECT_EQ(latency.get(), std::nullopt) << port;
  }
  // The range is checked before dialing, so a bad port causes no network traffic.
  EXPECT_TRUE(tcp->dialed.empty());
  auto latency = service->getLatency(makeServer("p", "Edge", "10.0.0.9", 65535));
  loop.runUntilIdle();
  EXPECT_EQ(latency.get(), 1);
  EXPECT_EQ(tcp->dialed, std::vector<std::string>{"10.0.0.9:65535"});
}

// The watchdog's check after a start, by what the plugin and the tunnel answer.
struct WatchdogCase {
  const char* name;
  const char* status;
  std::vector<const char*> networks;  // answers of "getActiveNetwork", one per check
  bool tunnelUp;
  // Also the text expected in parentheses in the log.
  const char* lostReason;  // nullptr: nothing is wrong
  // False where nothing is wrong, and also for a failed probe, where the recovery keeps probing
  // for a while before its first restart.
  bool restartsAtOnce;
};

class WatchdogTest : public ServiceTest, public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(WatchdogTest, ChecksEveryThreeSeconds) {
  const auto& c = GetParam();
  // List and position are shared with the handler, which stays in the plugin after this test body
  // has returned and may still be called during TearDown.
  auto networks = std::make_shared<std::vector<const char*>>(c.networks);
  auto next = std::make_shared<size_t>(0);
  plugin.on("getActiveNetwork", [networks, next](const EncodableValue&, ScriptedPlugin::Reply reply) {
    // Stays on the last answer once the list is used up, so further checks see no new change.
    const char* answer = (*networks)[std::min(*next, networks->size() - 1)];
    ++*next;
    reply->Success(EncodableValue(answer));
  });
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  recordStartTimes();
  plugin.answer("getXrayStatus", EncodableValue(c.status));
  tcp->tunnelUp = c.tunnelUp;
  // Just enough time for one check per listed answer: two networks take 6 seconds.
  loop.advance(3s * static_cast<int>(c.networks.size()));
  loop.runUntilIdle();
  if (c.lostReason == nullptr) {
    EXPECT_FALSE(log.contains("Windows connection lost"));
    EXPECT_TRUE(startTimes().empty());
    EXPECT_TRUE(service->watchdogRunning());
  } else {
    EXPECT_TRUE(log.contains(std::string("Windows connection lost (") + c.lostReason + ")"));
    EXPECT_EQ(!startTimes().empty(), c.restartsAtOnce);
    // The restart carries the time of the check that found the loss, so no waiting lies between
    // them.
    if (c.restartsAtOnce) EXPECT_EQ(startTimes().front(), loop.elapsed().count());
  }
}

// The first check has no earlier network to compare with, so a change needs two answers, as in
// "net-1", "net-2". An empty answer is no change, and neither is the "net-1" that follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchdogTest,
    ::testing::Values(WatchdogCase{"all_well", "running", {"net-1", "net-1"}, true, nullptr, false},
                      WatchdogCase{"partial_status", "partial", {"net-1"}, true, "status: partial", true},
                      WatchdogCase{"network_changed", "running", {"net-1", "net-2"}, true, "network changed", true},
                      WatchdogCase{"empty_network_is_no_change", "running", {"net-1", "", "net-1"}, true, nullptr, false},
                      WatchdogCase{"failed_probe", "running", {"net-1"}, false, "no answer through the VPN", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, RecoveryTimelineWhenTheTunnelStaysSilent) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  recordStartTimes();
  published.clear();
  tcp->tunnelUp = false;
  loop.advance(60s);
  // The check at 3 s starts the recovery: shown as connecting 6 s in, restarted 8 s in and 8 s
  // after each restart, given up 40 s in.
  EXPECT_EQ(startTimes(), (std::vector<int64_t>{11000, 19000, 27000, 35000}));
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.front().status, S::connecting);
  EXPECT_EQ(published.front().atMs, 9000);
  // Makes the two indexes below valid and requires something before the closing pair.
  ASSERT_GE(published.size(), 3u);
  const auto& last = published[published.size() - 1];
  const auto& beforeLast = published[published.size() - 2];
  EXPECT_EQ(beforeLast.status, S::disconnected);
  EXPECT_EQ(last.status, S::error);
  EXPECT_EQ(last.error, "VPN connection lost");
  // The closing error names no server, because the connection has been given up.
  EXPECT_FALSE(last.hasConfig);
  EXPECT_EQ(last.atMs, 43000);
  EXPECT_EQ(plugin.count("stopXray"), 1);
  EXPECT_FALSE(service->watchdogRunning());
}

TEST_F(ServiceTest, RecoveryRestoresTheConnectionOnceTheProbePasses) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  tcp->tunnelUp = false;
  loop.advance(3s);
  EXPECT_TRUE(log.contains("Windows connection lost (no answer through the VPN)"));
  // The watchdog rests while the recovery runs, so the same loss is not handled twice; it starts
  // again with the restored connection.
  EXPECT_FALSE(service->watchdogRunning());
  tcp->tunnelUp = true;
  loop.advance(1s);
  EXPECT_TRUE(log.contains("Windows connection restored"));
  EXPECT_TRUE(service->watchdogRunning());
  EXPECT_EQ(published.back().status, S::connected);
}

TEST_F(ServiceTest, RestartsEverySecondWhileTheyFail) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  // Refused restarts are retried a second apart, unlike accepted ones, which get 8 seconds to
  // bring the tunnel back.
  recordStartTimes(false);
  loop.advance(6500ms);
  EXPECT_EQ(startTimes(), (std::vector<int64_t>{3000, 4000, 5000, 6000}));
}

TEST_F(ServiceTest, DisconnectEndsARunningRecovery) {
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  tcp->tunnelUp = false;
  loop.advance(5s);
  await(service->disconnect());
  published.clear();
  // Longer than the 40 seconds after which a recovery gives up, so even its closing error would
  // have shown up here.
  loop.advance(60s);
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(plugin.count("startXray"), 1);
}

TEST_F(ServiceTest, BypassSendsEachDirectFlowOnceWithTheBearerSecret) {
  plugin.answer("getBypassApi", EncodableMap{{EncodableValue("port"), EncodableValue(9090)},
                                             {EncodableValue("secret"), EncodableValue("s3cret")}});
  // The chain "direct" marks a flow that goes round the proxy; its destination address is the one
  // expected in the route request below.
  http->body = R"({"connections":[{"chains":["direct"],"metadata":{"network":"udp","destinationIP":"8.8.8.8","destinationPort":3478}}]})";
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  loop.advance(1s);
  ASSERT_FALSE(http->requests.empty());
  EXPECT_EQ(http->requests[0].url, "http://127.0.0.1:9090/connections");
  EXPECT_EQ(http->requests[0].headers.at(0), (std::pair<std::string, std::string>{"Authorization", "Bearer s3cret"}));
  // Several polls fall within the second and all return this same flow, but its address is sent
  // once.
  ASSERT_EQ(plugin.count("addBypassRoutes"), 1);
  const auto args = std::get<EncodableMap>(plugin.lastArguments("addBypassRoutes"));
  EXPECT_EQ(std::get<EncodableList>(args.at(EncodableValue("ips"))), (EncodableList{EncodableValue("8.8.8.8")}));
  EXPECT_TRUE(log.contains("Bypass routes added: 1"));
  await(service->disconnect());
  auto polls = http->requests.size();
  loop.advance(1s);
  // No further request after the disconnect, so the polling ended with the connection.
  EXPECT_EQ(http->requests.size(), polls);
  EXPECT_FALSE(service->bypass().isRunning());
}

TEST_F(ServiceTest, WithoutABypassApiNoPollRuns) {
  // The plugin's preset answer offers no bypass API, so the connection runs without polling.
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  loop.advance(1s);
  EXPECT_TRUE(http->requests.empty());
  EXPECT_FALSE(service->bypass().isRunning());
}

TEST_F(ServiceTest, BypassFailureAfterTheStartKeepsTheConnection) {
  plugin.fail("getBypassApi", "ERR", "no api");
  EXPECT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  EXPECT_EQ(statuses(), (std::vector<S>{S::connecting, S::connected}));
  EXPECT_TRUE(service->watchdogRunning());
  EXPECT_TRUE(log.contains("Direct-flow bypass not started"));
  // A secret that is not text is the second way for the bypass to fail. It too must leave the
  // connect successful.
  plugin.answer("getBypassApi", EncodableMap{{EncodableValue("port"), EncodableValue(9090)},
                                             {EncodableValue("secret"), EncodableValue(42)}});
  EXPECT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  EXPECT_EQ(published.back().status, S::connected);
}

// A poll that fails goes on polling; its reason is logged once, not at every poll, and again only
// after a poll went through.
TEST_F(ServiceTest, AFailingBypassPollIsLoggedOncePerSpell) {
  plugin.answer("getBypassApi", EncodableMap{{EncodableValue("port"), EncodableValue(9090)},
                                             {EncodableValue("secret"), EncodableValue("s3cret")}});
  http->body = "not json";
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  const auto failuresLogged = [this] {
    return std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
      return line.find("Reading the core's connections for bypass routes failed: ") != std::string::npos;
    });
  };
  loop.advance(1s);
  // At least three polls failed in this second, which gives the single log line below its meaning.
  EXPECT_GE(http->requests.size(), 3u);
  EXPECT_EQ(failuresLogged(), 1);
  http->body = R"({"connections":[]})";
  // A poll that succeeds ends the spell without logging a failure, so the next bad body counts as
  // new and brings the total to 2.
  loop.advance(1s);
  EXPECT_EQ(failuresLogged(), 1);
  http->body = "not json";
  loop.advance(1s);
  EXPECT_EQ(failuresLogged(), 2);
  EXPECT_FALSE(log.contains("s3cret"));
}

TEST_F(ServiceTest, HungPollIsGivenUpSoBypassingGoesOn) {
  plugin.answer("getBypassApi", EncodableMap{{EncodableValue("port"), EncodableValue(9090)},
                                             {EncodableValue("secret"), EncodableValue("s")}});
  // Without a body the fake client leaves the request unanswered.
  http->body.reset();
  ASSERT_TRUE(await(service->connect(server, ProxyClient::singBox)));
  loop.advance(2s);
  EXPECT_EQ(http->requests.size(), 1u) << "one poll at a time";
  // Four seconds have passed by then, beyond the 3-second time-out of the first request, so a
  // second poll must have gone out.
  loop.advance(2s);
  EXPECT_GE(http->requests.size(), 2u) << "the hung poll was given up after its time-out";
  EXPECT_EQ(http->requests[0].timeout, std::chrono::milliseconds(3000));
  EXPECT_EQ(http->requests[0].connectTimeout, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace app::testing
