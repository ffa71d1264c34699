#include "tests/lib/posix/v2ray_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "lib/utils/json_fields.h"

extern char** environ;

namespace app::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

int freePort() {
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

bool v2rayInstalled() { return fs::exists("/usr/bin/v2ray"); }

V2rayProcess::V2rayProcess(const fs::path& config, const fs::path& log) {
  std::vector<std::string> argv = {"/usr/bin/v2ray", "-config", config.string()};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

bool V2rayProcess::running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

void V2rayProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!waitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 3s)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

SocksPortLock::SocksPortLock() {
  fd_ = ::open("/tmp/quorvel-socks-10808.lock", O_CREAT | O_RDWR, 0666);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

SocksPortLock::~SocksPortLock() {
  if (fd_ >= 0) ::close(fd_);
}

LocalVmessPeer::LocalVmessPeer(fs::path folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  checkServer_ = std::make_unique<ScriptedSocksServer>([this](ScriptedSocksServer::Peer& peer, ScriptedSocksServer&) {
    std::string request = peer.readUntil("\r\n\r\n");
    if (request.rfind("GET /generate_204 HTTP/1.1\r\n", 0) != 0) return;
    auto host = request.find("Host: ");
    if (host != std::string::npos) {
      std::lock_guard lock(mutex_);
      probeHostSeen_ = request.substr(host + 6, request.find("\r\n", host) - host - 6);
    }
    ++checks_;
    peer.send("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  });
  const int checkPort = checkServer_->port();
  proxyPort_ = freePort();
  Json server = {
      {"log", {{"loglevel", "warning"}}},
      {"inbounds", {{{"listen", "127.0.0.1"}, {"port", proxyPort_}, {"protocol", "vmess"},
                     {"settings", {{"clients", {{{"id", kPeerUuid}, {"alterId", 0}}}}}}}}},
      {"outbounds",
       {{{"protocol", "freedom"}, {"settings", {{"redirect", "127.0.0.1:" + std::to_string(checkPort)}}}}}}};
  std::ofstream(folder_ / "server.json") << server.dump();
  proxy_ = std::make_unique<V2rayProcess>(folder_ / "server.json", folder_ / "server.log");
  started_ = waitFor([this] { return portOpen(proxyPort_); });
}

LocalVmessPeer::~LocalVmessPeer() {
  stopCore();
  proxy_.reset();
  checkServer_.reset();
}

std::string LocalVmessPeer::probeHostSeen() const {
  std::lock_guard lock(mutex_);
  return probeHostSeen_;
}

void LocalVmessPeer::serveCore(ScriptedPlugin& plugin) {
  plugin.on("startXray", [this](const EncodableValue& arguments, ScriptedPlugin::Reply reply) {
    const auto& map = std::get<EncodableMap>(arguments);
    std::ofstream(folder_ / "xray_config.json") << std::get<std::string>(map.at(EncodableValue("config")));
    core_ = std::make_unique<V2rayProcess>(folder_ / "xray_config.json", folder_ / "core.log");
    reply->Success(EncodableValue(waitFor([] { return portOpen(kLocalSocksPort); })));
  });
  plugin.on("stopXray", [this](const EncodableValue&, ScriptedPlugin::Reply reply) {
    stopCore();
    reply->Success(EncodableValue(true));
  });
  plugin.on("getXrayStatus", [this](const EncodableValue&, ScriptedPlugin::Reply reply) {
    reply->Success(EncodableValue(coreRunning() ? "running" : "stopped"));
  });
}

bool LocalVmessPeer::coreRunning() { return core_ && core_->running(); }

void LocalVmessPeer::stopCore() {
  if (core_) core_->stop();
}

}  // namespace app::testing
