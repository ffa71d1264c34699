// A bare TCP listener on 127.0.0.1 for tests: accepts connections on a thread and hands each
// one to a handler that may read, write, stay silent or close.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/winsock.h"

namespace test_support {

#ifdef _WIN32
using NativeSocket = SOCKET;
inline void closeNative(NativeSocket s) { closesocket(s); }
constexpr NativeSocket kNoSocket = INVALID_SOCKET;
#else
using NativeSocket = int;
inline void closeNative(NativeSocket s) { ::close(s); }
constexpr NativeSocket kNoSocket = -1;
#endif

inline sockaddr_in loopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A socket listening on 127.0.0.1 with `backlog`, on `port` (0: a free one); the port taken
// goes to `port`. Throws when the port cannot be had (another program listens there): a server
// that only seemed to listen would leave its clients talking to that program.
inline NativeSocket listenOnLoopback(int backlog, uint16_t& port) {
  quorvel::EnsureWinsock();
  NativeSocket listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = loopbackAddress(port);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0) {
#ifdef _WIN32
    ::closesocket(listener);
#else
    ::close(listener);
#endif
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  socklen_t len = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
  port = ntohs(address.sin_port);
  return listener;
}

class Peer {
 public:
  explicit Peer(NativeSocket s) : s_(s) {}
  NativeSocket native() const { return s_; }
  // Reads until `terminator` was seen (or the peer closed); returns everything read.
  std::string readUntil(const std::string& terminator) {
    std::string data;
    char buffer[4096];
    while (data.find(terminator) == std::string::npos) {
      int n = ::recv(s_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    return data;
  }
  std::string readExactly(size_t count) {
    std::string data;
    while (data.size() < count) {
      std::string more = readSome();
      if (more.empty()) break;
      data += more;
    }
    return data;
  }
  std::string readSome() {
    char buffer[4096];
    int n = ::recv(s_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // False once the peer has gone.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
      int n = ::send(s_, bytes.data(), static_cast<int>(bytes.size()), 0);
#else
      int n = static_cast<int>(::send(s_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
#endif
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  NativeSocket s_;
};

class LoopbackListener {
 public:
  using Handler = std::function<void(Peer&)>;

  // `port` 0: a free one.
  explicit LoopbackListener(Handler handler, uint16_t port = 0) : handler_(std::move(handler)), port_(port) {
    listen_ = listenOnLoopback(16, port_);
    thread_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackListener() {
    stopping_ = true;
    // Wake accept() with a connection of our own, then close.
    NativeSocket wake = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopbackAddress(port_);
    ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
    thread_.join();
    closeNative(wake);
    for (auto& t : peers_) t.join();
    closeNative(listen_);
  }

  uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  void acceptLoop() {
    for (;;) {
      NativeSocket s = ::accept(listen_, nullptr, nullptr);
      if (stopping_) {
        if (s != kNoSocket) closeNative(s);
        return;
      }
      if (s == kNoSocket) continue;
      ++accepted_;
      // A client that stops reading, or never closes, must not block a test's teardown.
#ifdef _WIN32
      DWORD sendTimeout = 3000, receiveTimeout = 15000;
#else
      timeval sendTimeout{3, 0}, receiveTimeout{15, 0};
#endif
      ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout), sizeof sendTimeout);
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveTimeout), sizeof receiveTimeout);
      peers_.emplace_back([this, s] {
        Peer peer(s);
        handler_(peer);
        closeNative(s);
      });
    }
  }

  Handler handler_;
  NativeSocket listen_ = kNoSocket;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::vector<std::thread> peers_;
};

// A port on 127.0.0.1 that never accepts: its backlog is filled, so that further connection
// attempts get no answer (for connect time-outs).
class StuckListener {
 public:
  StuckListener() {
    listen_ = listenOnLoopback(0, port_);
    sockaddr_in address = loopbackAddress(port_);
    for (int i = 0; i < 8; ++i) {
      NativeSocket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
      u_long nonBlocking = 1;
      ioctlsocket(s, FIONBIO, &nonBlocking);
#else
      fcntl(s, F_SETFL, O_NONBLOCK);
#endif
      ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(s);
    }
  }
  ~StuckListener() {
    for (auto s : fillers_) closeNative(s);
    closeNative(listen_);
  }
  uint16_t port() const { return port_; }

 private:
  NativeSocket listen_ = kNoSocket;
  uint16_t port_ = 0;
  std::vector<NativeSocket> fillers_;
};

// A port on 127.0.0.1 where nothing listens (bound then released).
inline uint16_t closedPort() {
  uint16_t port;
  {
    LoopbackListener probe([](Peer&) {});
    port = probe.port();
  }
  return port;
}

}  // namespace test_support
