// Blocking TCP socket with time-outs, the core under TcpConnector/TcpConnection. Safe to close()
// from another thread while a read or write waits: the waiting call then fails with Closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace platform {

class SocketException : public PlatformException {
 public:
  enum class Kind { Resolve, Refused, Timeout, Closed, Other };
  SocketException(Kind kind, const std::string& what) : PlatformException(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class BlockingSocket {
 public:
  using Millis = std::chrono::milliseconds;

  // Resolves host (name or address) and connects to the first address that answers, all within
  // `timeout`. Throws SocketException; Closed once `stop` is raised (the caller gives up).
  static std::unique_ptr<BlockingSocket> connect(const std::string& host, uint16_t port, Millis timeout,
                                                 const std::stop_token& stop = {});

  ~BlockingSocket();
  BlockingSocket(const BlockingSocket&) = delete;
  BlockingSocket& operator=(const BlockingSocket&) = delete;

  // Sends every byte within `timeout`.
  void writeAll(std::string_view bytes, Millis timeout);
  // Up to maxBytes bytes as soon as some arrive; an empty result means the peer closed its side.
  // Throws SocketException (Timeout) when nothing arrives within `timeout`.
  std::string readSome(size_t maxBytes, Millis timeout);
  // Ends the connection; pending and later reads and writes fail with Closed.
  void close();
  bool isClosed() const { return closed_; }

  struct Handle;

 private:
  friend class BlockingListener;
  explicit BlockingSocket(std::unique_ptr<Handle> handle);
  // Waits until the socket is readable (or writable); false on time-out.
  bool waitReady(bool forWrite, Millis timeout);
  void checkOpen() const;

  std::unique_ptr<Handle> handle_;
  std::atomic<bool> closed_{false};
};

// A listening TCP socket on 127.0.0.1 (for loopback redirects and local test peers).
class BlockingListener {
 public:
  using Millis = std::chrono::milliseconds;
  // port 0 takes a free port. Throws SocketException (Other when the port is taken).
  static std::unique_ptr<BlockingListener> listenLoopback(uint16_t port);
  ~BlockingListener();
  BlockingListener(const BlockingListener&) = delete;
  BlockingListener& operator=(const BlockingListener&) = delete;

  uint16_t port() const { return port_; }
  // The next connection; Timeout when none comes in time, Closed after close().
  std::unique_ptr<BlockingSocket> accept(Millis timeout);
  void close();
  bool isClosed() const { return closed_; }

  struct Handle;

 private:
  BlockingListener(std::unique_ptr<Handle> handle, uint16_t port);
  std::unique_ptr<Handle> handle_;
  uint16_t port_;
  std::atomic<bool> closed_{false};
};

}  // namespace platform
