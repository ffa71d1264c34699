// What bounds an exchange of the HTTP core (libcurl on the host, WinHTTP under Wine): the body
// size cap, the idle time-out, a cancel of a request that waits for an answer, and failure texts
// that name no address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/http_transport.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_listener.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Kind = HttpException::Kind;
using test_support::ServedRequest;
using test_support::ServedResponse;

// A flag that test threads wait on with a generous bound.
class Signal {
 public:
  // Sets the flag under the lock, so a waiter cannot miss it between its check and its sleep.
  // Nothing resets it: later waits return at once.
  void raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  // Returns false if the bound passes first; the predicate covers spurious wake-ups and a raise
  // that came before the wait.
  bool waitFor(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return raised_; });
  }
  bool raised() {
    std::lock_guard lock(mutex_);
    return raised_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Serves one path per case and drives the transport directly, without a loop. The release signal
// is declared before the server and so outlives it for the handlers that wait on it.
class HttpLimitsTest : public ::testing::Test {
 protected:
  // Lets the handlers of /stall and /late-head go before the server is destroyed; otherwise they
  // could hold on for up to 30 s.
  void TearDown() override { release.raise(); }

  ServedResponse route(const ServedRequest& req) {
    const std::string& path = req.target;
    if (path == "/exact") return {200, {}, std::string(1000, 'e')};
    if (path == "/announced") return {200, {}, std::string(1001, 'a')};
    if (path == "/two-megabytes") return {200, {}, std::string(2 * 1024 * 1024, 'm')};
    if (path == "/chunked") {  // no length announced: the body grows past the cap
      ServedResponse r;
      r.stream = [](const std::function<bool(std::string_view)>& write) {
        // Offers 2000 bytes in steps of 100: ten chunks reach a cap of 1000 and the eleventh
        // passes it. The loop ends early once write returns false.
        for (int i = 0; i < 20 && write(std::string(100, 'c')); ++i) {
        }
      };
      return r;
    }
    if (path == "/big-redirect") return {302, {{"Location", "/exact"}}, std::string(5000, 'r')};
    if (path == "/stall") {  // one chunk, then silence until the test ends
      ServedResponse r;
      r.stream = [this](const std::function<bool(std::string_view)>& write) {
        if (write("first")) release.waitFor(30s);
      };
      return r;
    }
    if (path == "/trickle") {  // a chunk every 50 ms: never idle for long
      ServedResponse r;
      r.stream = [](const std::function<bool(std::string_view)>& write) {
        for (int i = 0; i < 12 && write("t"); ++i) std::this_thread::sleep_for(50ms);
      };
      return r;
    }
    if (path == "/late-head") {
      // Holds back even the status line, so the client waits for the head, not for more of a body.
      release.waitFor(30s);
      return {200, {}, "late"};
    }
    return {404, {}, ""};
  }

  // Returns the kind of the failure and keeps its text in lastText. A request that succeeds is
  // recorded as a test failure; the Network returned then matches none of the kinds the callers
  // expect.
  Kind failureOf(const HttpRequest& request, HttpBodySink* sink = nullptr) {
    try {
      performHttp(*transport, request, sink, CancelToken());
    } catch (const HttpException& e) {
      lastText = e.what();
      return e.kind();
    }
    ADD_FAILURE() << "no failure for " << request.url;
    return Kind::Network;
  }

  Signal release;
  std::string lastText;
  test_support::LoopbackHttpServer server{[this](const ServedRequest& req) { return route(req); }};
  std::unique_ptr<HttpTransport> transport = createSystemHttpTransport();
};

TEST_F(HttpLimitsTest, BodiesOverTheCapFailWithAClearError) {
  struct Case {
    const char* path;
    bool streamed;
    bool fails;
  };
  const Case cases[] = {
      {"/exact", false, false},        {"/exact", true, false},       {"/announced", false, true},
      {"/announced", true, true},      {"/chunked", false, true},     {"/chunked", true, true},
      {"/big-redirect", false, false},  // a redirect's own body does not count
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = server.url(c.path);
    request.maxBodyBytes = 1000;
    request.timeout = 20s;
    std::string streamed;
    HttpBodySink sink{nullptr, [&](std::string_view chunk) { streamed += chunk; }};
    // Without a sink the body is gathered in the response; with one the chunks go there instead.
    HttpBodySink* used = c.streamed ? &sink : nullptr;
    if (c.fails) {
      EXPECT_EQ(failureOf(request, used), Kind::TooLarge) << c.path;
      EXPECT_EQ(lastText, "HTTP answer larger than 1000 bytes") << c.path;
      EXPECT_LE(streamed.size(), 1000u) << c.path;
    } else {
      HttpResponse response = performHttp(*transport, request, used, CancelToken());
      // For /big-redirect this is the body of /exact: the redirect's own 5000 bytes exceed the
      // cap, yet must neither fail the request nor show up here.
      EXPECT_EQ((c.streamed ? streamed : response.body), std::string(1000, 'e')) << c.path;
    }
  }
  HttpRequest inMegabytes;
  inMegabytes.url = server.url("/two-megabytes");
  inMegabytes.maxBodyBytes = 1024 * 1024;
  EXPECT_EQ(failureOf(inMegabytes), Kind::TooLarge);
  // A cap of 1024 * 1024 is named in MB, one of 1000 in bytes.
  EXPECT_EQ(lastText, "HTTP answer larger than 1 MB");
}

TEST_F(HttpLimitsTest, AnExchangeThatFallsSilentEndsAfterTheIdleTime) {
  for (const char* path : {"/stall", "/late-head"}) {
    HttpRequest request;
    request.url = server.url(path);
    request.connectTimeout = 5s;
    request.idleTimeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(request), Kind::Timeout) << path << " " << lastText;
    // The handlers hold on for 30 s, so an end within 15 s shows that the exchange did not simply
    // wait for the server to let go.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << path;
  }
}

TEST_F(HttpLimitsTest, ASteadyTrickleIsNotIdle) {
  HttpRequest request;
  request.url = server.url("/trickle");
  request.idleTimeout = 3s;
  EXPECT_EQ(performHttp(*transport, request, nullptr, CancelToken()).body, std::string(12, 't'));
}

// The server holds each request unanswered and notes when the client's connection closes.
class SilentServer {
 public:
  // Reads to the blank line that ends the request head, reports it, then drops further bytes until
  // recv returns 0. A failed recv ends the handler only after stop; before that it is tried again.
  SilentServer()
      : listener_([this](test_support::Peer& peer) {
          peer.readUntil("\r\n\r\n");
          received.raise();
          char byte;
          for (;;) {
            const int n = static_cast<int>(::recv(peer.native(), &byte, 1, 0));
            if (n == 0) break;  // the client closed its side
            if (n < 0 && stop.raised()) return;
          }
          clientClosed.raise();
        }) {}
  // Raised before the members are destroyed, so the handler can leave at its next failed recv.
  ~SilentServer() { stop.raise(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()) + "/"; }

  Signal received, clientClosed, stop;

 private:
  // Declared last: the signals exist before a handler can use them and are destroyed after the
  // listener.
  test_support::LoopbackListener listener_;
};

// An update download: an idle time-out far beyond the test's wait, no overall limit.
TEST(HttpCancelTest, CancelEndsARequestThatWaitsForItsAnswer) {
  SilentServer server;
  auto transport = createSystemHttpTransport();
  CancelToken cancel;
  // performHttp blocks, so it runs on a thread of its own while the test cancels. A request that
  // ends without an exception gives Network, which fails the comparison with Cancelled.
  auto request = std::async(std::launch::async, [&] {
    HttpRequest r;
    r.url = server.url();
    r.connectTimeout = 5s;
    r.idleTimeout = 3s;
    try {
      performHttp(*transport, r, nullptr, cancel);
    } catch (const HttpException& e) {
      return e.kind();
    }
    return Kind::Network;
  });
  // Cancelling only after this makes sure the request has been sent and no longer waits for its
  // connection.
  ASSERT_TRUE(server.received.waitFor(20s));
  cancel.cancel();
  ASSERT_EQ(request.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(request.get(), Kind::Cancelled);
  // The request itself has ended: its connection is closed, not left waiting.
  EXPECT_TRUE(server.clientClosed.waitFor(20s));
}

TEST(HttpFailureTextTest, NamesTheKindOfFailureButNoAddress) {
  const uint16_t port = test_support::closedPort();
  auto transport = createSystemHttpTransport();
  // Covers both a literal address and a name that has to be resolved; neither may show up in the
  // text.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    HttpRequest request;
    request.url = "http://" + host + ":" + std::to_string(port) + "/secret-path";
    request.connectTimeout = 5s;
    try {
      performHttp(*transport, request, nullptr, CancelToken());
      ADD_FAILURE() << "no failure";
    } catch (const HttpException& e) {
      const std::string text = e.what();
      EXPECT_EQ(e.kind(), Kind::Network) << text;
      EXPECT_FALSE(text.empty());
      for (const std::string& part : {host, std::to_string(port), std::string("secret-path")})
        EXPECT_EQ(text.find(part), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace platform
