// The connect button of the home tab over the real engine, the real channel codec and Debian's
// v2ray as the core: a press connects through a local VMess server (the probe through the tunnel
// reaches a local check server), the tab shows the connected server, a second press stops the
// core.
#include <gtest/gtest.h>

#include <unistd.h>

#include "lib/subscriptions/protocols/vmess_config.h"
#include "lib/subscriptions/server_store.h"
#include "platform/tcp.h"
#include "tests/lib/home/home_app.h"
#include "tests/lib/posix/v2ray_peer.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::descendant;
using toolkit::find::text;

TEST(HomeEndToEnd, TheConnectButtonConnectsThroughV2rayAndDisconnects) {
  if (!v2rayInstalled()) GTEST_SKIP() << "Debian's v2ray is not installed";
  SocksPortLock portLock;
  ASSERT_TRUE(portLock.held());
  ASSERT_TRUE(waitFor([] { return !portOpen(kLocalSocksPort); })) << "something else listens on 127.0.0.1:10808";
  const fs::path folder = fs::temp_directory_path() / ("quorvel-home-e2e-" + std::to_string(::getpid()));
  LocalVmessPeer peer(folder);
  ASSERT_TRUE(peer.started()) << "the local VMess server did not start";

  fixtures::FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  VmessFields fields;
  fields.id = "vm-local";
  fields.remark = "Local VMess";
  fields.address = "127.0.0.1";
  fields.port = peer.proxyPort();
  fields.uuid = kPeerUuid;
  Subscription subscription;
  subscription.id = "local";
  subscription.name = "Local";
  subscription.url = "https://subscriptions.quorvel.test/local";
  subscription.configIds = {"vm-local"};
  ServerStore store(world.store);
  auto configs = store.saveConfigs({std::make_shared<VmessConfig>(fields)});
  auto subscriptions = store.saveSubscriptions({subscription});
  auto active = store.saveActiveSubscriptionId(std::string("local"));
  auto noAds = world.store->setBool("disable_ads", false);  // this v2ray has no geosite rules
  peer.serveCore(world.plugin);
  AppEnvironment environment = world.environment();
  environment.services.tcp = platform::createTcpConnector();

  {
    HomeApp app(world, std::move(environment));
    auto until = [&app](const std::function<bool()>& done) {
      return app.tester.loop().runUntil(
          [&] {
            app.tester.pump();
            return done();
          },
          std::chrono::seconds(30));
    };
    EXPECT_EQ(app.connectLabel(), "Connect");
    app.tapKey("connect-button");
    ASSERT_TRUE(until([&] { return app.xray().connectionInfo().status == ConnectionStatus::connected; }))
        << app.xray().error();
    app.tester.pump();
    EXPECT_EQ(app.connectLabel(), "Disconnect");
    EXPECT_TRUE(app.tester.any(descendant(byKey(Key("connected-server-card")), text("Local VMess"))));
    EXPECT_TRUE(peer.coreRunning());

    // The engine's check goes through the tunnel to the local check server.
    auto probed = app.xray().service().probeTunnel();
    ASSERT_TRUE(until([&] { return probed.isCompleted(); }));
    EXPECT_TRUE(probed.get()) << "the probe did not come through the tunnel";
    EXPECT_GE(peer.checks(), 1);

    app.tapKey("connect-button");
    ASSERT_TRUE(until([&] { return app.xray().connectionInfo().status == ConnectionStatus::disconnected; }));
    app.tester.pump();
    EXPECT_EQ(app.connectLabel(), "Connect");
    EXPECT_FALSE(app.tester.any(byKey(Key("connected-server-card"))));
    EXPECT_EQ(world.plugin.methods().back(), "stopXray");
    EXPECT_FALSE(peer.coreRunning()) << "the core is gone";
    EXPECT_TRUE(waitFor([] { return !portOpen(kLocalSocksPort); }));
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace app::testing
