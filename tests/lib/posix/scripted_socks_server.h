// A local TCP server on 127.0.0.1 that plays a SOCKS5 inbound by a script, for probe tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace app::testing {

class ScriptedSocksServer {
 public:
  // Reads exactly n bytes (less when the peer closed); sends bytes.
  struct Peer {
    int fd;
    std::string read(size_t n);
    std::string readUntil(const std::string& end);
    void send(const std::string& bytes);
    // Waits until the other side closes.
    void waitForClose();
  };
  using Script = std::function<void(Peer& peer, ScriptedSocksServer& server)>;

  explicit ScriptedSocksServer(Script script);
  ~ScriptedSocksServer();

  uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  std::string received() const;
  void record(const std::string& bytes);
  std::atomic<bool> greeted{false};

 private:
  Script script_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// The standard exchange up to the HTTP answer: greeting accepted, connect answered with
// `reply`, then the request read and `answer` sent.
void socksExchange(ScriptedSocksServer::Peer& peer, ScriptedSocksServer& server, const std::string& reply,
                   const std::string& answer);

}  // namespace app::testing
