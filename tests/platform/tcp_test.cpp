// TCP connections through the Future interface against a real listener.
#include "platform/tcp.h"

#include <gtest/gtest.h>

#include "loop_helpers.h"
#include "tests/support/loopback_listener.h"
#include "toolkit/async/timer.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform_test::awaitOn;
using test_support::Peer;
using Kind = SocketException::Kind;

// Waits for a future of any value type, so the same helper serves connect, read and accept; a
// value that does arrive is dropped and the test is marked as failed.
Kind failureKind(toolkit::VirtualTimeLoop& loop, const auto& future) {
  try {
    awaitOn(loop, future);
  } catch (const SocketException& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no SocketException";
  return Kind::Other;
}

TEST(TcpTest, SocksLikeExchange) {
  toolkit::VirtualTimeLoop loop;
  test_support::LoopbackListener listener([](Peer& peer) {
    // The lengths are given because both messages contain a zero byte: without them the strings
    // would end early, at two bytes and at one.
    if (peer.readExactly(3) == std::string("\x05\x01\x00", 3)) peer.write(std::string("\x05\x00", 2));
    // Keeps the peer's side open until the client closes, so the reply is not followed at once by
    // an end of the connection.
    peer.readSome();
  });
  auto connector = createTcpConnector();
  // The coroutine reaches `connector` and `listener` through the lambda's captures, which live in
  // the lambda object and not in the coroutine. It therefore needs a name and has to stay alive
  // until the future is done.
  auto exchange = [&]() -> toolkit::Future<std::string> {
    auto connection = co_await connector->connect("127.0.0.1", listener.port(), 10s);
    co_await connection->write(std::string("\x05\x01\x00", 3), 10s);
    std::string reply = co_await connection->read(2, 10s);
    connection->close();
    co_return reply;
  };
  EXPECT_EQ(awaitOn(loop, exchange()), std::string("\x05\x00", 2));
}

TEST(TcpTest, RefusedPortFails) {
  toolkit::VirtualTimeLoop loop;
  EXPECT_EQ(failureKind(loop, createTcpConnector()->connect("127.0.0.1", test_support::closedPort(), 10s)), Kind::Refused);
}

TEST(TcpTest, SilentPeerTimesOutAndCloseEndsAPendingRead) {
  toolkit::VirtualTimeLoop loop;
  test_support::LoopbackListener listener([](Peer& peer) { peer.readSome(); });
  auto connection = awaitOn(loop, createTcpConnector()->connect("127.0.0.1", listener.port(), 10s));
  EXPECT_EQ(failureKind(loop, connection->read(5, 150ms)), Kind::Timeout);

  // Started but not awaited, so the close below meets a read that is still waiting. If the close
  // did not wake it, the result would be `Timeout` after ten seconds and not `Closed`.
  auto pending = connection->read(5, 10000ms);
  connection->close();  // as the probe's guard timer does
  EXPECT_EQ(failureKind(loop, pending), Kind::Closed);
  EXPECT_TRUE(connection->isClosed());
}

TEST(TcpListenerTest, AcceptsALoopbackConnectionAndStopsOnClose) {
  toolkit::VirtualTimeLoop loop;
  // Port 0 lets the system choose a free port; port() then gives the real number.
  auto listener = listenOnLoopback(0);
  ASSERT_GT(listener->port(), 0);
  EXPECT_THROW(listenOnLoopback(listener->port()), SocketException);  // the port is taken

  // Accept and connect are both started before either is awaited. Awaiting the accept first would
  // wait for a client that this same thread has not yet started.
  auto incoming = listener->accept(10s);
  auto outgoing = createTcpConnector()->connect("127.0.0.1", listener->port(), 10s);
  auto server = awaitOn(loop, incoming);
  auto client = awaitOn(loop, outgoing);
  awaitOn(loop, client->write("GET /callback?code=abc HTTP/1.1\r\n\r\n", 10s));
  // Exactly nine bytes are asked for, and "GET /call" is nine long, so the rest of the request is
  // left unread.
  EXPECT_EQ(awaitOn(loop, server->read(9, 10s)), "GET /call");
  awaitOn(loop, server->write("HTTP/1.1 200 OK\r\n\r\n", 10s));
  server->close();
  std::string answer;
  // Reads until an empty chunk, which comes once the server has closed its side; the close above
  // is what ends this loop.
  for (std::string chunk; !(chunk = awaitOn(loop, client->read(100, 10s))).empty();) answer += chunk;
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\n\r\n");

  // No client comes this time. An accept that timed out leaves the listener open, so another can
  // be started on it.
  EXPECT_EQ(failureKind(loop, listener->accept(100ms)), Kind::Timeout);
  auto pending = listener->accept(10000ms);
  listener->close();
  EXPECT_EQ(failureKind(loop, pending), Kind::Closed);
}

}  // namespace
}  // namespace platform
