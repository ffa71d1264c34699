// TCP connections for the application: connect with a time-out (the name is resolved on a
// worker thread), read and write with time-outs, close from the loop at any moment. A connect,
// read, write or accept under way when the program ends (the blocking pool's shutdown) fails
// with Closed at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/socket.h"
#include "toolkit/async/event_loop.h"
#include "toolkit/async/future.h"

namespace platform {

class TcpConnection {
 public:
  virtual ~TcpConnection() = default;
  // Fails with SocketException (Timeout, Closed, ...).
  virtual toolkit::Future<void> write(std::string bytes, toolkit::Duration timeout) = 0;
  // Up to maxBytes as soon as some arrive; "" when the peer has closed its side.
  virtual toolkit::Future<std::string> read(size_t maxBytes, toolkit::Duration timeout) = 0;
  // Ends the connection; a pending read or write fails with Closed. Any thread, idempotent.
  virtual void close() = 0;
  virtual bool isClosed() const = 0;
};

class TcpConnector {
 public:
  virtual ~TcpConnector() = default;
  // Fails with SocketException: Resolve, Refused, Timeout or Other.
  virtual toolkit::Future<std::shared_ptr<TcpConnection>> connect(std::string host, uint16_t port, toolkit::Duration timeout) = 0;
};

std::shared_ptr<TcpConnector> createTcpConnector();

// Listens on 127.0.0.1 (for a loopback redirect, for instance).
class TcpListener {
 public:
  virtual ~TcpListener() = default;
  virtual uint16_t port() const = 0;
  // The next incoming connection; SocketException Timeout, or Closed after close().
  virtual toolkit::Future<std::shared_ptr<TcpConnection>> accept(toolkit::Duration timeout) = 0;
  // Stops listening; a pending accept fails with Closed. Any thread, idempotent.
  virtual void close() = 0;
};

// Binds at once (port 0: a free port); throws SocketException when the port is taken.
std::shared_ptr<TcpListener> listenOnLoopback(uint16_t port);

}  // namespace platform
