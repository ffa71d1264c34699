// The whole road of one connection on this machine: XrayProvider.connectToServer sends
// "startXray" over the real channel codec to a test plugin that runs Debian's v2ray with the
// sent document; the tunnel probe goes through 127.0.0.1:10808 and a local proxy server to a
// local "/generate_204" server; disconnect sends "stopXray", which ends the core.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/lib/fixtures/engine_fakes.h"
#include "../log_capture.h"
#include "lib/protocols/vmess_config.h"
#include "lib/providers/xray_provider.h"
#include "lib/services/xray_service_factory.h"
#include "lib/services/platform_ports.h"
#include "scripted_socks_server.h"
#include "toolkit/async/virtual_time_loop.h"

extern char** environ;

namespace app::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kUuid[] = "7c1e4a52-3b6d-4f0e-9a8b-2d5c6e7f8091";

bool portOpen(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return open;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// `v2ray -config <file>` with its output in a log file.
class V2rayProcess {
 public:
  V2rayProcess(const fs::path& config, const fs::path& log) {
    std::vector<std::string> argv = {"/usr/bin/v2ray", "-config", config.string()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~V2rayProcess() { stop(); }

  bool running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!waitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 3s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/v2ray")) GTEST_SKIP() << "Debian's v2ray is not installed";
    dir_ = fs::temp_directory_path() / ("quorvel-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // 127.0.0.1:10808 is fixed; other tests on this machine take the same lock.
    lockFd_ = ::open("/tmp/quorvel-socks-10808.lock", O_CREAT | O_RDWR, 0666);
    ASSERT_GE(lockFd_, 0);
    ASSERT_EQ(::flock(lockFd_, LOCK_EX), 0);
    ASSERT_TRUE(waitFor([] { return !portOpen(10808); })) << "something else listens on 127.0.0.1:10808";

    // The connectivity-check server: a plain TCP server that answers one HTTP request.
    checkServer_ = std::make_unique<ScriptedSocksServer>([this](ScriptedSocksServer::Peer& peer, ScriptedSocksServer&) {
      std::string request = peer.readUntil("\r\n\r\n");
      if (request.rfind("GET /generate_204 HTTP/1.1\r\n", 0) != 0) return;
      auto host = request.find("Host: ");
      if (host != std::string::npos) probeHostSeen_ = request.substr(host + 6, request.find("\r\n", host) - host - 6);
      ++checks_;
      peer.send("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    });
    checkPort_ = checkServer_->port();

    // The local proxy server: VMess in, every connection redirected to the check server.
    proxyPort_ = freePort();
    Json server = {
        {"log", {{"loglevel", "warning"}}},
        {"inbounds", {{{"listen", "127.0.0.1"}, {"port", proxyPort_}, {"protocol", "vmess"},
                       {"settings", {{"clients", {{{"id", kUuid}, {"alterId", 0}}}}}}}}},
        {"outbounds", {{{"protocol", "freedom"}, {"settings", {{"redirect", "127.0.0.1:" + std::to_string(checkPort_)}}}}}}};
    std::ofstream(dir_ / "server.json") << server.dump();
    proxy_ = std::make_unique<V2rayProcess>(dir_ / "server.json", dir_ / "server.log");
    ASSERT_TRUE(waitFor([this] { return portOpen(proxyPort_); })) << "proxy server did not start";

    plugin.on("startXray", [this](const EncodableValue& arguments, ScriptedPlugin::Reply reply) {
      const auto& map = std::get<EncodableMap>(arguments);
      std::ofstream(dir_ / "xray_config.json") << std::get<std::string>(map.at(EncodableValue("config")));
      core_ = std::make_unique<V2rayProcess>(dir_ / "xray_config.json", dir_ / "core.log");
      reply->Success(EncodableValue(waitFor([] { return portOpen(10808); })));
    });
    plugin.on("stopXray", [this](const EncodableValue&, ScriptedPlugin::Reply reply) {
      if (core_) core_->stop();
      reply->Success(EncodableValue(true));
    });
    plugin.on("getXrayStatus", [this](const EncodableValue&, ScriptedPlugin::Reply reply) {
      reply->Success(EncodableValue(core_ && core_->running() ? "running" : "stopped"));
    });
  }

  void TearDown() override {
    if (provider) provider->dispose();
    core_.reset();
    proxy_.reset();
    checkServer_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }

  template <class T>
  bool settle(const toolkit::Future<T>& future) {
    return loop.runUntil([&] { return future.isCompleted(); }, 15s);
  }

  toolkit::VirtualTimeLoop loop;
  LogCapture log;
  ScriptedPlugin plugin;
  std::unique_ptr<XrayProvider> provider;
  std::unique_ptr<V2rayProcess> core_;

 private:
  fs::path dir_;
  int lockFd_ = -1;
  std::unique_ptr<ScriptedSocksServer> checkServer_;
  std::unique_ptr<V2rayProcess> proxy_;

 protected:
  int checkPort_ = 0;
  int proxyPort_ = 0;
  std::string probeHostSeen_;
  std::atomic<int> checks_{0};
};

TEST_F(EndToEndTest, ConnectProbeThroughTheTunnelAndDisconnect) {
  auto prefs = std::make_shared<platform::InMemoryPreferenceStore>();
  auto setUp = prefs->setBool("disable_ads", false);  // this v2ray has no geosite rules
  ASSERT_TRUE(settle(setUp));
  EnginePorts ports;
  ports.preferences = preferencesOver(prefs);
  ports.tcp = tcpDialerOver(platform::createTcpConnector());
  ports.http = std::make_shared<FakeHttpGetter>();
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
  fields.port = proxyPort_;
  fields.uuid = kUuid;
  auto server = std::make_shared<VmessConfig>(fields);

  auto connecting = provider->connectToServer(server, "Connecting to Local VMess", "Stop", "Local VMess");
  ASSERT_TRUE(settle(connecting));
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::connected) << provider->error();
  auto lastServer = prefs->getString(kLastServerIdKey);
  ASSERT_TRUE(settle(lastServer));
  EXPECT_EQ(lastServer.get(), "vm-1");
  ASSERT_TRUE(core_ && core_->running());

  auto probe = service->probeTunnel();
  ASSERT_TRUE(settle(probe));
  EXPECT_TRUE(probe.get()) << "the probe did not come through the tunnel";
  EXPECT_EQ(checks_.load(), 1);
  EXPECT_EQ(probeHostSeen_, "connectivity.test");

  auto disconnecting = provider->disconnect();
  ASSERT_TRUE(settle(disconnecting));
  EXPECT_EQ(plugin.methods().back(), "stopXray");
  EXPECT_FALSE(core_->running());
  EXPECT_FALSE(portOpen(10808));
  EXPECT_EQ(provider->connectionInfo().status, ConnectionStatus::disconnected);
}

}  // namespace
}  // namespace app::testing
