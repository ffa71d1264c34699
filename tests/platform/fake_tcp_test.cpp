/*
 * Exercises the scripted TCP doubles without a real socket. A script decides by port whether a
 * connect is refused or yields a connection. The test then plays the peer through receive and
 * receiveEnd while it reads and writes at the other end, running the loop before it checks a read
 * that had to wait.
 */
#include "platform/fake_tcp.h"

#include <gtest/gtest.h>

#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

using namespace std::string_literals;

TEST(ScriptedTcpConnectionTest, ReadsWaitForBytesAndCloseEndsThem) {
  toolkit::VirtualTimeLoop loop;
  auto connection = std::make_shared<ScriptedTcpConnection>();
  FakeTcpConnector connector([&](const std::string&, uint16_t port) -> std::shared_ptr<TcpConnection> {
    // An exception from the script comes back as a failed future, not as a throw from connect.
    if (port != 10808) throw SocketException(SocketException::Kind::Refused, "refused");
    return connection;
  });
  EXPECT_TRUE(connector.connect("127.0.0.1", 1, std::chrono::seconds(1)).hasError());
  auto connected = connector.connect("127.0.0.1", 10808, std::chrono::seconds(1));
  ASSERT_TRUE(connected.isCompleted());
  auto tcp = connected.get();

  EXPECT_TRUE(tcp->write("\x05\x01\x00"s, std::chrono::seconds(1)).isCompleted());
  EXPECT_EQ(connection->written(), "\x05\x01\x00"s);
  auto first = tcp->read(2, std::chrono::seconds(1));
  EXPECT_FALSE(first.isCompleted());
  // Seven bytes arrive: the waiting read of 2 takes the first two, and the other five stay for the
  // next read, which returns them without waiting for 100.
  connection->receive("\x05\x00HTTP/"s);
  loop.runUntilIdle();
  ASSERT_TRUE(first.isCompleted());
  EXPECT_EQ(first.get(), "\x05\x00"s);
  auto second = tcp->read(100, std::chrono::seconds(1));
  loop.runUntilIdle();
  EXPECT_EQ(second.get(), "HTTP/");

  auto waiting = tcp->read(5, std::chrono::seconds(1));
  tcp->close();
  loop.runUntilIdle();
  EXPECT_TRUE(waiting.hasError());
  EXPECT_TRUE(tcp->isClosed());
}

TEST(ScriptedTcpConnectionTest, PeerEndGivesAnEmptyRead) {
  toolkit::VirtualTimeLoop loop;
  ScriptedTcpConnection connection;
  connection.receive("ab");
  connection.receiveEnd();
  EXPECT_EQ(connection.read(10, std::chrono::seconds(1)).get(), "ab");
  EXPECT_EQ(connection.read(10, std::chrono::seconds(1)).get(), "");
}

}  // namespace
}  // namespace platform
