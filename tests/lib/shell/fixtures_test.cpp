// The fixture states themselves: what the screens' tests, the gallery and the walk start from.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/subscriptions/server_store.h"
#include "tests/lib/shell/app_harness.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;

TEST(FixtureStates, ServersOfEveryProtocolInAnActiveSubscriptionThatEndsSoon) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  RunningApp app(world);
  XrayProvider& xray = app.read<XrayProvider>();
  ASSERT_EQ(xray.subscriptions().size(), 1u);
  const Subscription& subscription = xray.subscriptions().front();
  EXPECT_EQ(xray.activeSubscriptionId(), std::optional<std::string>(fixtures::kFixtureSubscriptionId));
  ASSERT_TRUE(subscription.info);
  EXPECT_EQ(subscription.info->daysLeft, 2);
  // A set drops repeats, so several servers of one protocol still count as one entry in the
  // comparison.
  std::set<std::string> protocols;
  for (const ProtocolConfigPtr& server : xray.configs()) protocols.insert(server->protocol());
  EXPECT_EQ(protocols, (std::set<std::string>{"shadowsocks", "trojan", "vless", "vmess"}));
  // The subscription must list as many servers as the connection state holds, so none is left
  // outside it.
  EXPECT_EQ(subscription.configIds.size(), xray.configs().size());
}

// The home tab refreshes the active subscription at the start: the service's answer gives the
// same figures as stored, the user's name and short id among them (the details show them).
TEST(FixtureStates, TheServersRefreshAtTheStartKeepsTheUsersFigures) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  RunningApp app(world);
  // Runs virtual time until the refresh has shown its outcome and the message has gone, so the
  // figures below are read after the answer was taken in.
  app.letHomeRefreshPass();
  const std::vector<std::string>& requests = world.http.requests();
  // Without proof that the request went out, the figures below could simply be the stored ones,
  // which are the same.
  ASSERT_NE(std::find(requests.begin(), requests.end(), std::string("GET ") + fixtures::kFixtureSubscriptionUrl),
            requests.end())
      << "no refresh";
  const Subscription& subscription = app.read<XrayProvider>().subscriptions().front();
  ASSERT_TRUE(subscription.info);
  EXPECT_EQ(subscription.info->username, "alex");
  EXPECT_EQ(subscription.info->shortUuid, "q7x2k");
  EXPECT_EQ(subscription.info->daysLeft, 2);
  EXPECT_EQ(subscription.info->trafficUsed, "12.40 GB");
  EXPECT_EQ(subscription.info->trafficLimit, "50.00 GB");
  EXPECT_EQ(subscription.name, "Quorvel Premium");
  EXPECT_EQ(subscription.configIds.size(), app.read<XrayProvider>().configs().size());
}

TEST(FixtureStates, ASignedInAccountStaysSignedInThroughItsStart) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "signed-in");
  RunningApp app(world);
  AuthProvider& auth = app.read<AuthProvider>();
  // Asserted rather than expected, because the next line reads through the user.
  ASSERT_TRUE(auth.user());
  EXPECT_EQ(auth.user()->email, fixtures::kFixtureAccountEmail);
  EXPECT_TRUE(auth.hasBackendSession());
  // Exactly one subscription means that the account's start did not add a second copy beside the
  // stored one.
  EXPECT_EQ(app.read<XrayProvider>().subscriptions().size(), 1u) << "its subscription is the stored one";
}

TEST(FixtureStates, AStateSavedAsAPreferenceFileReadsBackInTheProduct) {
  FixtureWorld world;  // for its temporary folder
  const std::filesystem::path file = world.folder() / "roaming" / "Quorvel" / "preferences.json";
  fixtures::saveFixtureState("servers", file, std::make_shared<platform::InsecureTestDataProtection>());
  // The file store and the server store answer through this loop, so it is created before the file
  // is opened.
  toolkit::VirtualTimeLoop loop;
  auto opened = platform::FilePreferenceStore::open(file);
  ASSERT_TRUE(loop.runUntil([&] { return opened.isCompleted(); }));
  ServerStore store(opened.get());
  // Both reads are started first and their results taken after the loop has come to rest.
  auto configs = store.loadConfigs();
  auto active = store.loadActiveSubscriptionId();
  loop.runUntilIdle();
  // One config for each share link shows that no link was lost on the way through the file.
  EXPECT_EQ(configs.get().size(), fixtures::fixtureShareLinks().size());
  EXPECT_EQ(active.get(), std::optional<std::string>(fixtures::kFixtureSubscriptionId));
}

TEST(FixtureStates, EveryNamedStateStartsTheApplication) {
  for (const std::string& name : fixtures::fixtureStateNames()) {
    // Each name gets a fresh world and application, since states applied to one world would add up
    // and hide a state that cannot start alone.
    FixtureWorld world;
    fixtures::applyFixtureState(world, name);
    RunningApp app(world);
    EXPECT_TRUE(app.rootRunning()) << name;
  }
  FixtureWorld world;
  // An unknown name is an error, not an empty state, so a mistyped name in a test does not pass
  // unnoticed.
  EXPECT_THROW(fixtures::applyFixtureState(world, "no-such-state"), std::invalid_argument);
}

}  // namespace
}  // namespace app::testing
