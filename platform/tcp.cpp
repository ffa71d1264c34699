/*
 * Turns the blocking sockets into futures by running each connect, read, write and accept on the
 * blocking pool. Each closure holds its own shared_ptr to the socket or listener, so the object
 * outlives the wrapper while a call is pending. Closing acts directly on the shared socket from
 * the calling thread, which is what wakes a waiting worker.
 */
#include "platform/tcp.h"

#include <stop_token>

#include "toolkit/async/blocking.h"

namespace platform {
namespace {

// Closes a socket or listener when the program ends (the blocking pool's stop): the call waiting
// on it then fails with Closed.
template <class Closable>
struct CloseAtEnd {
  std::shared_ptr<Closable> closable;
  void operator()() const { closable->close(); }
};

class SystemTcpConnection : public TcpConnection {
 public:
  explicit SystemTcpConnection(std::shared_ptr<BlockingSocket> socket) : socket_(std::move(socket)) {}
  // Closing here matters because a pending call still shares the socket: dropping this reference
  // alone would leave that call waiting until its time-out.
  ~SystemTcpConnection() override { socket_->close(); }

  toolkit::Future<void> write(std::string bytes, toolkit::Duration timeout) override {
    auto work = [socket = socket_, bytes = std::move(bytes), timeout](std::stop_token end) {
      // Registered before the write starts. If the stop was already requested, the callback runs
      // right here and the write finds the socket closed. Its destructor unregisters it when the
      // work ends, so a later stop does not close a socket that is merely idle.
      std::stop_callback closing(end, CloseAtEnd<BlockingSocket>{socket});
      socket->writeAll(bytes, timeout);
    };
    return toolkit::runBlocking(std::move(work));
  }
  toolkit::Future<std::string> read(size_t maxBytes, toolkit::Duration timeout) override {
    auto work = [socket = socket_, maxBytes, timeout](std::stop_token end) {
      std::stop_callback closing(end, CloseAtEnd<BlockingSocket>{socket});
      return socket->readSome(maxBytes, timeout);
    };
    return toolkit::runBlocking(std::move(work));
  }
  void close() override { socket_->close(); }
  bool isClosed() const override { return socket_->isClosed(); }

 private:
  std::shared_ptr<BlockingSocket> socket_;  // shared with the worker threads of pending calls
};

class SystemTcpConnector : public TcpConnector {
 public:
  toolkit::Future<std::shared_ptr<TcpConnection>> connect(std::string host, uint16_t port, toolkit::Duration timeout) override {
    auto work = [host = std::move(host), port, timeout](std::stop_token end) -> std::shared_ptr<TcpConnection> {
      // No socket exists yet for a callback to close, so the stop token goes into connect itself,
      // covering name resolution as well.
      std::shared_ptr<BlockingSocket> socket = BlockingSocket::connect(host, port, timeout, end);
      return std::make_shared<SystemTcpConnection>(std::move(socket));
    };
    return toolkit::runBlocking(std::move(work));
  }
};

class SystemTcpListener : public TcpListener {
 public:
  explicit SystemTcpListener(std::shared_ptr<BlockingListener> listener) : listener_(std::move(listener)) {}
  ~SystemTcpListener() override { listener_->close(); }
  uint16_t port() const override { return listener_->port(); }
  toolkit::Future<std::shared_ptr<TcpConnection>> accept(toolkit::Duration timeout) override {
    auto work = [listener = listener_, timeout](std::stop_token end) -> std::shared_ptr<TcpConnection> {
      std::stop_callback closing(end, CloseAtEnd<BlockingListener>{listener});
      // Becomes a shared_ptr because the connection shares the socket with its later reads and
      // writes.
      std::shared_ptr<BlockingSocket> socket = listener->accept(timeout);
      return std::make_shared<SystemTcpConnection>(std::move(socket));
    };
    return toolkit::runBlocking(std::move(work));
  }
  void close() override { listener_->close(); }

 private:
  std::shared_ptr<BlockingListener> listener_;
};

}  // namespace

std::shared_ptr<TcpConnector> createTcpConnector() { return std::make_shared<SystemTcpConnector>(); }

std::shared_ptr<TcpListener> listenOnLoopback(uint16_t port) {
  // Binding runs on the calling thread, so a taken port throws from this call and not through a
  // future.
  return std::make_shared<SystemTcpListener>(std::shared_ptr<BlockingListener>(BlockingListener::listenLoopback(port)));
}

}  // namespace platform
