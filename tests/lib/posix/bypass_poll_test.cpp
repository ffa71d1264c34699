// The direct-flow poll against a local control API over the platform's HTTP client.
#include <gtest/gtest.h>

#include <chrono>

#include "lib/engine/xray_service_factory.h"
#include "scripted_socks_server.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

TEST(BypassPoll, ReadsTheControlApiWithTheBearerSecretAndSendsNewAddresses) {
  toolkit::VirtualTimeLoop loop;
  ScriptedPlugin plugin;
  std::atomic<int> authorised{0};
  const std::string body =
      R"({"connections":[{"chains":["direct"],"metadata":{"network":"udp","destinationIP":"203.0.113.7","destinationPort":3478}}]})";
  ScriptedSocksServer api([&](ScriptedSocksServer::Peer& peer, ScriptedSocksServer&) {
    std::string request = peer.readUntil("\r\n\r\n");
    if (request.rfind("GET /connections HTTP/1.1\r\n", 0) == 0 &&
        request.find("\r\nAuthorization: Bearer control-secret\r\n") != std::string::npos) {
      ++authorised;
      peer.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body);
    } else {
      peer.send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
  });
  plugin.answer("getBypassApi", EncodableMap{{EncodableValue("port"), EncodableValue(static_cast<int32_t>(api.port()))},
                                             {EncodableValue("secret"), EncodableValue("control-secret")}});
  EnginePorts ports;
  ports.preferences = std::make_shared<MemoryPreferences>();
  ports.tcp = std::make_shared<FakeTcpConnector>();
  ports.http = platform::createHttpClient();
  auto service = XrayServiceFactory::create(plugin.channel(), ports);
  auto connected = service->connect(makeServer("c1", "C"), ProxyClient::singBox);
  loop.runUntilIdle();
  ASSERT_TRUE(connected.isCompleted() && connected.get());

  loop.advance(200ms);
  ASSERT_TRUE(loop.runUntil([&] { return plugin.count("addBypassRoutes") == 1; }));
  const auto args = std::get<EncodableMap>(plugin.lastArguments("addBypassRoutes"));
  EXPECT_EQ(std::get<EncodableList>(args.at(EncodableValue("ips"))), (EncodableList{EncodableValue("203.0.113.7")}));

  for (int i = 0; i < 3; ++i) {
    loop.advance(200ms);
    loop.runUntil([&] { return authorised.load() >= 2 + i; }, 10s);
  }
  EXPECT_GE(authorised.load(), 2);
  EXPECT_EQ(plugin.count("addBypassRoutes"), 1) << "an address is sent once per bypass";
  service->dispose();
}

}  // namespace
}  // namespace app::testing
