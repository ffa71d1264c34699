// The blocking TCP core against a real listener on 127.0.0.1.
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_listener.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform_test::LoopbackListener;
using platform_test::Peer;
using Kind = SocketException::Kind;

Kind kindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const SocketException& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no SocketException";
  return Kind::Other;
}

TEST(SocketTest, ConnectWriteReadAndPeerClose) {
  LoopbackListener listener([](Peer& peer) {
    auto got = peer.readUntil("\n");
    peer.write("echo:" + got);
  });
  auto socket = BlockingSocket::connect("127.0.0.1", listener.port(), 2000ms);
  socket->writeAll("ping\n", 1000ms);
  std::string answer;
  for (;;) {
    auto chunk = socket->readSome(3, 2000ms);
    if (chunk.empty()) break;  // the peer closed
    EXPECT_LE(chunk.size(), 3u);
    answer += chunk;
  }
  EXPECT_EQ(answer, "echo:ping\n");
}

TEST(SocketTest, ConnectByNameResolvesOffTheCaller) {
  LoopbackListener listener([](Peer& peer) { peer.write("x"); });
  auto socket = BlockingSocket::connect("localhost", listener.port(), 2000ms);
  EXPECT_EQ(socket->readSome(10, 2000ms), "x");
}

TEST(SocketTest, RefusedPortFailsAtOnce) {
  auto port = platform_test::closedPort();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kindOf([&] { BlockingSocket::connect("127.0.0.1", port, 3000ms); }), Kind::Refused);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

TEST(SocketTest, ConnectWithoutAnswerTimesOut) {
  platform_test::StuckListener stuck;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kindOf([&] { BlockingSocket::connect("127.0.0.1", stuck.port(), 300ms); }), Kind::Timeout);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 2000ms);
}

TEST(SocketTest, UnknownHostFailsToResolve) {
  auto kind = kindOf([] { BlockingSocket::connect("no-such-host.invalid", 80, 3000ms); });
  EXPECT_TRUE(kind == Kind::Resolve || kind == Kind::Timeout);
}

TEST(SocketTest, SilentPeerTimesOutTheRead) {
  LoopbackListener listener([](Peer& peer) { peer.readSome(); });  // waits until the client goes
  auto socket = BlockingSocket::connect("127.0.0.1", listener.port(), 2000ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kindOf([&] { socket->readSome(10, 200ms); }), Kind::Timeout);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 1500ms);
  socket->close();
}

TEST(SocketTest, CloseFromAnotherThreadWakesAWaitingRead) {
  LoopbackListener listener([](Peer& peer) { peer.readSome(); });
  auto socket = BlockingSocket::connect("127.0.0.1", listener.port(), 2000ms);
  std::thread closer([&] {
    std::this_thread::sleep_for(50ms);
    socket->close();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kindOf([&] { socket->readSome(10, 5000ms); }), Kind::Closed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  closer.join();
  EXPECT_EQ(kindOf([&] { socket->writeAll("x", 100ms); }), Kind::Closed);
}

}  // namespace
}  // namespace platform
