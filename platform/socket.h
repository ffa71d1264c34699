// Blocking TCP socket with time-outs, the core under TcpConnector/TcpConnection. Safe to close()
// from another thread while a read or write waits: the waiting call then fails with Closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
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
  // `timeout`. Throws SocketException.
  static std::unique_ptr<BlockingSocket> connect(const std::string& host, uint16_t port, Millis timeout);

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
  explicit BlockingSocket(std::unique_ptr<Handle> handle);
  // Waits until the socket is readable (or writable); false on time-out.
  bool waitReady(bool forWrite, Millis timeout);
  void checkOpen() const;

  std::unique_ptr<Handle> handle_;
  std::atomic<bool> closed_{false};
};

}  // namespace platform
