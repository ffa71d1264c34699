/*
 * Gives blocking calls with time-outs on top of non-blocking Winsock sockets. Each operation is
 * tried first, and only when it would block does the thread wait on two events: one for network
 * activity, one that close() or a stop request sets. Every wake-up leads to another try, so a
 * wake-up for some other reason does no harm. Time-outs are turned into a deadline once per call,
 * and failures are thrown as a SocketException whose kind tells a refusal, a time-out and a close
 * apart.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/winsock.h"
#include "platform/resolve.h"
#include "platform/socket.h"

namespace platform {

using Kind = SocketException::Kind;
using Clock = std::chrono::steady_clock;

// Owns the socket and both events. Each member is tested against its own empty value, so a handle
// that is only partly set up when an exception is thrown is still released correctly.
struct BlockingSocket::Handle {
  SOCKET s = INVALID_SOCKET;
  WSAEVENT socketEvent = WSA_INVALID_EVENT;
  HANDLE wakeEvent = nullptr;  // set by close() to wake a waiting call
  ~Handle() {
    if (s != INVALID_SOCKET) closesocket(s);
    if (socketEvent != WSA_INVALID_EVENT) WSACloseEvent(socketEvent);
    if (wakeEvent) CloseHandle(wakeEvent);
  }
};

namespace {

std::string errorText(const std::string& what, int err) { return what + " failed (error " + std::to_string(err) + ")"; }

Kind kindOf(int err) {
  switch (err) {
    case WSAECONNREFUSED: return Kind::Refused;
    case WSAETIMEDOUT: return Kind::Timeout;
    default: return Kind::Other;
  }
}

// Fractions of a millisecond are cut off, and a passed deadline gives 0. Without that test, -5
// would become 4294967291, a wait of weeks.
DWORD remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<DWORD>(left);
}

// Waits for a network event or the wake event; the network events seen, or 0 on time-out.
// Throws Closed when woken by close().
long waitEvents(BlockingSocket::Handle& h, DWORD timeoutMs, int* errors, const std::atomic<bool>& closed) {
  HANDLE events[2] = {h.socketEvent, h.wakeEvent};
  DWORD rc = WaitForMultipleObjects(2, events, FALSE, timeoutMs);
  // Tested before the wait result, since either event may have ended the wait. Whoever sets the
  // wake event must raise the flag first, or the wake-up would be taken for a failed wait.
  if (closed) throw SocketException(Kind::Closed, "connection closed");
  if (rc == WAIT_TIMEOUT) return 0;
  if (rc != WAIT_OBJECT_0) throw SocketException(Kind::Other, errorText("WaitForMultipleObjects", static_cast<int>(GetLastError())));
  WSANETWORKEVENTS seen{};
  // This call also resets the socket event; without it the next wait would return at once.
  if (WSAEnumNetworkEvents(h.s, h.socketEvent, &seen) != 0)
    throw SocketException(Kind::Other, errorText("WSAEnumNetworkEvents", WSAGetLastError()));
  if (errors) {
    for (int i = 0; i < FD_MAX_EVENTS; ++i) errors[i] = seen.iErrorCode[i];
  }
  // The event can be set with no network events recorded. -1 keeps that apart from 0, which means
  // time-out, and makes the callers try again.
  return seen.lNetworkEvents ? seen.lNetworkEvents : -1;
}

SocketException givenUp() { return SocketException(Kind::Closed, "connect given up"); }

// Waits for a connect under way to end: the network events seen (their errors in `errors`), or 0
// at the deadline. Throws Closed once `stop` is raised.
long waitConnected(BlockingSocket::Handle& h, Clock::time_point deadline, int* errors, const std::stop_token& stop) {
  // Declared before the callback, so it is destroyed after it. The callback's destructor waits for
  // a run in progress on another thread, so the flag and the event outlive their use. If stop was
  // requested already, the callback runs right here.
  std::atomic<bool> stopped{false};
  std::stop_callback wake(stop, [&stopped, event = h.wakeEvent] {
    stopped = true;
    SetEvent(event);
  });
  long seen;
  try {
    // Goes on until the deadline or FD_CONNECT. The test for a positive value is needed because -1
    // has all bits set and would look like FD_CONNECT.
    do seen = waitEvents(h, remainingMs(deadline), errors, stopped);
    while (seen != 0 && !(seen > 0 && (seen & FD_CONNECT)));
  } catch (const SocketException&) {
    // waitEvents reports a stop as a closed connection; here it gets the message for a connect
    // given up. Other failures pass through unchanged.
    if (stopped) throw givenUp();
    throw;
  }
  return seen;
}

}  // namespace

BlockingSocket::BlockingSocket(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
BlockingSocket::~BlockingSocket() = default;

std::unique_ptr<BlockingSocket> BlockingSocket::connect(const std::string& host, uint16_t port, Millis timeout,
                                                       const std::stop_token& stop) {
  quorvel::EnsureWinsock();
  // Set before the name lookup, so the time that takes counts too. All addresses share this one
  // deadline.
  auto deadline = Clock::now() + timeout;
  if (stop.stop_requested()) throw givenUp();
  auto addresses = resolveTcp(host, port, timeout, stop);
  // Holds the latest failure, thrown when no address is left. With an empty address list, this
  // first text is what the caller sees.
  SocketException last(Kind::Other, "no address to connect to");
  for (const auto& address : addresses) {
    if (stop.stop_requested()) throw givenUp();
    auto h = std::make_unique<Handle>();
    // The no-inherit flag keeps child processes from receiving the socket and holding the
    // connection open.
    h->s = WSASocketW(address.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (h->s == INVALID_SOCKET) throw SocketException(Kind::Other, errorText("socket", WSAGetLastError()));
    h->socketEvent = WSACreateEvent();
    h->wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (h->socketEvent == WSA_INVALID_EVENT || !h->wakeEvent ||
        WSAEventSelect(h->s, h->socketEvent, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) != 0)
      throw SocketException(Kind::Other, errorText("WSAEventSelect", WSAGetLastError()));
    // Turns off the gathering of small writes, so short messages are sent without delay.
    BOOL one = TRUE;
    setsockopt(h->s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    int rc = ::connect(h->s, reinterpret_cast<const sockaddr*>(address.sockaddrBytes.data()),
                       static_cast<int>(address.sockaddrBytes.size()));
    // WSAEventSelect made the socket non-blocking, so WSAEWOULDBLOCK means the connect is under
    // way. Any other error rules out just this address.
    if (rc != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
      int err = WSAGetLastError();
      last = SocketException(kindOf(err), errorText("connect", err));
      continue;
    }
    if (rc != 0) {
      int errors[FD_MAX_EVENTS] = {};
      const long seen = waitConnected(*h, deadline, errors, stop);
      // The deadline is used up for the other addresses as well, so none of them is tried.
      if (seen == 0) throw SocketException(Kind::Timeout, "connect timed out");
      if (int err = errors[FD_CONNECT_BIT]; err != 0) {
        last = SocketException(kindOf(err), errorText("connect", err));
        // With no time left, the real cause, such as a refusal, is thrown instead of a time-out.
        if (remainingMs(deadline) == 0) break;
        continue;
      }
    }
    return std::unique_ptr<BlockingSocket>(new BlockingSocket(std::move(h)));
  }
  throw last;
}

void BlockingSocket::checkOpen() const {
  if (closed_) throw SocketException(Kind::Closed, "connection closed");
}

// The unnamed direction is not used: any network event gives true, and the caller finds out by
// trying again. False means time-out.
bool BlockingSocket::waitReady(bool, Millis timeout) {
  long seen = waitEvents(*handle_, static_cast<DWORD>(timeout.count()), nullptr, closed_);
  return seen != 0;
}

// The timeout covers the whole text, not each send. When it runs out, part of the bytes may have
// been sent already.
void BlockingSocket::writeAll(std::string_view bytes, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    checkOpen();
    // At most 1 MiB goes into one send, which also keeps the size within int. 2.5 MiB takes at
    // least three rounds.
    int chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<int>(bytes.size());
    int n = ::send(handle_->s, bytes.data(), chunk, 0);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    int err = WSAGetLastError();
    if (err != WSAEWOULDBLOCK) throw SocketException(kindOf(err), errorText("send", err));
    // Waiting makes sense only after a send that would block, as that is what makes Winsock report
    // FD_WRITE again.
    if (!waitReady(true, std::chrono::milliseconds(remainingMs(deadline)))) throw SocketException(Kind::Timeout, "write timed out");
  }
}

// Returns as soon as some bytes are there, often fewer than maxBytes. For a non-zero maxBytes, an
// empty string means that the other side has ended its stream.
std::string BlockingSocket::readSome(size_t maxBytes, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  std::string buffer(maxBytes, '\0');
  int size = maxBytes > 0x100000 ? 0x100000 : static_cast<int>(maxBytes);
  for (;;) {
    checkOpen();
    int n = ::recv(handle_->s, buffer.data(), size, 0);
    if (n >= 0) {
      if (n == 0) checkOpen();  // the end of the stream made by our own close(), on another thread
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    int err = WSAGetLastError();
    // Our own close() on another thread can cause these errors too; then the caller gets Closed
    // instead of Other.
    if (err == WSAECONNRESET || err == WSAESHUTDOWN) {
      if (closed_) checkOpen();
      throw SocketException(Kind::Other, errorText("recv", err));
    }
    if (err != WSAEWOULDBLOCK) throw SocketException(kindOf(err), errorText("recv", err));
    if (!waitReady(false, std::chrono::milliseconds(remainingMs(deadline)))) throw SocketException(Kind::Timeout, "read timed out");
  }
}

void BlockingSocket::close() {
  // The flag goes up before the event is set, as waitEvents relies on it. A second call does
  // nothing. The handles stay open until the destructor, so a call still running on another thread
  // does not lose them.
  if (closed_.exchange(true)) return;
  ::shutdown(handle_->s, SD_BOTH);
  SetEvent(handle_->wakeEvent);
}

// Deriving from the socket's handle gives the listener the same clean-up and lets waitEvents serve
// both.
struct BlockingListener::Handle : BlockingSocket::Handle {};

BlockingListener::BlockingListener(std::unique_ptr<Handle> handle, uint16_t port) : handle_(std::move(handle)), port_(port) {}
BlockingListener::~BlockingListener() = default;

std::unique_ptr<BlockingListener> BlockingListener::listenLoopback(uint16_t port) {
  quorvel::EnsureWinsock();
  auto h = std::make_unique<Handle>();
  h->s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (h->s == INVALID_SOCKET) throw SocketException(Kind::Other, errorText("socket", WSAGetLastError()));
  // Must be set before bind. It keeps other sockets from binding the same port while this one
  // holds it.
  BOOL exclusive = TRUE;
  setsockopt(h->s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(h->s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(h->s, 16) != 0)
    throw SocketException(Kind::Other, errorText("listen on 127.0.0.1:" + std::to_string(port), WSAGetLastError()));
  h->socketEvent = WSACreateEvent();
  h->wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (h->socketEvent == WSA_INVALID_EVENT || !h->wakeEvent || WSAEventSelect(h->s, h->socketEvent, FD_ACCEPT) != 0)
    throw SocketException(Kind::Other, errorText("WSAEventSelect", WSAGetLastError()));
  // Port 0 lets the system pick a free one, so the real number is read back after bind.
  int length = sizeof address;
  getsockname(h->s, reinterpret_cast<sockaddr*>(&address), &length);
  return std::unique_ptr<BlockingListener>(new BlockingListener(std::move(h), ntohs(address.sin_port)));
}

std::unique_ptr<BlockingSocket> BlockingListener::accept(Millis timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (closed_) throw SocketException(Kind::Closed, "listener closed");
    SOCKET s = ::accept(handle_->s, nullptr, nullptr);
    if (s != INVALID_SOCKET) {
      // The handle takes over the accepted socket at once, so a failure in the set-up below closes
      // it.
      auto socket = std::make_unique<BlockingSocket::Handle>();
      socket->s = s;
      socket->socketEvent = WSACreateEvent();
      socket->wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      // The accepted socket inherits the listener's event selection: give it its own.
      if (socket->socketEvent == WSA_INVALID_EVENT || !socket->wakeEvent ||
          WSAEventSelect(s, socket->socketEvent, FD_READ | FD_WRITE | FD_CLOSE) != 0)
        throw SocketException(Kind::Other, errorText("WSAEventSelect", WSAGetLastError()));
      return std::unique_ptr<BlockingSocket>(new BlockingSocket(std::move(socket)));
    }
    int err = WSAGetLastError();
    // WSAECONNRESET means that a client left before it was accepted. That is no fault of the
    // listener, so it keeps waiting for the next one.
    if (err != WSAEWOULDBLOCK && err != WSAECONNRESET) throw SocketException(Kind::Other, errorText("accept", err));
    long seen = waitEvents(*handle_, remainingMs(deadline), nullptr, closed_);
    if (seen == 0) throw SocketException(Kind::Timeout, "no connection in time");
  }
}

void BlockingListener::close() {
  if (closed_.exchange(true)) return;
  SetEvent(handle_->wakeEvent);
}

}  // namespace platform
