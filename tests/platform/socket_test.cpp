// The blocking TCP core against a real listener on 127.0.0.1.
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/loopback_listener.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackListener;
using test_support::Peer;
using Kind = SocketException::Kind;

// Gives the kind of the SocketException that the action throws. If it throws none, the test is
// marked as failed and goes on with `Other`; ADD_FAILURE is used because the fatal macros work
// only in functions that return void. Exceptions of other types pass through.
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
    // TCP may deliver the line in pieces, so the peer reads up to its end before it answers. Its
    // handler then returns, and the client's loop relies on the connection closing at that point.
    auto got = peer.readUntil("\n");
    peer.write("echo:" + got);
  });
  auto socket = BlockingSocket::connect("127.0.0.1", listener.port(), 10s);
  socket->writeAll("ping\n", 10s);
  std::string answer;
  for (;;) {
    // At most 3 bytes are asked for and the answer has 10, so it takes at least four reads to put
    // it together.
    auto chunk = socket->readSome(3, 10s);
    if (chunk.empty()) break;  // the peer closed
    EXPECT_LE(chunk.size(), 3u);
    answer += chunk;
  }
  EXPECT_EQ(answer, "echo:ping\n");
}

TEST(SocketTest, ConnectByNameResolvesOffTheCaller) {
  LoopbackListener listener([](Peer& peer) { peer.write("x"); });
  auto socket = BlockingSocket::connect("localhost", listener.port(), 10s);
  // Ten bytes are allowed but one is sent: the read returns what has arrived and does not wait for
  // the rest.
  EXPECT_EQ(socket->readSome(10, 10s), "x");
}

TEST(SocketTest, RefusedPortFailsAtOnce) {
  auto port = test_support::closedPort();
  auto start = std::chrono::steady_clock::now();
  // The 60 s limit lies far above the 30 s checked below, so a connect that merely waited for its
  // time-out could not pass.
  EXPECT_EQ(kindOf([&] { BlockingSocket::connect("127.0.0.1", port, 60s); }), Kind::Refused);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "a refusal does not wait for the time-out";
}

TEST(SocketTest, ConnectWithoutAnswerTimesOut) {
  test_support::StuckListener stuck;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kindOf([&] { BlockingSocket::connect("127.0.0.1", stuck.port(), 300ms); }), Kind::Timeout);
  auto waited = std::chrono::steady_clock::now() - start;
  // A little under the 300 ms limit, to allow for clocks and timers that do not agree exactly.
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 10s);
}

TEST(SocketTest, UnknownHostFailsToResolve) {
  // The `.invalid` ending is reserved and never resolves. A slow name server may take longer than
  // the 3 s to say so, which is why a time-out is accepted too.
  auto kind = kindOf([] { BlockingSocket::connect("no-such-host.invalid", 80, 3000ms); });
  EXPECT_TRUE(kind == Kind::Resolve || kind == Kind::Timeout);
}

TEST(SocketTest, SilentPeerTimesOutTheRead) {
  LoopbackListener listener([](Peer& peer) { peer.readSome(); });  // waits until the client goes
  auto socket = BlockingSocket::connect("127.0.0.1", listener.port(), 10s);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kindOf([&] { socket->readSome(10, 200ms); }), Kind::Timeout);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 10s);
  // Ends the peer's waiting read, so the listener's handler can finish.
  socket->close();
}

TEST(SocketTest, CloseFromAnotherThreadWakesAWaitingRead) {
  LoopbackListener listener([](Peer& peer) { peer.readSome(); });
  auto socket = BlockingSocket::connect("127.0.0.1", listener.port(), 10s);
  std::thread closer([&] {
    // The pause gives the main thread time to be waiting inside readSome when the close comes.
    std::this_thread::sleep_for(50ms);
    socket->close();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kindOf([&] { socket->readSome(10, 60s); }), Kind::Closed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // The thread uses `socket` by reference and must be joined before either goes out of scope;
  // destroying a thread that is still joinable ends the program.
  closer.join();
  // A closed socket reports `Closed` for later calls as well, and not a time-out.
  EXPECT_EQ(kindOf([&] { socket->writeAll("x", 100ms); }), Kind::Closed);
}

}  // namespace
}  // namespace platform
