// The connect button and smart connect in the running application, over the scripted plugin.
#include <gtest/gtest.h>

#include "lib/subscriptions/server_store.h"
#include "lib/ui/screens/home_connect_button.h"
#include "tests/lib/home/home_app.h"
#include "toolkit/material/progress.h"
#include "toolkit/rendering/render_repaint_boundary.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using std::chrono::milliseconds;
using std::chrono::seconds;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::byType;
using toolkit::find::text;

// Reads the remark from the recorded arguments of startXray, which shows the server the engine was
// really asked for, whatever the interface displays. Gives an empty string when the arguments are
// no map or hold no remark.
std::string startedRemark(FixtureWorld& world) {
  const EncodableValue arguments = world.plugin.lastArguments("startXray");
  const auto* map = std::get_if<EncodableMap>(&arguments);
  if (map == nullptr || !map->count(EncodableValue("remark"))) return {};
  return std::get<std::string>(map->at(EncodableValue("remark")));
}

// The "servers" state with the subscription's figures replaced; its refresh fails, so they stay.
void withInfo(FixtureWorld& world, std::function<void(SubscriptionInfo&)> change) {
  // The fixture state comes first, since the figures changed below are those it has stored.
  fixtures::applyFixtureState(world, "servers");
  ServerStore store(world.store);
  auto loaded = store.loadSubscriptions();
  std::vector<Subscription> subscriptions = loaded.get();
  // Needs a first subscription that has info; both are dereferenced unchecked.
  change(*subscriptions.front().info);
  auto saved = store.saveSubscriptions(subscriptions);
  platform::HttpResponse failed;
  failed.statusCode = 500;
  world.http.answer("GET", fixtures::kFixtureSubscriptionUrl, failed);
}

// The application over the "servers" state, already run for four virtual seconds, so a test begins
// after the work of the start.
class Connecting : public ::testing::Test {
 protected:
  Connecting() : app(arranged(world)) { app.run(seconds(4)); }
  // Until the smart connect under way has ended (frame by frame, at most a minute).
  void runSmartConnect() {
    // The first frame is pumped whatever the flag says, because the run may not have begun yet
    // when this is called. 600 frames of 100 ms make the minute.
    for (int i = 0; i < 600 && (i == 0 || app.xray().isSmartConnecting()); ++i) app.tester.pump(milliseconds(100));
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_FALSE(app.xray().isSmartConnecting());
    app.tester.pump();
  }
  // Returns the world it was given so that the constructor can prepare it inside the initializer
  // list, before the application reads it.
  static FixtureWorld& arranged(FixtureWorld& w) {
    fixtures::applyFixtureState(w, "servers");
    return w;
  }
  // Must stay declared before the application: members are built in this order and destroyed in
  // reverse, and the application uses the world throughout.
  FixtureWorld world;
  HomeApp app;
};

TEST_F(Connecting, WithoutASelectionTheFirstTileConnectsAndASecondPressDisconnects) {
  EXPECT_EQ(app.connectLabel(), "Connect");
  // Noted before the press, so the expectation does not depend on how the tiles stand afterwards.
  const std::string first = app.shownOrder().front();
  app.tapKey("connect-button");
  app.run(seconds(1));
  EXPECT_EQ(startedRemark(world), first);
  ASSERT_TRUE(app.xray().selectedConfig());
  EXPECT_EQ(app.xray().selectedConfig()->remark(), first);
  EXPECT_EQ(app.xray().connectionInfo().status, ConnectionStatus::connected);
  EXPECT_EQ(app.connectLabel(), "Disconnect");
  ASSERT_TRUE(app.tester.any(byKey(Key("connected-server-card"))));
  EXPECT_TRUE(app.tester.any(toolkit::find::descendant(byKey(Key("connected-server-card")), text("Connected"))));
  EXPECT_TRUE(app.tester.any(toolkit::find::descendant(byKey(Key("connected-server-card")), text(first))));
  EXPECT_TRUE(app.logged("Connecting to server: " + first));

  app.tapKey("connect-button");
  app.run(seconds(1));
  EXPECT_EQ(world.plugin.methods().back(), "stopXray");
  EXPECT_FALSE(world.coreRunning);
  EXPECT_EQ(app.connectLabel(), "Connect");
  EXPECT_FALSE(app.tester.any(byKey(Key("connected-server-card"))));
}

TEST_F(Connecting, TheSelectedServerIsTheOneConnected) {
  app.tester.scrollWheel(byKey(Key("home-scroll")), {0, 100000});  // the last tile in view
  app.run(seconds(1));
  // Kept by name, since the list is scrolled back before the press and the last tile shown may
  // then be another.
  const std::string last = app.shownOrder().back();
  app.tester.tap(app.tile(last));
  app.tester.scrollWheel(byKey(Key("home-scroll")), {0, -100000});
  app.run(seconds(1));
  app.tapKey("connect-button");
  app.run(seconds(1));
  EXPECT_EQ(startedRemark(world), last);
}

TEST_F(Connecting, ARefusedStartLeavesTheButtonToConnectAgainWithTheEnginesError) {
  // The plugin answers normally, but with false. The next test covers an error answer, which must
  // end in the error status; here it is only required that the status is not connected.
  world.plugin.answer("startXray", EncodableValue(false));
  app.tapKey("connect-button");
  app.run(seconds(1));
  EXPECT_NE(app.xray().connectionInfo().status, ConnectionStatus::connected);
  EXPECT_EQ(app.xray().error(), "Failed to connect to server");
  EXPECT_EQ(app.connectLabel(), "Connect");
  EXPECT_FALSE(app.tester.any(byKey(Key("connected-server-card"))));
}

// The plugin's error answer when the core cannot start at all (no xray.exe beside the program).
TEST_F(Connecting, ACoreThatCannotStartLeavesConnectingWithTheError) {
  world.plugin.fail("startXray", "START_FAILED", "Executable not found: xray.exe");
  app.tapKey("connect-button");
  app.run(seconds(1));
  EXPECT_EQ(app.xray().connectionInfo().status, ConnectionStatus::error);
  EXPECT_EQ(app.xray().error(), "Failed to connect to server");
  EXPECT_EQ(app.connectLabel(), "Connect");
  EXPECT_FALSE(app.tester.any(byKey(Key("connect-ring"))));
}

// A connect that fails says why on Home, in the interface's language; once told, the message does
// not come back, neither on Home nor in place of the subscription list.
TEST(ConnectFailures, AFailedConnectIsToldOnHomeWithItsReasonOnce) {
  struct Case {
    const char* language;
    const char* code;
    const char* message;
    const char* shown;
  };
  // The code picks the sentence, not the message: the two TUNNEL_FAILED cases carry different
  // messages and get the same sentence, each in its language. START_FAILED gets the general one
  // without a reason.
  const Case cases[] = {
      {"en", "CORE_NOT_FOUND", "Executable not found: xray.exe",
       "Could not connect: the Xray core (xray.exe) is missing beside Quorvel."},
      {"en", "CORE_REFUSED_CONFIG", "Xray core exited right after start with code 23",
       "Could not connect: the Xray core refused this server's configuration."},
      {"en", "NO_NETWORK", "No network to connect through", "Could not connect: this computer has no network connection."},
      {"en", "TUNNEL_FAILED", "Sing-box tunnel process exited immediately",
       "Could not connect: the tunnel program sing-box did not start."},
      {"en", "START_FAILED", "Failed to create pipe", "Could not connect to the server."},
      {"ru", "CORE_NOT_FOUND", "Executable not found: xray.exe",
       "Не удалось подключиться: рядом с Quorvel нет ядра Xray (xray.exe)."},
      {"ru", "TUNNEL_FAILED", "Failed to route traffic through the tunnel",
       "Не удалось подключиться: программа туннеля sing-box не запустилась."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.code);
    // A new world and application for each case, as the language is set before the start and a
    // message already told would disturb the next case.
    FixtureWorld world;
    world.platformLocale = {c.language, c.language == std::string("ru") ? "RU" : "US"};
    fixtures::applyFixtureState(world, "servers");
    world.plugin.fail("startXray", c.code, c.message);
    HomeApp app(world);
    app.run(seconds(6));  // the start's refresh and its messages
    app.tapKey("connect-button");
    app.run(seconds(1));
    EXPECT_EQ(app.xray().connectionInfo().status, ConnectionStatus::error);
    // This text is the same English one in the Russian cases too; only the message on Home is
    // translated.
    EXPECT_EQ(app.xray().error(), "Failed to connect to server") << "the connection state's own text stays";
    EXPECT_TRUE(app.shows(c.shown));
    EXPECT_FALSE(app.tester.any(toolkit::find::textContaining(c.message))) << "never the technical text";

    // Long enough to be read; gone after its time, it stays gone whatever changes next.
    app.run(seconds(5));
    EXPECT_TRUE(app.shows(c.shown)) << "still there 6 s after the press";
    // Three more seconds make nine since the press, so the message has to leave between the sixth
    // and the ninth.
    app.run(seconds(3));
    EXPECT_FALSE(app.shows(c.shown));
    // Two taps change the provider's state twice and put the switch back where it was, which gives
    // the told message a chance to reappear.
    app.tapKey("smart-connect-switch");
    app.tapKey("smart-connect-switch");
    app.run(seconds(1));
    EXPECT_FALSE(app.shows(c.shown));
  }
}

// Without a core no server can start: smart connect stops at the first server and says why.
TEST_F(Connecting, SmartConnectWithoutACoreStopsAtOnceAndSaysWhy) {
  world.plugin.fail("startXray", "CORE_NOT_FOUND", "Executable not found: xray.exe");
  app.tapKey("smart-connect-switch");
  app.tapKey("connect-button");
  runSmartConnect();
  // One start only, although the state has more servers to try; compare the run without a working
  // server, where each one is started.
  EXPECT_EQ(world.plugin.count("startXray"), 1);
  EXPECT_TRUE(app.showingBar("smart-connect-failed"));
  EXPECT_TRUE(app.shows("Could not connect: the Xray core (xray.exe) is missing beside Quorvel."));
  // The reason takes the place of the general smart connect failure, though the bar's key is the
  // same for both.
  EXPECT_FALSE(app.shows("Smart connect could not find a working server."));
  app.run(seconds(5));
  EXPECT_TRUE(app.shows("Could not connect: the Xray core (xray.exe) is missing beside Quorvel."))
      << "a failure stays long enough to be read";
}

TEST_F(Connecting, WhileConnectingTheRingPulsesAndAPressStopsTheAttempt) {
  // The start's answer is kept back, so the application stays in connecting until the test
  // replies.
  world.plugin.hold("startXray");
  app.tapKey("connect-button");
  app.tester.pump(milliseconds(50));
  EXPECT_EQ(app.connectLabel(), "Connecting\u2026");
  ASSERT_TRUE(app.tester.any(byKey(Key("connect-ring"))));
  auto& orb = app.tester.state<ConnectOrbButtonState>(byKey(Key("connect-button")));
  // Both begin outside the range of the pulse, so the first sample replaces them.
  double low = 2, high = 0;
  // Forty steps of 50 ms sample two seconds of the ring. In that time the pulse must come within
  // 0.1 of both its ends, 0.7 and 1.3, without passing them; the 1e-9 only allows for rounding.
  for (int i = 0; i < 40; ++i) {
    app.tester.pump(milliseconds(50));
    low = std::min(low, orb.pulse());
    high = std::max(high, orb.pulse());
  }
  EXPECT_LT(low, 0.8);
  EXPECT_GT(high, 1.2);
  EXPECT_GE(low, 0.7 - 1e-9);
  EXPECT_LE(high, 1.3 + 1e-9);

  app.tapKey("connect-button");
  app.run(milliseconds(500));
  // The stop waits in the plugin's queue behind the start.
  for (auto& reply : world.plugin.held("startXray")) reply->Success(EncodableValue(true));
  app.run(seconds(1));
  EXPECT_EQ(world.plugin.count("stopXray"), 1) << "a press while connecting disconnects";
  EXPECT_EQ(app.xray().connectionInfo().status, ConnectionStatus::disconnected);
  EXPECT_FALSE(app.tester.any(byKey(Key("connect-ring"))));
  // At rest the pulse is 1.0, the middle of its range, and not the 0.7 of its low end.
  EXPECT_EQ(orb.pulse(), 1.0);
  EXPECT_EQ(orb.ring().value(), 0.0) << "leaving connecting puts the ring back";
}

TEST_F(Connecting, TheRingsStepsPaintTheButtonsOwnLayer) {
  world.plugin.hold("startXray");
  app.tapKey("connect-button");
  app.tester.pump(milliseconds(50));
  auto* layer =
      dynamic_cast<toolkit::RenderRepaintBoundary*>(app.tester.element(byKey(Key("connect-layer"))).renderObject());
  // The cast gives null if the key no longer sits on a repaint boundary, and the count below would
  // then have nothing to read.
  ASSERT_NE(layer, nullptr);
  // Taken once connecting has begun, so only the ring's own steps are counted.
  const int recordings = layer->recordings();
  for (int i = 0; i < 10; ++i) app.tester.pump(milliseconds(50));
  // Eight of ten leaves room for two frames that record nothing.
  EXPECT_GE(layer->recordings() - recordings, 8) << "each step of the ring is recorded in the button's layer";
  // Answers the held start so that the attempt can finish before the test ends.
  for (auto& reply : world.plugin.held("startXray")) reply->Success(EncodableValue(true));
  app.run(seconds(1));
}

TEST_F(Connecting, SmartConnectFindsAServerAndSaysSo) {
  app.tapKey("smart-connect-switch");
  EXPECT_TRUE(app.xray().smartConnectEnabled());
  app.tapKey("connect-button");
  runSmartConnect();
  EXPECT_EQ(app.xray().connectionInfo().status, ConnectionStatus::connected);
  EXPECT_TRUE(app.showingBar("smart-connect-success"));
  EXPECT_TRUE(app.shows("Smart connect finished successfully."));
  ASSERT_TRUE(app.xray().selectedConfig());
  // The selection has to follow the search: it is the server started last, not one chosen
  // beforehand.
  EXPECT_EQ(app.xray().selectedConfig()->remark(), startedRemark(world));
}

TEST_F(Connecting, SmartConnectWithoutAWorkingServerSaysItFailed) {
  // The plugin still accepts each start; it is the check made through the tunnel that fails, so
  // the search moves on from server to server.
  world.tcp->tunnelUp = false;
  app.tapKey("smart-connect-switch");
  app.tapKey("connect-button");
  runSmartConnect();
  EXPECT_TRUE(app.showingBar("smart-connect-failed"));
  EXPECT_TRUE(app.shows("Smart connect could not find a working server."));
  EXPECT_EQ(app.xray().error(), "Smart connect could not find a working server.");
  EXPECT_EQ(world.plugin.count("startXray"), int(app.xray().configs().size())) << "every server was tried";
}

TEST_F(Connecting, ADisconnectDuringSmartConnectEndsItWithoutAMessage) {
  world.tcp->tunnelUp = false;
  world.plugin.hold("startXray");
  app.tapKey("smart-connect-switch");
  app.tapKey("connect-button");
  app.tester.pump(milliseconds(300));
  // The press below must meet a start still in progress, otherwise it would test another case.
  ASSERT_EQ(app.xray().connectionInfo().status, ConnectionStatus::connecting) << "the first attempt runs";
  app.tapKey("connect-button");
  // The answer comes after the press. Even a start that succeeds then must neither bring a success
  // message nor lead to a second server.
  for (auto& reply : world.plugin.held("startXray")) reply->Success(EncodableValue(true));
  runSmartConnect();
  EXPECT_TRUE(app.xray().smartConnectCancelled());
  EXPECT_FALSE(app.shows("Smart connect could not find a working server."));
  EXPECT_FALSE(app.shows("Smart connect finished successfully."));
  EXPECT_EQ(world.plugin.count("startXray"), 1);
}

TEST_F(Connecting, APressBetweenTwoAttemptsSaysFailedWhileTheFirstRunGoesOn) {
  world.tcp->tunnelUp = false;
  app.tapKey("smart-connect-switch");
  app.tapKey("connect-button");
  // The first server fails its check and is stopped; the next one waits a second.
  app.tester.pump(milliseconds(300));
  // Together 600 ms, which ends inside the one-second wait before the second server.
  app.tester.pump(milliseconds(300));
  ASSERT_NE(app.xray().connectionInfo().status, ConnectionStatus::connected);
  ASSERT_TRUE(app.xray().isSmartConnecting());
  app.tapKey("connect-button");
  app.tester.pump();
  EXPECT_TRUE(app.shows("Smart connect could not find a working server."));
  EXPECT_TRUE(app.xray().isSmartConnecting()) << "the first run goes on";
  // Gives the first run time to go on before the application is taken down.
  app.run(seconds(30));
}

TEST(ConnectButton, AnInactiveSubscriptionDisablesTheButtonButNotADisconnect) {
  FixtureWorld world;
  // All three figures are changed to agree: not active, no days left, expired thirty hours ago.
  withInfo(world, [](SubscriptionInfo& info) {
    info.isActive = false;
    info.daysLeft = 0;
    info.expiresAt = DateTime::nowUtc() + std::chrono::hours(-30);
  });
  HomeApp app(world);
  app.run(seconds(4));
  EXPECT_EQ(app.connectLabel(), "Inactive");
  app.tapKey("connect-button");
  app.run(seconds(1));
  // The tap on the disabled button must not reach the plugin at all.
  EXPECT_EQ(world.plugin.count("startXray"), 0);

  // A connection made elsewhere (a tile while the subscription was in force) still disconnects.
  auto connected = app.xray().connectToServer(app.xray().configs().front(), "n", "s", "r");
  app.run(seconds(1));
  EXPECT_EQ(app.connectLabel(), "Disconnect");
  app.tapKey("connect-button");
  app.run(seconds(1));
  EXPECT_EQ(world.plugin.count("stopXray"), 1);
}

TEST(ConnectButton, TheConnectedCardNamesAServerWithoutARemarkServer) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  HomeApp app(world);
  // A remark of blanks only counts as none, so the card falls back to the word "server".
  auto unnamed = makeServer("blank", "   ", "10.0.0.9");
  auto connected = app.xray().connectToServer(unnamed, "n", "s", "r");
  app.run(seconds(1));
  EXPECT_TRUE(app.tester.any(toolkit::find::descendant(byKey(Key("connected-server-card")), text("server"))));
}

TEST_F(Connecting, TheSmartConnectHelpOpensAndCloses) {
  app.tester.tap(toolkit::find::byTooltip("Smart connect"));
  // Pumps until the dialog has finished opening, so that its text and button can be found and
  // tapped.
  app.tester.pumpAndSettle();
  EXPECT_TRUE(app.tester.any(toolkit::find::textContaining("tries your servers one by one")));
  app.tester.tap(text("OK"));
  app.tester.pumpAndSettle();
  EXPECT_FALSE(app.tester.any(toolkit::find::textContaining("tries your servers one by one")));
}

TEST(ConnectButtonState, LabelsAndWhetherItTakesTaps) {
  struct Case {
    bool candidate, connected, connecting;
    bool enabled, inactive;
    const char* label;
  };
  // Connected wins over a candidate, which gives "disconnect". Inactive appears only when there is
  // no candidate and nothing is connected or connecting, and it is also the one case that takes no
  // taps. While connecting the button stays enabled, because a press then stops the attempt.
  const std::vector<Case> cases = {
      {true, false, false, true, false, "home.button.connect"},
      {false, false, false, false, true, "general.inactive"},
      {false, true, false, true, false, "home.button.disconnect"},
      {false, false, true, true, false, "home.button.connecting"},
      {true, true, false, true, false, "home.button.disconnect"},
  };
  for (const auto& c : cases) {
    const ConnectButtonState state = connectButtonState(c.candidate, c.connected, c.connecting);
    EXPECT_EQ(state.enabled, c.enabled) << c.label;
    EXPECT_EQ(state.inactive, c.inactive) << c.label;
    // The state holds a translation key, not the text shown, so this check does not depend on a
    // language.
    EXPECT_EQ(state.labelKey, c.label);
  }
}

}  // namespace
}  // namespace app::testing
