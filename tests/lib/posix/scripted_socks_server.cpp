/*
 * Runs a background thread that accepts loopback connections and hands each one to a script, which
 * plays the server's side with blocking reads and sends. Connections are served one after another,
 * so a script that blocks holds up both the next client and the destructor. Recorded bytes are
 * guarded by a mutex and the counter and flags are atomic, so a test can look at them while the
 * thread runs.
 */
#include "scripted_socks_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app::testing {

std::string ScriptedSocksServer::Peer::read(size_t n) {
  std::string out;
  char buffer[1024];
  while (out.size() < n) {
    // Asks for no more than is still missing, so bytes of the next message stay in the socket for
    // the next read.
    ssize_t got = ::recv(fd, buffer, std::min(sizeof(buffer), n - out.size()), 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return out;
}

std::string ScriptedSocksServer::Peer::readUntil(const std::string& end) {
  std::string out;
  char c;
  // Reads byte by byte so that nothing after the end mark is consumed, and gives up at 8192 bytes
  // if the mark never comes.
  while (out.size() < 8192 && (out.size() < end.size() || out.compare(out.size() - end.size(), end.size(), end) != 0)) {
    if (::recv(fd, &c, 1, 0) <= 0) break;
    out += c;
  }
  return out;
}

void ScriptedSocksServer::Peer::send(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

void ScriptedSocksServer::Peer::waitForClose() {
  char buffer[256];
  while (::recv(fd, buffer, sizeof(buffer), 0) > 0) {
  }
}

ScriptedSocksServer::ScriptedSocksServer(Script script) : script_(std::move(script)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  // The port stays zero, so the system picks a free one; getsockname reads it back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(listenFd_, 8);
  socklen_t length = sizeof(address);
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listenFd_, POLLIN, 0};
      // The 10 ms limit lets the loop notice stopping_ when no client comes.
      if (::poll(&p, 1, 10) <= 0) continue;
      int fd = ::accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      // Counted before the script runs, so the first connection's script already sees 1.
      ++connections_;
      Peer peer{fd};
      script_(peer, *this);
      ::close(fd);
    }
  });
}

ScriptedSocksServer::~ScriptedSocksServer() {
  stopping_ = true;
  // Joined before the socket is closed, because the thread still polls it.
  thread_.join();
  ::close(listenFd_);
}

std::string ScriptedSocksServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void ScriptedSocksServer::record(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  received_ += bytes;
}

void socksExchange(ScriptedSocksServer::Peer& peer, ScriptedSocksServer& server, const std::string& reply,
                   const std::string& answer) {
  server.record(peer.read(3));
  server.greeted = true;
  peer.send(std::string("\x05\x00", 2));
  std::string head = peer.read(5);
  server.record(head);
  // The fifth byte is the host name's length and two port bytes follow it: for "check-a.test" that
  // is 12 + 2 = 14 more bytes.
  if (head.size() == 5) server.record(peer.read(static_cast<unsigned char>(head[4]) + 2));
  peer.send(reply);
  server.record(peer.readUntil("\r\n\r\n"));
  peer.send(answer);
}

}  // namespace app::testing
