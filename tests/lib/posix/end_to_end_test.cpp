// The whole road of one connection on this machine: XrayProvider.connectToServer sends
// "startXray" over the real channel codec to a test plugin that runs Debian's v2ray with the
// sent document; the tunnel probe goes through 127.0.0.1:10808 and a local proxy server to a
// local "/generate_204" server; disconnect sends "stopXray", which ends the core.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "lib/engine/xray_provider.h"
#include "lib/engine/xray_service_factory.h"
#include "lib/subscriptions/protocols/vmess_config.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "tests/lib/log_capture.h"
#include "tests/lib/posix/v2ray_peer.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!v2rayInstalled()) GTEST_SKIP() << "Debian's v2ray is not installed";
    dir_ = fs::temp_directory_path() / ("quorvel-e2e-" + std::to_string(::getpid()));
    portLock_ = std::make_unique<SocksPortLock>();
    ASSERT_TRUE(portLock_->held());
    ASSERT_TRUE(waitFor([] { return !portOpen(kLocalSocksPort); })) << "something else listens on 127.0.0.1:10808";
    peer_ = std::make_unique<LocalVmessPeer>(dir_);
    ASSERT_TRUE(peer_->started()) << "proxy server did not start";
    peer_->serveCore(plugin);
  }

  void TearDown() override {
    if (provider) provider->dispose();
    peer_.reset();
    portLock_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  template <class T>
  bool settle(const toolkit::Future<T>& future) {
    return loop.runUntil([&] { return future.isCompleted(); }, 15s);
  }

  toolkit::VirtualTimeLoop loop;
  LogCapture log;
  ScriptedPlugin plugin;
  std::unique_ptr<XrayProvider> provider;
  std::unique_ptr<LocalVmessPeer> peer_;

 private:
  fs::path dir_;
  std::unique_ptr<SocksPortLock> portLock_;
};

TEST_F(EndToEndTest, ConnectProbeThroughTheTunnelAndDisconnect) {
  auto prefs = std::make_shared<platform::InMemoryPreferenceStore>();
  auto setUp = prefs->setBool("disable_ads", false);  // this v2ray has no geosite rules
  ASSERT_TRUE(settle(setUp));
  EnginePorts ports;
  ports.preferences = prefs;
  ports.tcp = platform::createTcpConnector();
  ports.http = std::make_shared<ScriptedHttpClient>();
  ports.store = std::make_shared<MemoryStore>();
  ports.fetcher = std::make_shared<FakeFetcher>();
  WindowsXrayServiceOptions options;
  options.probe.hosts = {"connectivity.test"};
  auto service = XrayServiceFactory::create(plugin.channel(), ports, options);
  provider = std::make_unique<XrayProvider>(service, ports);
  ASSERT_TRUE(settle(provider->ready()));

  VmessFields fields;
  fields.id = "vm-1";
  fields.remark = "Local VMess";
  fields.address = "127.0.0.1";
  fields.port = peer_->proxyPort();
  fields.uuid = kPeerUuid;
  auto server = std::make_shared<VmessConfig>(fields);

  auto connecting = provider->connectToServer(server, "Connecting to Local VMess", "Stop", "Local VMess");
  ASSERT_TRUE(settle(connecting));
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::connected) << provider->error();
  auto lastServer = prefs->getString(kLastServerIdKey);
  ASSERT_TRUE(settle(lastServer));
  EXPECT_EQ(lastServer.get(), "vm-1");
  ASSERT_TRUE(peer_->coreRunning());

  auto probe = service->probeTunnel();
  ASSERT_TRUE(settle(probe));
  EXPECT_TRUE(probe.get()) << "the probe did not come through the tunnel";
  EXPECT_EQ(peer_->checks(), 1);
  EXPECT_EQ(peer_->probeHostSeen(), "connectivity.test");

  auto disconnecting = provider->disconnect();
  ASSERT_TRUE(settle(disconnecting));
  EXPECT_EQ(plugin.methods().back(), "stopXray");
  EXPECT_FALSE(peer_->coreRunning());
  EXPECT_FALSE(portOpen(kLocalSocksPort));
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::disconnected);
}

}  // namespace
}  // namespace app::testing
