/*
 * Implements TCP dialing and streaming over plain blocking sockets. Each connect, read and write
 * is packed into a lambda and handed to runBlocking, and the lambda holds its own copies of what
 * it needs. A stream and its pending work share one Socket, so closing the stream and releasing
 * the descriptor are separate events.
 */
#include "posix_tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "toolkit/async/blocking.h"

namespace app::testing {
namespace {

// The descriptor is closed only when the last holder lets go. A worker still inside recv or send
// therefore never sees its number reused for another connection.
struct Socket {
  int fd = -1;
  std::atomic<bool> closed{false};
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

int connectWithTimeout(const std::string& host, uint16_t port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
    throw std::runtime_error("SocketException: Failed host lookup");
  }
  int fd = ::socket(found->ai_family, SOCK_STREAM, 0);
  fcntl(fd, F_SETFL, O_NONBLOCK);
  int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  if (rc != 0 && errno != EINPROGRESS) {
    ::close(fd);
    throw std::runtime_error("SocketException: Connection refused");
  }
  pollfd p{fd, POLLOUT, 0};
  // The connect is non-blocking so that poll can bound it by `timeoutMs`; zero means the time ran
  // out.
  if (::poll(&p, 1, timeoutMs) <= 0) {
    ::close(fd);
    throw std::runtime_error("SocketException: Connection timed out");
  }
  int error = 0;
  socklen_t length = sizeof(error);
  // A failed connect also makes the socket ready, so only SO_ERROR tells success from refusal.
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) {
    ::close(fd);
    throw std::runtime_error(std::string("SocketException: ") + std::strerror(error));
  }
  // Clears O_NONBLOCK, because read and write rely on blocking calls.
  fcntl(fd, F_SETFL, 0);
  return fd;
}

class PosixTcpStream : public TcpStream {
 public:
  explicit PosixTcpStream(int fd) : socket_(std::make_shared<Socket>()) { socket_->fd = fd; }
  ~PosixTcpStream() override { close(); }

  toolkit::Future<void> write(std::string bytes) override {
    auto socket = socket_;
    auto work = [socket, bytes] {
      size_t sent = 0;
      // send may take only part of the bytes, so the rest is offered again until all are sent.
      while (sent < bytes.size()) {
        if (socket->closed) throw std::runtime_error("SocketException: closed");
        ssize_t n = ::send(socket->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("SocketException: write failed");
        sent += static_cast<size_t>(n);
      }
    };
    return toolkit::runBlocking(work);
  }

  toolkit::Future<std::string> read() override {
    auto socket = socket_;
    auto work = [socket] {
      char buffer[4096];
      if (socket->closed) return std::string();
      ssize_t n = ::recv(socket->fd, buffer, sizeof(buffer), 0);
      // The end of the stream, a receive error and a local close all give an empty string.
      if (n <= 0) return std::string();
      return std::string(buffer, static_cast<size_t>(n));
    };
    return toolkit::runBlocking(work);
  }

  void close() override {
    // shutdown wakes a worker blocked in recv; the exchange makes repeated calls harmless.
    if (!socket_->closed.exchange(true)) ::shutdown(socket_->fd, SHUT_RDWR);
  }

 private:
  std::shared_ptr<Socket> socket_;
};

}  // namespace

toolkit::Future<std::shared_ptr<TcpStream>> PosixTcpDialer::connect(const std::string& host, uint16_t port,
                                                                    toolkit::Duration timeout) {
  auto work = [host, port, ms = static_cast<int>(timeout.count())] { return connectWithTimeout(host, port, ms); };
  int fd = co_await toolkit::runBlocking(work);
  co_return std::make_shared<PosixTcpStream>(fd);
}

}  // namespace app::testing
