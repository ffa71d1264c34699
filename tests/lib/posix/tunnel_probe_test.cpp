/*
 * Checks the tunnel probe over real loopback sockets, with a scripted server in the place of the
 * SOCKS5 inbound. A table runs one exchange per script and compares how the probe's future ends;
 * the other tests look at the exact bytes sent, at moving on to a second host and at a port where
 * nobody listens. Scripts run on the server's thread while the test thread drives the loop, so the
 * two meet only through the server's atomic and locked members.
 */
#include "lib/engine/tunnel_probe.h"

#include <gtest/gtest.h>

#include <chrono>

#include "scripted_socks_server.h"
#include "tests/lib/log_capture.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

const std::string kIpv4Reply("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10);
const std::string kNoContent = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n";

// The first is a future holding true, the second one holding false, the third one holding an
// error.
enum class Outcome { answered, refused, failed };

struct ProbeCase {
  const char* name;
  ScriptedSocksServer::Script script;
  Outcome outcome;
  // Set for a script that never answers: the test then has to move virtual time past the probe's
  // deadline.
  bool silent = false;
};

class TunnelProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  TunnelProbe probeFor(const ScriptedSocksServer& server, std::vector<std::string> hosts = {"check-a.test"}) {
    TunnelProbeSettings settings;
    settings.hosts = std::move(hosts);
    settings.socksPort = server.port();
    return TunnelProbe(platform::createTcpConnector(), settings);
  }

  toolkit::VirtualTimeLoop loop;
};

TEST_P(TunnelProbeTest, OneExchangeThroughTheSocksInbound) {
  const auto& c = GetParam();
  ScriptedSocksServer server(c.script);
  auto probe = probeFor(server);
  auto result = probe.probeHost("check-a.test");
  if (c.silent) {
    // The greeting has to arrive first, so that the time limit is tested on an open connection and
    // not while it is still being made.
    ASSERT_TRUE(loop.runUntil([&] { return server.greeted.load(); }));
    // This wait is expected to run out, so its result is not asserted; the next line checks that
    // the probe is still pending.
    loop.runUntil([&] { return result.isCompleted(); }, 100ms);
    EXPECT_FALSE(result.isCompleted()) << "waits for the deadline";
    // Jumps 4 s of virtual time without really waiting; the probe's deadline has to lie within it.
    loop.advance(4s);
  }
  ASSERT_TRUE(loop.runUntil([&] { return result.isCompleted(); }));
  switch (c.outcome) {
    case Outcome::answered: EXPECT_TRUE(result.get()); break;
    case Outcome::refused: EXPECT_FALSE(result.get()); break;
    case Outcome::failed: EXPECT_TRUE(result.hasError()); break;
  }
}

// The strings are copied into the script, which runs later on the server's thread, after this call
// has returned.
ScriptedSocksServer::Script answering(std::string reply, std::string answer) {
  return [reply, answer](ScriptedSocksServer::Peer& peer, ScriptedSocksServer& server) {
    socksExchange(peer, server, reply, answer);
  };
}

// The bound address in the reply varies in size: an IPv6 reply is 4 + 16 + 2 = 22 bytes, and a
// domain reply carries a length byte, 9 for "proxy.lan". A probe that always took 10 bytes would
// find the rest of the address in front of the HTTP answer.
INSTANTIATE_TEST_SUITE_P(
    Table, TunnelProbeTest,
    ::testing::Values(
        ProbeCase{"ipv4_bound_address", answering(kIpv4Reply, kNoContent), Outcome::answered},
        ProbeCase{"ipv6_bound_address",
                  answering(std::string("\x05\x00\x00\x04", 4) + std::string(16, '\x01') + std::string("\x00\x50", 2),
                           kNoContent),
                  Outcome::answered},
        ProbeCase{"domain_bound_address_of_nine_bytes",
                  answering(std::string("\x05\x00\x00\x03\x09", 5) + "proxy.lan" + std::string("\x00\x50", 2), kNoContent),
                  Outcome::answered},
        ProbeCase{"redirect_counts_as_an_answer", answering(kIpv4Reply, "HTTP/1.1 301 Moved Permanently\r\n\r\n"),
                  Outcome::answered},
        ProbeCase{"connect_refused_by_the_inbound", answering(std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10), ""),
                  Outcome::refused},
        ProbeCase{"unknown_address_type", answering(std::string("\x05\x00\x00\x07\x00\x00\x00\x00\x00\x00", 10), ""),
                  Outcome::refused},
        ProbeCase{"answer_is_not_http", answering(kIpv4Reply, "SSH-2.0-OpenSSH\r\n"), Outcome::refused},
        ProbeCase{"greeting_refused",
                  [](ScriptedSocksServer::Peer& peer, ScriptedSocksServer&) {
                    peer.read(3);
                    // 0xff says that no offered authentication method is acceptable. This is a
                    // clear answer, so the outcome is false and not an error.
                    peer.send(std::string("\x05\xff", 2));
                  },
                  Outcome::refused},
        ProbeCase{"closed_after_the_greeting",
                  [](ScriptedSocksServer::Peer& peer, ScriptedSocksServer&) {
                    peer.read(3);
                    // The script returns right after accepting the greeting, and the server then
                    // closes the connection.
                    peer.send(std::string("\x05\x00", 2));
                  },
                  Outcome::failed},
        ProbeCase{"closed_inside_the_reply",
                  [](ScriptedSocksServer::Peer& peer, ScriptedSocksServer&) {
                    peer.read(3);
                    peer.send(std::string("\x05\x00", 2));
                    peer.read(5);
                    // Three bytes of a reply that needs at least its four-byte head, followed by
                    // the close.
                    peer.send(std::string("\x05\x00\x00", 3));
                  },
                  Outcome::failed},
        ProbeCase{"silent_inbound",
                  [](ScriptedSocksServer::Peer& peer, ScriptedSocksServer& server) {
                    peer.read(3);
                    server.greeted = true;
                    // Keeps the connection open, so that the probe meets silence and not a close;
                    // it returns once the probe hangs up.
                    peer.waitForClose();
                  },
                  Outcome::failed, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunnelProbeTest, SendsTheSocksConnectAndTheRequestForTheHost) {
  ScriptedSocksServer server(answering(kIpv4Reply, kNoContent));
  auto probe = probeFor(server);
  auto result = probe.probeHost("check-a.test");
  ASSERT_TRUE(loop.runUntil([&] { return result.isCompleted(); }));
  ASSERT_TRUE(result.get());
  // The byte 0x0c is 12, the length of "check-a.test", and 0x0050 is port 80. The name is a
  // separate literal because its leading "c" would otherwise be read as part of the hex escape.
  std::string expected = std::string("\x05\x01\x00", 3) + std::string("\x05\x01\x00\x03\x0c", 5) + "check-a.test" +
                         std::string("\x00\x50", 2) +
                         "GET /generate_204 HTTP/1.1\r\nHost: check-a.test\r\nConnection: close\r\n\r\n";
  // The script records the request before it sends the answer, so a completed probe means that
  // everything has been recorded.
  EXPECT_EQ(server.received(), expected);
}

TEST_F(TunnelProbeTest, RefusedGreetingMovesOnToTheNextHost) {
  ScriptedSocksServer server([](ScriptedSocksServer::Peer& peer, ScriptedSocksServer& s) {
    // The current connection is already counted, so 1 means the first host's attempt.
    if (s.connections() == 1) {
      peer.read(3);
      peer.send(std::string("\x05\xff", 2));
    } else {
      socksExchange(peer, s, kIpv4Reply, kNoContent);
    }
  });
  auto probe = probeFor(server, {"check-a.test", "check-b.test"});
  auto result = probe.probeTunnel();
  ASSERT_TRUE(loop.runUntil([&] { return result.isCompleted(); }));
  EXPECT_TRUE(result.get());
  EXPECT_EQ(server.connections(), 2);
  // The refused first connection records nothing, so this text can only come from the second
  // host's exchange.
  EXPECT_NE(server.received().find("Host: check-b.test"), std::string::npos);
}

TEST_F(TunnelProbeTest, ClosedSocksPortFailsBothHostsAtOnce) {
  uint16_t closedPort;
  {
    // Lives just long enough to be given a port; leaving the scope closes it, and connecting there
    // is then refused.
    ScriptedSocksServer gone([](ScriptedSocksServer::Peer&, ScriptedSocksServer&) {});
    closedPort = gone.port();
  }
  TunnelProbeSettings settings;
  settings.hosts = {"check-a.test", "check-b.test"};
  settings.socksPort = closedPort;
  TunnelProbe probe(platform::createTcpConnector(), settings);
  // Created before the probe starts, so that its log lines are captured.
  LogCapture log;
  auto result = probe.probeTunnel();
  ASSERT_TRUE(loop.runUntil([&] { return result.isCompleted(); }));
  // With no host left, probeTunnel ends in false and not in an error, so the reasons have to be
  // looked for in the log.
  EXPECT_FALSE(result.get());
  // Each host's failure is logged with its reason.
  EXPECT_TRUE(log.contains("Probing the tunnel through check-a.test failed: "));
  EXPECT_TRUE(log.contains("Probing the tunnel through check-b.test failed: "));
}

TEST(ProbeHosts, ComeFromTheBuildSettingsWithTwoDefaults) { EXPECT_EQ(defaultProbeHosts().size(), 2u); }

}  // namespace
}  // namespace app::testing
