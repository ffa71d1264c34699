/*
 * Gives blocking TCP calls with timeouts on top of non-blocking descriptors. Each call tries the
 * operation first and, when it would block, polls the descriptor together with the read end of a
 * wake pipe until a deadline fixed at the start of the call. close() sets closed_ and then writes
 * a byte to that pipe, so a call waiting on another thread returns and throws Closed. The byte is
 * not read back, so the pipe stays readable for later waits too. Descriptors are closed when the
 * Handle is destroyed, not by close().
 */
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/resolve.h"
#include "platform/socket.h"

namespace platform {

using Kind = SocketException::Kind;
using Clock = std::chrono::steady_clock;

// Owns its descriptors, with -1 for one not opened, so a Handle dropped halfway through its set-up
// closes just what it got.
struct BlockingSocket::Handle {
  int fd = -1;
  int wake[2] = {-1, -1};  // written by close() to wake a waiting call
  ~Handle() {
    if (fd >= 0) ::close(fd);
    if (wake[0] >= 0) ::close(wake[0]);
    if (wake[1] >= 0) ::close(wake[1]);
  }
};

namespace {

std::string errorText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

Kind kindOf(int err) {
  switch (err) {
    case ECONNREFUSED: return Kind::Refused;
    case ETIMEDOUT: return Kind::Timeout;
    default: return Kind::Other;
  }
}

// Never negative, because poll takes a negative timeout as waiting without end. Parts of a
// millisecond are cut off: 0.9 ms left gives 0.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

SocketException givenUp() { return SocketException(Kind::Closed, "connect given up"); }

// Waits for a connect under way to end: true when it did, false at the deadline. Throws Closed
// once `stop` is raised.
bool waitConnected(BlockingSocket::Handle& handle, Clock::time_point deadline, const std::stop_token& stop) {
  std::atomic<bool> stopped{false};
  int ready;
  {
    // If stop was raised already, the callback runs right here in the constructor. Its destructor
    // waits for a callback running on another thread, so after this block `stopped` is settled and
    // nothing uses the local flag or the pipe any more.
    std::stop_callback wake(stop, [&stopped, fd = handle.wake[1]] {
      stopped = true;
      char byte = 1;
      [[maybe_unused]] auto ignored = ::write(fd, &byte, 1);
    });
    pollfd p[2] = {{handle.fd, POLLOUT, 0}, {handle.wake[0], POLLIN, 0}};
    do ready = ::poll(p, 2, remainingMs(deadline));
    while (ready < 0 && errno == EINTR && !stopped);
  }
  if (stopped) throw givenUp();
  // A poll error also counts as ended; connect() then asks the socket itself for its outcome.
  return ready != 0;
}

}  // namespace

BlockingSocket::BlockingSocket(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
BlockingSocket::~BlockingSocket() = default;

// Tries the resolved addresses in order and returns the first that connects. One deadline covers
// resolving and all tries. When every address fails, the error of the last one tried is thrown, or
// "no address to connect to" when there was none.
std::unique_ptr<BlockingSocket> BlockingSocket::connect(const std::string& host, uint16_t port, Millis timeout,
                                                       const std::stop_token& stop) {
  auto deadline = Clock::now() + timeout;
  if (stop.stop_requested()) throw givenUp();
  auto addresses = resolveTcp(host, port, timeout, stop);
  SocketException last(Kind::Other, "no address to connect to");
  for (const auto& address : addresses) {
    if (stop.stop_requested()) throw givenUp();
    auto handle = std::make_unique<Handle>();
    handle->fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (handle->fd < 0 || ::pipe2(handle->wake, O_CLOEXEC | O_NONBLOCK) != 0)
      throw SocketException(Kind::Other, errorText("socket", errno));
    int one = 1;
    ::setsockopt(handle->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int rc = ::connect(handle->fd, reinterpret_cast<const sockaddr*>(address.sockaddrBytes.data()),
                       static_cast<socklen_t>(address.sockaddrBytes.size()));
    if (rc != 0 && errno != EINPROGRESS) {
      last = SocketException(kindOf(errno), errorText("connect", errno));
      continue;
    }
    // rc is 0 when the connection was made at once; otherwise it is still under way.
    if (rc != 0) {
      // The deadline is shared, so running out of time here ends the whole call, with no try of
      // the remaining addresses.
      if (!waitConnected(*handle, deadline, stop)) throw SocketException(Kind::Timeout, "connect timed out");
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(handle->fd, SOL_SOCKET, SO_ERROR, &err, &len);
      // Being writable means only that the attempt ended; SO_ERROR tells whether it succeeded.
      if (err != 0) {
        last = SocketException(kindOf(err), errorText("connect", err));
        if (remainingMs(deadline) == 0) break;
        continue;
      }
    }
    return std::unique_ptr<BlockingSocket>(new BlockingSocket(std::move(handle)));
  }
  throw last;
}

void BlockingSocket::checkOpen() const {
  if (closed_) throw SocketException(Kind::Closed, "connection closed");
}

bool BlockingSocket::waitReady(bool forWrite, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd p[2] = {{handle_->fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0}, {handle_->wake[0], POLLIN, 0}};
    int ready = ::poll(p, 2, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw SocketException(Kind::Other, errorText("poll", errno));
    // Checked before the result of poll is judged, so a close made during the wait is reported as
    // Closed, not as readiness or a timeout.
    checkOpen();
    if (ready == 0) return false;
    return true;
  }
}

// send may take just a part: of 10 bytes it may accept 4, and the loop goes on with the other 6.
// After a timeout some bytes may already have been sent.
void BlockingSocket::writeAll(std::string_view bytes, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    checkOpen();
    // MSG_NOSIGNAL turns a write to a connection closed by the peer into an EPIPE error; without
    // it SIGPIPE would by default end the process.
    ssize_t n = ::send(handle_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw SocketException(kindOf(errno), errorText("send", errno));
    if (!waitReady(true, std::chrono::milliseconds(remainingMs(deadline))))
      throw SocketException(Kind::Timeout, "write timed out");
  }
}

// Returns as soon as some bytes are there, up to maxBytes. An empty string means that the peer
// ended the stream.
std::string BlockingSocket::readSome(size_t maxBytes, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  std::string buffer(maxBytes, '\0');
  for (;;) {
    checkOpen();
    ssize_t n = ::recv(handle_->fd, buffer.data(), buffer.size(), 0);
    if (n >= 0) {
      if (n == 0) checkOpen();  // the end of the stream made by our own close(), on another thread
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw SocketException(kindOf(errno), errorText("recv", errno));
    if (!waitReady(false, std::chrono::milliseconds(remainingMs(deadline))))
      throw SocketException(Kind::Timeout, "read timed out");
  }
}

void BlockingSocket::close() {
  // Only the first call acts. The flag must be set before the wake byte is written, or the woken
  // thread could find the socket still open and carry on.
  if (closed_.exchange(true)) return;
  ::shutdown(handle_->fd, SHUT_RDWR);
  char byte = 1;
  [[maybe_unused]] auto ignored = ::write(handle_->wake[1], &byte, 1);
}

struct BlockingListener::Handle : BlockingSocket::Handle {};

BlockingListener::BlockingListener(std::unique_ptr<Handle> handle, uint16_t port) : handle_(std::move(handle)), port_(port) {}
BlockingListener::~BlockingListener() = default;

// Port 0 lets the system choose a free port. The loopback address keeps the listener out of reach
// of other machines.
std::unique_ptr<BlockingListener> BlockingListener::listenLoopback(uint16_t port) {
  auto h = std::make_unique<Handle>();
  h->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (h->fd < 0 || ::pipe2(h->wake, O_CLOEXEC | O_NONBLOCK) != 0) throw SocketException(Kind::Other, errorText("socket", errno));
  int one = 1;
  ::setsockopt(h->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(h->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(h->fd, 16) != 0)
    throw SocketException(Kind::Other, errorText("listen on 127.0.0.1:" + std::to_string(port), errno));
  // Reads back the port really bound, which differs from the argument when that was 0.
  socklen_t length = sizeof address;
  ::getsockname(h->fd, reinterpret_cast<sockaddr*>(&address), &length);
  return std::unique_ptr<BlockingListener>(new BlockingListener(std::move(h), ntohs(address.sin_port)));
}

std::unique_ptr<BlockingSocket> BlockingListener::accept(Millis timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (closed_) throw SocketException(Kind::Closed, "listener closed");
    // On Linux an accepted socket does not inherit the listener's flags, so non-blocking is asked
    // for again; the timeouts of BlockingSocket depend on it.
    int fd = ::accept4(handle_->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      auto socket = std::make_unique<BlockingSocket::Handle>();
      socket->fd = fd;
      if (::pipe2(socket->wake, O_CLOEXEC | O_NONBLOCK) != 0) throw SocketException(Kind::Other, errorText("pipe", errno));
      return std::unique_ptr<BlockingSocket>(new BlockingSocket(std::move(socket)));
    }
    // ECONNABORTED means that a client left before it was accepted, which is no reason to stop
    // listening.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
      throw SocketException(Kind::Other, errorText("accept", errno));
    pollfd p[2] = {{handle_->fd, POLLIN, 0}, {handle_->wake[0], POLLIN, 0}};
    int ready = ::poll(p, 2, remainingMs(deadline));
    if (closed_) throw SocketException(Kind::Closed, "listener closed");
    if (ready == 0) throw SocketException(Kind::Timeout, "no connection in time");
  }
}

void BlockingListener::close() {
  if (closed_.exchange(true)) return;
  char byte = 1;
  [[maybe_unused]] auto ignored = ::write(handle_->wake[1], &byte, 1);
}

}  // namespace platform
