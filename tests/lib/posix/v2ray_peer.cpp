/*
 * Builds a local chain for end-to-end tests: a core process started on the plugin's request, a
 * VMess server process, and a check server inside the test. The VMess server redirects its
 * outgoing traffic to the check server, which counts the requests and notes their Host header. The
 * check server is started first because its port goes into the VMess server's configuration.
 */
#include "tests/lib/posix/v2ray_peer.h"

#include <fstream>
#include <vector>

#include "lib/utils/json_fields.h"

namespace app::testing {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<LoggedChild> v2ray(const fs::path& config, const fs::path& log) {
  return std::make_unique<LoggedChild>(std::vector<std::string>{"/usr/bin/v2ray", "-config", config.string()}, log);
}

}  // namespace

bool v2rayInstalled() { return fs::exists("/usr/bin/v2ray"); }

LocalVmessPeer::LocalVmessPeer(fs::path folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  checkServer_ = std::make_unique<ScriptedSocksServer>([this](ScriptedSocksServer::Peer& peer, ScriptedSocksServer&) {
    std::string request = peer.readUntil("\r\n\r\n");
    // Anything else is closed without an answer and is not counted.
    if (request.rfind("GET /generate_204 HTTP/1.1\r\n", 0) != 0) return;
    auto host = request.find("Host: ");
    if (host != std::string::npos) {
      std::lock_guard lock(mutex_);
      // The 6 is the length of "Host: ". With the header at 28 and its line ending at 46, 46 - 28
      // - 6 = 12 characters are taken, as in "check-a.test".
      probeHostSeen_ = request.substr(host + 6, request.find("\r\n", host) - host - 6);
    }
    // Counted before the answer is sent, so whoever has the 204 also finds it in checks().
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
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // v2ray reads it.
  std::ofstream(folder_ / "server.json") << server.dump();
  proxy_ = v2ray(folder_ / "server.json", folder_ / "server.log");
  started_ = waitFor([this] { return portOpen(proxyPort_); });
}

LocalVmessPeer::~LocalVmessPeer() {
  stopCore();
  proxy_.reset();
  // Ends the server's thread before the mutex and string its script uses are destroyed; they are
  // declared later and so would go first.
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
    core_ = v2ray(folder_ / "xray_config.json", folder_ / "core.log");
    // Replies only when the SOCKS port accepts connections or the wait has run out, so success
    // means the core can be used.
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
  // The object is kept, so coreRunning() can still ask it; before the first start there is nothing
  // to stop.
  if (core_) core_->stop();
}

}  // namespace app::testing
