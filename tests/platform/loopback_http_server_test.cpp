// The tests' loopback HTTP server as the system's HTTP core sees it: routes and the fallback,
// counts per path, query parameters, request bodies, chunked answers, and a stop that ends the
// waits of held requests.
#include "tests/support/loopback_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "platform/http_transport.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackHttpServer;
using test_support::ServedRequest;
using test_support::ServedResponse;

HttpResponse fetch(const std::string& url, const std::string& method = "GET", const std::string& body = "") {
  HttpRequest request;
  request.method = method;
  request.url = url;
  request.body = body;
  request.connectTimeout = 20s;
  request.idleTimeout = 30s;
  auto transport = createSystemHttpTransport();
  return performHttp(*transport, request, nullptr, CancelToken());
}

TEST(LoopbackHttpServer, AnswersByRouteOrFallbackAndCountsEveryPath) {
  LoopbackHttpServer server([](const ServedRequest& request) {
    return ServedResponse::content("fallback " + request.path(), "text/plain", 203);
  });
  server.route("/echo", [](const ServedRequest& request) {
    return ServedResponse::content(request.method + " " + request.param("name") + "|" + request.query() + "|" + request.body,
                                   "text/plain");
  });
  server.route("/chunked", [](const ServedRequest&) {
    auto response = ServedResponse::content(std::string(1000, 'c'), "application/octet-stream");
    response.chunkSize = 64;
    return response;
  });
  server.route("/moved", [](const ServedRequest&) { return ServedResponse::redirect("/echo?name=moved"); });
  struct Case {
    const char* name;
    std::string method, path, body;
    int status;
    std::string answer;
  };
  const Case cases[] = {
      {"a decoded parameter", "GET", "/echo?name=a%20b+c&x=1", "", 200, "GET a b c|name=a%20b+c&x=1|"},
      {"a body", "POST", "/echo", std::string(3000, 'p'), 200, "POST ||" + std::string(3000, 'p')},
      {"a redirect", "GET", "/moved", "", 200, "GET moved|name=moved|"},
      {"no route", "GET", "/other?q", "", 203, "fallback /other"},
      {"in chunks", "GET", "/chunked", "", 200, std::string(1000, 'c')},
  };
  for (const Case& c : cases) {
    const HttpResponse response = fetch(server.url(c.path), c.method, c.body);
    EXPECT_EQ(response.statusCode, c.status) << c.name;
    EXPECT_EQ(response.body, c.answer) << c.name;
  }
  EXPECT_EQ(server.requests("/echo"), 3);
  EXPECT_EQ(server.requests("/other"), 1);
  EXPECT_EQ(server.requests(), 6);
}

TEST(LoopbackHttpServer, ARequestHeldUntilReleasedGetsItsAnswerThen) {
  LoopbackHttpServer server;
  std::atomic<bool> released{false};
  server.route("/held", [&](const ServedRequest&) {
    const bool let = server.waitUntil([&] { return released.load(); });
    return ServedResponse::content(let ? "released" : "timed out", "text/plain");
  });
  auto answer = std::async(std::launch::async, [&] { return fetch(server.url("/held")).body; });
  // Released only once the request is there, so that the handler really waits.
  ASSERT_TRUE(server.waitUntil([&] { return server.requests("/held") == 1; }, 60s));
  released = true;
  server.wake();
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(answer.get(), "released");
}

// A handler that waits for an answer that never comes, as a server that never answers does,
// ends with the server: the test's teardown does not hang.
TEST(LoopbackHttpServer, StoppingEndsTheWaitsOfHeldRequests) {
  auto server = std::make_unique<LoopbackHttpServer>();
  LoopbackHttpServer& running = *server;
  std::atomic<bool> ended{false};
  server->route("/silent", [&](const ServedRequest&) {
    running.waitUntilStopped();
    ended = true;
    return ServedResponse::withStatus(204);
  });
  auto answer = std::async(std::launch::async, [&, url = server->url("/silent")] {
    try {
      return fetch(url).statusCode;
    } catch (const HttpException&) {
      return 0;
    }
  });
  ASSERT_TRUE(server->waitUntil([&] { return running.requests("/silent") == 1; }, 60s));
  server.reset();
  EXPECT_TRUE(ended);
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  answer.get();
}

}  // namespace
}  // namespace platform
