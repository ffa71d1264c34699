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
#include "tests/lib/posix/scripted_socks_server.h"

namespace app::testing {

inline constexpr int kLocalSocksPort = 10808;
inline constexpr char kPeerUuid[] = "7c1e4a52-3b6d-4f0e-9a8b-2d5c6e7f8091";

bool portOpen(int port);
// Polls `condition` in real time.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
int freePort();
bool v2rayInstalled();

// `v2ray -config <file>` with its output in a log file; ended when dropped.
class V2rayProcess {
 public:
  V2rayProcess(const std::filesystem::path& config, const std::filesystem::path& log);
  ~V2rayProcess() { stop(); }
  V2rayProcess(const V2rayProcess&) = delete;
  V2rayProcess& operator=(const V2rayProcess&) = delete;

  bool running();
  void stop();

 private:
  int pid_ = -1;
};

// 127.0.0.1:10808 is fixed: test programs on this machine take this lock before they use it.
class SocksPortLock {
 public:
  SocksPortLock();
  ~SocksPortLock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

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
  std::unique_ptr<V2rayProcess> proxy_;
  std::unique_ptr<V2rayProcess> core_;
  int proxyPort_ = 0;
  bool started_ = false;
  std::atomic<int> checks_{0};
  mutable std::mutex mutex_;
  std::string probeHostSeen_;
};

}  // namespace app::testing
