// Debian's v2ray as a real peer on this machine: a VMess server on a free local port whose every
// connection is redirected to a local connectivity-check server (answering "GET /generate_204"),
// and the core the scripted plugin runs from the document the application sends. All traffic
// stays on 127.0.0.1.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tests/lib/fixtures/engine_fakes.h"
#include "tests/lib/posix/peer_programs.h"
#include "tests/lib/posix/scripted_socks_server.h"

namespace app::testing {

inline constexpr char kPeerUuid[] = "7c1e4a52-3b6d-4f0e-9a8b-2d5c6e7f8091";

bool v2rayInstalled();

class LocalVmessPeer {
 public:
  // Starts the check server and the VMess server; files go to `folder`.
  explicit LocalVmessPeer(std::filesystem::path folder);
  ~LocalVmessPeer();

  bool started() const { return started_; }
  int proxyPort() const { return proxyPort_; }
  int checks() const { return checks_; }
  std::string probeHostSeen() const;

  // Makes `plugin` answer "startXray" by running the sent document with v2ray (true once its
  // SOCKS inbound listens), "stopXray" by ending it and "getXrayStatus" by whether it runs.
  void serveCore(ScriptedPlugin& plugin);
  bool coreRunning();
  void stopCore();

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ScriptedSocksServer> checkServer_;
  std::unique_ptr<LoggedChild> proxy_;
  std::unique_ptr<LoggedChild> core_;
  int proxyPort_ = 0;
  bool started_ = false;
  std::atomic<int> checks_{0};
  mutable std::mutex mutex_;
  std::string probeHostSeen_;
};

}  // namespace app::testing
