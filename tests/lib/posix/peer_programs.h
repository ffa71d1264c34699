// Real programs run as peers by the host tests (v2ray, ss-server, trojan), and the loopback ports
// they meet on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace app::testing {

// The SOCKS inbound of every generated client document.
inline constexpr int kLocalSocksPort = 10808;

// Something accepts connections on 127.0.0.1:`port`.
bool portOpen(int port);
// Polls `condition` in real time.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
// A port of 127.0.0.1 that nothing listened on a moment ago.
int freePort();

// A program found on the search path, its standard output and error in `log`, with this process's
// environment and `env` over it; ended (SIGTERM, then SIGKILL) when stopped or dropped.
class LoggedChild {
 public:
  LoggedChild(std::vector<std::string> argv, std::filesystem::path log,
              const std::map<std::string, std::string>& env = {});
  ~LoggedChild() { stop(); }
  LoggedChild(const LoggedChild&) = delete;
  LoggedChild& operator=(const LoggedChild&) = delete;

  bool running() const;
  void stop();
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

// 127.0.0.1:10808 is fixed: test programs on this machine take this lock before they use it.
class SocksPortLock {
 public:
  SocksPortLock();
  ~SocksPortLock();
  SocksPortLock(const SocksPortLock&) = delete;
  SocksPortLock& operator=(const SocksPortLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace app::testing
