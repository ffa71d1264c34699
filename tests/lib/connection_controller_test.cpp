/*
 * Drives ConnectionController over a real WindowsXrayService whose plugin, preferences and network
 * are scripted, so outcomes follow from the answers a test sets up. A test seeds the catalogue and
 * scripts the plugin, calls start(), then connects, disconnects or pushes a status and checks what
 * the owner was told, what was stored and how often the core was started. Time is simulated:
 * loop.advance() moves retries and polls forward, and await() runs one operation to its end. A
 * failure reaches the screens as a kind with a serial, and much of the checking is about when that
 * serial may grow.
 */
#include "lib/engine/connection_controller.h"

#include <gtest/gtest.h>

#include <chrono>

#include "lib/engine/xray_service_factory.h"
#include "toolkit/async/clock.h"
#include "tests/lib/engine_test_bed.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

// Fixture holding the controller, its service and what the controller reported to its owner.
// Preferences and plugin answers that the start reads have to be set before start() is called.
class ConnectionControllerTest : public EngineTestBed {
 protected:
  void TearDown() override {
    // Held calls are answered first so that operations waiting on them can finish. The controller
    // is then disposed before the service it uses, and the last run of the loop drains what the
    // disposals queued.
    plugin.answerHeld();
    loop.runUntilIdle();
    if (controller) controller->dispose();
    if (service) service->dispose();
    loop.runUntilIdle();
  }

  // The controller over the service, as the start makes it: choices read, records followed.
  void start() {
    service = XrayServiceFactory::create(plugin.channel(), ports);
    // Both callbacks write into the fixture, so a test sees each notification as a higher count
    // and the latest error text.
    ConnectionController::Owner owner{.changed = [this] { ++changes; },
                                      .showError = [this](std::string text) { shownError = std::move(text); }};
    controller = std::make_unique<ConnectionController>(service, prefs, catalogue, latencies, std::move(owner));
    // The choices are loaded before the service is initialized, and records are followed only
    // after that. A status pushed through the service is therefore expected to reach the
    // controller only once start() has returned.
    await(controller->loadChoices());
    await(service->initialize());
    controller->followConnectionRecords();
  }

  // One active subscription with two servers.
  void seedServers() {
    catalogue.setConfigs({makeServer("a1", "Alpha", "10.0.1.1"), makeServer("a2", "Beta", "10.0.1.2")});
    Subscription subscription;
    subscription.id = "sub-a";
    subscription.name = "A";
    subscription.url = "https://a.example/sub";
    subscription.configIds = {"a1", "a2"};
    catalogue.setSubscriptions({subscription});
    catalogue.setActiveSubscriptionId(std::string("sub-a"));
  }

  // Reads the remark from the latest startXray call. It needs such a call to have been made:
  // std::get and at() throw when the arguments are no map or carry no remark.
  std::string startedRemark() const {
    const auto args = std::get<EncodableMap>(plugin.lastArguments("startXray"));
    return std::get<std::string>(args.at(EncodableValue("remark")));
  }

  // The controller works on this very catalogue and cache, not on copies: latencies recorded after
  // start() change its order, and the server it picks shows up in catalogue.selected(). Both are
  // declared before the controller, so they outlive it on destruction.
  ServerCatalogue catalogue;
  LatencyCache latencies;
  std::shared_ptr<WindowsXrayService> service;
  std::unique_ptr<ConnectionController> controller;
  int changes = 0;
  // Starts as a text no code reports, so an expected "" proves that showError was called with an
  // empty text, not merely that no error came.
  std::string shownError = "(none shown)";
};

TEST_F(ConnectionControllerTest, ASuccessfulConnectIsConnectedAndRemembersTheServer) {
  seedServers();
  start();
  // Notifications raised during the start are discarded, so the later check counts only those of
  // the connect.
  changes = 0;
  await(controller->connectToServer(catalogue.findConfig("a2"), "Connecting to Beta", "Stop", "Beta"));
  EXPECT_EQ(controller->connectionInfo().status, ConnectionStatus::connected);
  EXPECT_FALSE(controller->isConnecting());
  ASSERT_TRUE(controller->activeConfig());
  EXPECT_EQ(controller->activeConfig()->id(), "a2");
  EXPECT_EQ(shownError, "");
  EXPECT_EQ(prefs->strings[kLastServerIdKey], "a2");
  EXPECT_EQ(startedRemark(), "Beta");
  EXPECT_GT(changes, 0);
}

// Whatever the service published about the failure first, the connect's own text is the one shown.
TEST_F(ConnectionControllerTest, AFailedConnectIsShownAsAFailureWithItsError) {
  // Two ways to fail: the plugin answers false, or it reports an error with a code. Both have to
  // end in the same status and text.
  const std::vector<std::pair<const char*, std::function<void(ScriptedPlugin&)>>> cases = {
      {"the core refused to start", [](ScriptedPlugin& p) { p.answer("startXray", EncodableValue(false)); }},
      {"the plugin failed the start", [](ScriptedPlugin& p) { p.fail("startXray", "START", "no core"); }},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    seedServers();
    script(plugin);
    // Each case builds a fresh controller and service; the plugin is scripted before they exist.
    start();
    await(controller->connectToServer(catalogue.findConfig("a1"), "n", "s", "Alpha"));
    EXPECT_EQ(controller->connectionInfo().status, ConnectionStatus::error);
    EXPECT_EQ(shownError, "Failed to connect to server");
    EXPECT_FALSE(controller->isConnecting());
    // The server is remembered only after a connect that worked, so a failed one must not become
    // the target of the next auto-connect.
    EXPECT_EQ(prefs->strings.count(kLastServerIdKey), 0u);
    // The pair is taken down here because the next pass replaces it. After the last case TearDown
    // disposes both again, so dispose() has to accept a second call.
    controller->dispose();
    service->dispose();
    loop.runUntilIdle();
  }
}

// The plugin's error code names why the start failed; the screens get that reason once per failed
// connect, while the error text stays the connect's own.
TEST_F(ConnectionControllerTest, AFailedConnectKeepsItsReasonForTheScreens) {
  // Maps plugin error codes to failure kinds. A code without a kind of its own, such as
  // START_FAILED, and a plain false answer both come out as unknown.
  const struct {
    const char* name;
    std::function<void(ScriptedPlugin&)> script;
    ConnectFailureKind kind;
  } cases[] = {
      {"no core", [](ScriptedPlugin& p) { p.fail("startXray", "CORE_NOT_FOUND", "Executable not found: xray.exe"); },
       ConnectFailureKind::coreMissing},
      {"the core refused its document",
       [](ScriptedPlugin& p) { p.fail("startXray", "CORE_REFUSED_CONFIG", "Xray core exited right after start"); },
       ConnectFailureKind::coreRefused},
      {"no network", [](ScriptedPlugin& p) { p.fail("startXray", "NO_NETWORK", "No network to connect through"); },
       ConnectFailureKind::noNetwork},
      {"the tunnel program", [](ScriptedPlugin& p) { p.fail("startXray", "TUNNEL_FAILED", "sing-box ended"); },
       ConnectFailureKind::tunnelFailed},
      {"another failure", [](ScriptedPlugin& p) { p.fail("startXray", "START_FAILED", "Failed to create pipe"); },
       ConnectFailureKind::unknown},
      {"a start declined", [](ScriptedPlugin& p) { p.answer("startXray", EncodableValue(false)); },
       ConnectFailureKind::unknown},
  };
  // One controller serves all the cases, so each failure has to overwrite the kind left by the one
  // before.
  seedServers();
  start();
  EXPECT_EQ(controller->connectFailure().kind, ConnectFailureKind::none);
  uint64_t serial = controller->connectFailure().serial;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(plugin);
    await(controller->connectToServer(catalogue.findConfig("a1"), "n", "s", "Alpha"));
    EXPECT_EQ(shownError, "Failed to connect to server");
    EXPECT_EQ(controller->connectionInfo().status, ConnectionStatus::error);
    EXPECT_EQ(controller->connectFailure().kind, c.kind);
    // The macro evaluates its arguments once, so the expected serial moves by exactly one per
    // case. Two reports of one failure, or none, would break the match at once.
    EXPECT_EQ(controller->connectFailure().serial, ++serial) << "each failure once";
  }
  // Replaces the failure scripted by the last case; a script stays in force until another is set
  // for the same method.
  plugin.answer("startXray", EncodableValue(true));
  await(controller->connectToServer(catalogue.findConfig("a1"), "n", "s", "Alpha"));
  EXPECT_EQ(controller->connectFailure().serial, serial) << "a connect that worked tells nothing";
}

// Without a core (or a network, or a tunnel program) no server can start: smart connect stops at
// the first and says why; a server whose document the core refuses is passed at once.
TEST_F(ConnectionControllerTest, SmartConnectStopsAtAFailureEveryServerWouldMeet) {
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  start();
  const std::vector<ProtocolConfigPtr> servers = {makeServer("s1", "One", "10.9.0.1"), makeServer("s2", "Two", "10.9.0.2"),
                                                  makeServer("s3", "Three", "10.9.0.3")};
  auto remark = [](const ProtocolConfigPtr& server) { return server->remark(); };
  const uint64_t serial = controller->connectFailure().serial;

  plugin.fail("startXray", "CORE_NOT_FOUND", "Executable not found: xray.exe");
  // The run is not awaited, because its retries depend on simulated time; the loop is advanced by
  // hand and completion checked afterwards.
  auto missing = controller->connectSmartly(servers, "No server works", remark, "Stop", remark);
  loop.advance(5s);
  ASSERT_TRUE(missing.isCompleted());
  EXPECT_FALSE(missing.get());
  EXPECT_EQ(plugin.count("startXray"), 1) << "no other server was tried";
  EXPECT_EQ(controller->smartConnectFailure(), ConnectFailureKind::coreMissing);
  EXPECT_EQ(shownError, "No server works");
  // A smart connect reports through smartConnectFailure() and its own text. Raising the general
  // serial as well would tell the same failure twice.
  EXPECT_EQ(controller->connectFailure().serial, serial) << "the run tells its own failure";

  plugin.fail("startXray", "CORE_REFUSED_CONFIG", "Xray core exited right after start with code 23");
  const auto before = toolkit::Clock::current().monotonic();
  auto refused = controller->connectSmartly(servers, "No server works", remark, "Stop", remark);
  // Gives up after 120 steps of 500 ms, one simulated minute, so a run that never ends fails the
  // next assertion instead of hanging.
  for (int i = 0; i < 120 && !refused.isCompleted(); ++i) loop.advance(500ms);
  ASSERT_TRUE(refused.isCompleted());
  EXPECT_FALSE(refused.get());
  // The count covers the whole test: one start from the first run and three from this one.
  EXPECT_EQ(plugin.count("startXray"), 4) << "every server was tried";
  EXPECT_LT(toolkit::Clock::current().monotonic() - before, 10s) << "no wait for a start that had failed";
  // Each server failed on its own account, so there is no shared reason; the coreMissing of the
  // first run must not linger.
  EXPECT_EQ(controller->smartConnectFailure(), ConnectFailureKind::none);
  EXPECT_EQ(controller->connectFailure().serial, serial);
}

// A restart for new settings that fails is told by the settings' screen, which asked for it:
// nothing is left for the home tab to tell; a connect of the user's afterwards is told again.
TEST_F(ConnectionControllerTest, ARestartForNewSettingsThatFailsLeavesNoFailureForTheHomeTab) {
  seedServers();
  start();
  plugin.answer("startXray", EncodableValue(true));
  await(controller->connectToServer(catalogue.findConfig("a1"), "n", "s", "Alpha"));
  ASSERT_EQ(controller->connectionInfo().status, ConnectionStatus::connected);
  // Taken after the successful connect, so later growth can come only from the restart or from the
  // last connect.
  const uint64_t serial = controller->connectFailure().serial;
  plugin.fail("startXray", "CORE_NOT_FOUND", "Executable not found: xray.exe");
  // The failure goes back to the caller as false. The status still turns to error, but the serial
  // stays, which is what keeps the home tab silent.
  EXPECT_FALSE(await(controller->applySettings()));
  EXPECT_EQ(controller->connectionInfo().status, ConnectionStatus::error);
  EXPECT_EQ(controller->connectFailure().serial, serial);
  // The same failure is still scripted; only who asked differs, and this time the serial grows by
  // one.
  await(controller->connectToServer(catalogue.findConfig("a1"), "n", "s", "Alpha"));
  EXPECT_EQ(controller->connectFailure().kind, ConnectFailureKind::coreMissing);
  EXPECT_EQ(controller->connectFailure().serial, serial + 1);
}

TEST_F(ConnectionControllerTest, ALostConnectionIsToldAsOneFailure) {
  seedServers();
  start();
  const uint64_t serial = controller->connectFailure().serial;
  // Publishes the loss through the service, the way a dropped connection arrives, with no connect
  // running. The controller learns of it by following the records, hence the run of the loop
  // before the checks. Unlike a failed connect, the text shown is the one from the record.
  service->updateConnectionStatus(
      {ConnectionStatus::error, nullptr, std::string("VPN connection lost"), ConnectFailureKind::connectionLost});
  loop.runUntilIdle();
  EXPECT_EQ(shownError, "VPN connection lost");
  EXPECT_EQ(controller->connectFailure().kind, ConnectFailureKind::connectionLost);
  EXPECT_EQ(controller->connectFailure().serial, serial + 1);
}

TEST_F(ConnectionControllerTest, ADisconnectWhileConnectingEndsTheAttemptWithoutAnError) {
  seedServers();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  start();
  // Holding the answer freezes the connect in the middle of its start, the only moment at which
  // this disconnect can overtake it.
  plugin.hold("startXray");
  auto connecting = controller->connectToServer(catalogue.findConfig("a1"), "n", "s", "Alpha");
  loop.runUntilIdle();
  ASSERT_TRUE(controller->isConnecting());
  auto disconnecting = controller->disconnect();
  loop.runUntilIdle();
  // Exactly one start is waiting: the disconnect has not set off another.
  ASSERT_EQ(plugin.held("startXray").size(), 1u);
  // The start succeeds after the user gave up. That late success must neither turn the status to
  // connected nor store the server as the last one used.
  plugin.held("startXray").front()->Success(EncodableValue(true));
  loop.advance(10s);
  ASSERT_TRUE(connecting.isCompleted() && disconnecting.isCompleted());
  EXPECT_EQ(shownError, "");
  EXPECT_FALSE(controller->isConnecting());
  EXPECT_EQ(controller->connectionInfo().status, ConnectionStatus::disconnected);
  // One stop for the one start, so the core that came up late is not left running and is not
  // stopped twice.
  EXPECT_EQ(plugin.count("stopXray"), 1);
  EXPECT_TRUE(log.contains("Connect to Alpha superseded"));
  EXPECT_EQ(prefs->strings.count(kLastServerIdKey), 0u);
}

TEST_F(ConnectionControllerTest, SmartConnectKeepsTheFastestServer) {
  start();
  const std::vector<ProtocolConfigPtr> servers = {makeServer("s1", "Slow", "10.9.0.1"),
                                                  makeServer("s2", "Unmeasured", "10.9.0.2"),
                                                  makeServer("s3", "Fast", "10.9.0.3"),
                                                  makeServer("s4", "Middle", "10.9.0.4")};
  latencies.record("s1", 300);
  latencies.record("s3", 40);
  latencies.record("s4", 120);
  // Measured servers come first by rising latency, 40, 120 and 300 ms, and the unmeasured one goes
  // last even though it was second in the input.
  EXPECT_EQ(idsOf(controller->smartConnectOrder(servers)), (std::vector<std::string>{"s3", "s4", "s1", "s2"}));
  auto remark = [](const ProtocolConfigPtr& server) { return server->remark(); };
  auto result = controller->connectSmartly(servers, "No server works", remark, "Stop", remark);
  loop.advance(1s);
  ASSERT_TRUE(result.isCompleted());
  EXPECT_TRUE(result.get());
  // The fastest server worked, so the run ended there without trying the rest.
  EXPECT_EQ(plugin.count("startXray"), 1);
  EXPECT_EQ(startedRemark(), "Fast");
  ASSERT_TRUE(catalogue.selected());
  EXPECT_EQ(catalogue.selected()->id(), "s3");
  EXPECT_EQ(shownError, "");
  EXPECT_FALSE(controller->isSmartConnecting());
}

// At the start the remembered server is tried every 3 s until it answers, then connected to.
TEST_F(ConnectionControllerTest, AutoConnectAtTheStartWaitsForTheRememberedServerThenConnects) {
  seedServers();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  // Set before start(), because loadChoices() reads the stored choices only then.
  prefs->bools[kAutoConnectKey] = true;
  prefs->strings[kLastServerIdKey] = "a2";
  // Refuses the address of "a2", the remembered server, so that the probes before the connect
  // fail.
  tcp->refusing.insert("10.0.1.2");
  start();
  ASSERT_TRUE(controller->autoConnectEnabled());
  auto autoConnect = controller->autoConnectOnLaunch();
  loop.advance(7s);
  EXPECT_EQ(tcp->dialed.size(), 3u) << "at 0, 3 and 6 s";
  EXPECT_EQ(plugin.count("startXray"), 0);
  tcp->refusing.clear();
  // Brings the time to 10 s, past the fourth try at 9 s, which is the first that can succeed.
  loop.advance(3s);
  ASSERT_TRUE(autoConnect.isCompleted());
  EXPECT_EQ(plugin.count("startXray"), 1);
  EXPECT_EQ(startedRemark(), "Beta");
  ASSERT_TRUE(catalogue.selected());
  EXPECT_EQ(catalogue.selected()->id(), "a2");
  EXPECT_EQ(controller->connectionInfo().status, ConnectionStatus::connected);
  EXPECT_TRUE(log.contains("Auto-connecting to Beta"));
}

// A store that cannot be read leaves the choices at their defaults, each failed read logged with
// its reason; the start goes on.
TEST_F(ConnectionControllerTest, ChoicesThatCannotBeReadAreLoggedAndLeftAtTheirDefaults) {
  seedServers();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  // Both choices are stored as true, so finding them off proves that the failed read led to the
  // defaults, not a missing value.
  prefs->bools[kSmartConnectKey] = true;
  prefs->bools[kAutoConnectKey] = true;
  prefs->failReads = true;
  start();
  EXPECT_FALSE(controller->smartConnectEnabled());
  EXPECT_FALSE(controller->autoConnectEnabled());
  EXPECT_EQ(controller->proxyClient(), ProxyClient::singBox);
  EXPECT_TRUE(log.contains("Reading the proxy client chosen failed, using sing-box: preference store unavailable"));
  EXPECT_TRUE(log.contains("Reading the smart connect and auto-connect choices failed, both off: preference store unavailable"));
}

TEST_F(ConnectionControllerTest, AutoConnectNotChosenConnectsToNothing) {
  seedServers();
  plugin.answer("getXrayStatus", EncodableValue("stopped"));
  // A remembered server without the auto-connect choice: the id alone must not cause a connect.
  prefs->strings[kLastServerIdKey] = "a2";
  start();
  await(controller->autoConnectOnLaunch());
  // Long enough for several 3 s retries, had any been scheduled.
  loop.advance(10s);
  EXPECT_TRUE(tcp->dialed.empty());
  EXPECT_EQ(plugin.count("startXray"), 0);
}

// The application ends (the controller goes) while the controller waits for the plugin or for its
// own poll: nothing of the controller that is gone runs on when the answer or the time comes.
TEST_F(ConnectionControllerTest, AnswersAfterTheControllerHasGoneResumeNothing) {
  // "run" leaves an operation of the controller waiting, "answer" releases it once the controller
  // is gone, and "lateLine" is the log text that would betray the operation running on.
  struct Case {
    const char* name;
    std::function<void(ConnectionController&)> run;
    std::function<void(ScriptedPlugin&)> answer;
    const char* lateLine;
  };
  // In this order: the second holds the status calls, which the start of the first needs answered.
  const Case cases[] = {
      {"applying settings while a connect runs",
       [this](ConnectionController& c) {
         // The connect never gets its answer, so applySettings() is left waiting behind it. This
         // case is released by time passing, which is why its answer does nothing.
         plugin.hold("startXray");
         toolkit::unawaited(c.connectToServer(catalogue.findConfig("a1"), "n", "s", "Alpha"));
         toolkit::unawaited(c.applySettings());
       },
       [](ScriptedPlugin&) {}, "Settings not applied"},
      {"adopting a running connection",
       [this](ConnectionController& c) {
         plugin.hold("getXrayStatus");
         toolkit::unawaited(c.adoptRunningConnection());
       },
       [](ScriptedPlugin& p) { p.held("getXrayStatus").front()->Success(EncodableValue("running")); },
       "found running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seedServers();
    plugin.answer("getXrayStatus", EncodableValue("stopped"));
    start();
    c.run(*controller);
    loop.advance(1s);
    controller->dispose();
    // Destroys the object as well, so a continuation that still touched it would use freed memory,
    // not just a disposed controller.
    controller.reset();
    // Lines written while the controller was alive are dropped, so a match below can only come
    // from afterwards.
    log.lines.clear();
    c.answer(plugin);
    // Carries the time past the controller's own polls, so waits that end by timeout come due as
    // well.
    loop.advance(40s);
    EXPECT_FALSE(log.contains(c.lateLine));
    // Releases what is still held, such as the start of the first case, before the service goes.
    plugin.answerHeld();
    service->dispose();
    loop.runUntilIdle();
  }
}

}  // namespace
}  // namespace app::testing
