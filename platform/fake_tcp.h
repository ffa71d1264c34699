// Scripted TCP for tests on the virtual-time loop: no sockets, no threads. The test decides
// what each connect gives and feeds the bytes a connection receives.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "platform/tcp.h"

namespace platform {

class ScriptedTcpConnection : public TcpConnection {
 public:
  // Bytes the peer sends: complete a pending read or wait for the next one.
  void receive(std::string bytes);
  // The peer closes its side: pending and later reads give "" once the bytes are used up.
  void receiveEnd();
  // Everything written so far.
  const std::string& written() const { return written_; }

  // Reads never time out on their own here: drive time-outs with timers on the loop.
  toolkit::Future<void> write(std::string bytes, toolkit::Duration timeout) override;
  toolkit::Future<std::string> read(size_t maxBytes, toolkit::Duration timeout) override;
  void close() override;
  bool isClosed() const override { return closed_; }

 private:
  void serve();
  std::deque<std::string> incoming_;
  bool peerEnded_ = false;
  bool closed_ = false;
  std::string written_;
  struct PendingRead {
    size_t maxBytes;
    toolkit::Completer<std::string> completer;
  };
  std::optional<PendingRead> pending_;
};

class FakeTcpConnector : public TcpConnector {
 public:
  // Gives the connection for a host and port, or throws (SocketException Refused, ...).
  using Handler = std::function<std::shared_ptr<TcpConnection>(const std::string& host, uint16_t port)>;
  explicit FakeTcpConnector(Handler handler) : handler_(std::move(handler)) {}
  toolkit::Future<std::shared_ptr<TcpConnection>> connect(std::string host, uint16_t port, toolkit::Duration timeout) override;
  int connects() const { return connects_; }

 private:
  Handler handler_;
  int connects_ = 0;
};

}  // namespace platform
