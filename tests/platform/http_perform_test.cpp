// The blocking HTTP core (libcurl or WinHTTP under performHttp) against real local servers.
#include "platform/http_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/crypto.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_listener.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Kind = HttpException::Kind;

// Each test drives performHttp through the system transport against an in-process loopback server,
// so real sockets and threads are involved. The fixture's route() picks the scripted answer from
// the request path, while get() and failureOf() run a request for its response or for the kind of
// its failure. Tests that need a second origin, a stuck port or the raw request head start a
// listener of their own. Server handlers share the payload and the stop flag with the test body,
// and that flag ends the routes that would otherwise keep waiting.
class HttpPerformTest : public ::testing::Test {
 protected:
  using Request = test_support::ServedRequest;
  using Response = test_support::ServedResponse;

  HttpPerformTest() {
    large.resize(kLargeSize);
    // The bytes repeat every 251 positions (0, 131, 11, ...), a length that does not divide
    // power-of-two chunk sizes, so a lost, repeated or swapped chunk changes the hash.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) % 251);
  }
  // Runs before the members are destroyed, so a /slow or /endless handler still in its loop can
  // leave it before the server goes down.
  void TearDown() override { stopEndless = true; }

  // Called by the server for each request, possibly while the test body runs, so it only reads
  // shared members. The first matching path wins, and an unmatched one gets a 404.
  Response route(const Request& req) {
    const std::string& path = req.target;
    if (path == "/hello") return {200, {{"X-Mixed-Case", "Value"}, {"Content-Type", "text/plain; charset=utf-8"}}, "hello body"};
    if (path == "/echo")
      return {201, {{"Content-Type", "application/json"}},
              req.method + " " + req.header("Content-Type") + " " + req.header("X-Token") + " " + req.body};
    if (path.rfind("/hop/", 0) == 0) {  // /hop/N redirects N more times, then lands on /hello
      int left = std::stoi(path.substr(5));
      // For /hop/2 the chain is /hop/1, then /hello: two redirects. The last step uses a relative
      // Location, which resolves against /hop/1 to /hello and so also exercises relative
      // addresses.
      return {302, {{"Location", left > 1 ? "/hop/" + std::to_string(left - 1) : std::string("../hello")}}, ""};
    }
    // The status comes from the path: /again/307 answers 307 towards /echo on the same server,
    // which then shows what method, headers and body were repeated.
    if (path.rfind("/again/", 0) == 0) return {std::stoi(path.substr(7)), {{"Location", "/echo"}}, ""};
    if (path == "/to-file") return {301, {{"Location", "file:///etc/passwd"}}, ""};
    if (path == "/to-ftp") return {307, {{"Location", "ftp://127.0.0.1/x"}}, ""};
    if (path == "/see-other") return {303, {{"Location", "/method"}}, ""};
    if (path == "/method") return {200, {{"Content-Type", "text/plain"}}, req.method + ":" + req.body};
    if (path == "/slow") {  // answers only when the test is over (or after half a minute)
      auto until = std::chrono::steady_clock::now() + 30s;
      while (!stopEndless && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      return {200, {}, "late"};
    }
    // The explicit length of 4 keeps the zero bytes; built from the literal alone, the string
    // would end at the first one and be empty.
    if (path == "/binary") return {200, {{"Content-Type", "application/octet-stream"}}, std::string("\x00\x01\xff\x00", 4)};
    if (path == "/large") return {200, {{"Content-Type", "application/octet-stream"}}, large};
    if (path == "/endless") {  // a first chunk, then a trickle until the client goes away
      Response r;
      // The loop ends when write returns false, because the client has gone, or when TearDown sets
      // the flag. There is no natural end, so a client must abort to finish.
      r.stream = [this](const std::function<bool(std::string_view)>& write) {
        while (!stopEndless && write("chunk")) std::this_thread::sleep_for(20ms);
      };
      return r;
    }
    return {404, {}, "not found"};
  }

  // Failures pass through as exceptions. Without a sink the body is collected in the response; the
  // default token is a fresh one that nobody cancels.
  HttpResponse get(const std::string& url, HttpBodySink* sink = nullptr, CancelToken cancel = {}) {
    HttpRequest request;
    request.url = url;
    return performHttp(*transport, request, sink, cancel);
  }
  Kind failureOf(const HttpRequest& request) {
    try {
      performHttp(*transport, request, nullptr, CancelToken());
    } catch (const HttpException& e) {
      return e.kind();
    }
    // Reached only when the request succeeded. The returned kind is a filler: even where a caller
    // expects Network, the recorded failure still fails the test.
    ADD_FAILURE() << "no failure for " << request.url;
    return Kind::Network;
  }

  static constexpr size_t kLargeSize = 8 * 1024 * 1024;
  std::string large;
  // Atomic because the test thread sets it while server handlers poll it.
  std::atomic<bool> stopEndless{false};
  // Declared after the payload and the flag, so it is built after them and destroyed before them;
  // its handler uses both through this.
  test_support::LoopbackHttpServer server{[this](const Request& req) { return route(req); }};
  std::unique_ptr<HttpTransport> transport = createSystemHttpTransport();
};

TEST_F(HttpPerformTest, GetGivesStatusLowerCasedHeadersBodyAndContentType) {
  auto r = get(server.url("/hello"));
  EXPECT_EQ(r.statusCode, 200);
  EXPECT_EQ(r.body, "hello body");
  EXPECT_EQ(r.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(r.header("x-mixed-case"), "Value");
  bool allLower = true;
  for (const auto& [name, value] : r.headers)
    for (char c : name) allLower = allLower && !(c >= 'A' && c <= 'Z');
  EXPECT_TRUE(allLower);
  // "hello body" is 10 bytes.
  EXPECT_EQ(r.contentLength(), 10);

  auto missing = get(server.url("/nothing-here"));
  EXPECT_EQ(missing.statusCode, 404);
  EXPECT_EQ(get(server.url("/binary")).body, std::string("\x00\x01\xff\x00", 4));
}

TEST_F(HttpPerformTest, PostSendsBodyAndHeaders) {
  HttpRequest request;
  request.method = "POST";
  request.url = server.url("/echo");
  request.headers = {{"Content-Type", "application/json"}, {"X-Token", "t1"}};
  request.body = R"({"a":1})";
  auto r = performHttp(*transport, request, nullptr, CancelToken());
  EXPECT_EQ(r.statusCode, 201);
  // /echo joins method, Content-Type, X-Token and body with single spaces, so one comparison
  // covers all four.
  EXPECT_EQ(r.body, R"(POST application/json t1 {"a":1})");
  EXPECT_EQ(r.contentType, "application/json");
}

TEST_F(HttpPerformTest, FollowsFiveRedirectsAndRefusesTheSixth) {
  auto r = get(server.url("/hop/5"));
  EXPECT_EQ(r.statusCode, 200);
  EXPECT_EQ(r.body, "hello body");
  // The response carries the address finally reached, not the one asked for.
  EXPECT_EQ(r.url, server.url("/hello"));

  HttpRequest six;
  six.url = server.url("/hop/6");
  EXPECT_EQ(failureOf(six), Kind::TooManyRedirects);

  HttpRequest one = six;
  one.url = server.url("/hop/2");
  // /hop/2 needs two redirects, so a limit of 1 must fail at the second; the limit belongs to the
  // request and is not fixed at five.
  one.maxRedirects = 1;
  EXPECT_EQ(failureOf(one), Kind::TooManyRedirects);

  // The copy still points at /hop/6, whose own answer is a 302 to /hop/5. With following off, that
  // answer is returned as an ordinary response, even though following it would exceed the limit.
  HttpRequest noFollow = six;
  noFollow.followRedirects = false;
  auto raw = performHttp(*transport, noFollow, nullptr, CancelToken());
  EXPECT_EQ(raw.statusCode, 302);
  EXPECT_EQ(raw.header("location"), "/hop/5");
}

TEST_F(HttpPerformTest, RedirectToAnotherSchemeIsRefused) {
  // The first address is valid http, so the failure must be RedirectRefused and not BadUrl. A
  // permanent (301) and a method-keeping (307) redirect are both tried.
  for (const char* path : {"/to-file", "/to-ftp"}) {
    HttpRequest request;
    request.url = server.url(path);
    EXPECT_EQ(failureOf(request), Kind::RedirectRefused) << path;
  }
}

TEST_F(HttpPerformTest, SeeOtherTurnsAPostIntoAGetWithoutBody) {
  HttpRequest request;
  request.method = "POST";
  request.url = server.url("/see-other");
  request.body = "payload";
  auto r = performHttp(*transport, request, nullptr, CancelToken());
  EXPECT_EQ(r.statusCode, 200);
  // /method answers with the method, a colon and the body, so nothing after the colon shows that
  // "payload" was dropped.
  EXPECT_EQ(r.body, "GET:");
}

TEST_F(HttpPerformTest, ARedirectToAnotherOriginCarriesNoCallerHeaderAndNoBody) {
  // The mutex and the list come before the server whose handler uses them, so they outlive it. The
  // handler may run on another thread, hence the lock on both sides.
  std::mutex mutex;
  std::vector<Request> seen;
  test_support::LoopbackHttpServer other([&](const Request& req) {
    std::lock_guard lock(mutex);
    seen.push_back(req);
    return Response{200, {}, "landed"};
  });
  const HttpHeaders callerHeaders = {{"User-Agent", "Quorvel Client/1.0"}, {"Accept", "text/plain"},
                                     {"x-hwid", "device-id"},               {"x-device-model", "Model"},
                                     {"Authorization", "Bearer t"},         {"Cookie", "c=1"},
                                     {"Proxy-Authorization", "Basic p"},    {"X-Api-Key", "key"},
                                     {"Content-Type", "application/x-www-form-urlencoded"}};
  struct Case {
    int status;
    std::string method;
    bool sameOrigin;
  };
  const Case cases[] = {{301, "GET", false},  {302, "POST", false}, {303, "POST", false}, {307, "POST", false},
                        {308, "POST", false}, {307, "POST", true},  {308, "PUT", true}};
  for (const auto& c : cases) {
    // A second server has another port, which is enough to make it another origin although the
    // host is the same.
    test_support::LoopbackHttpServer redirector([&](const Request&) {
      return Response{c.status, {{"Location", other.url("/landing")}}, ""};
    });
    HttpRequest request;
    request.method = c.method;
    request.url = c.sameOrigin ? server.url("/again/" + std::to_string(c.status)) : redirector.url("/start");
    request.headers = callerHeaders;
    request.body = "client_secret=s3cret";
    auto r = performHttp(*transport, request, nullptr, CancelToken());
    // The status tells where the request landed: /echo on the fixture's server gives 201, the
    // other origin gives 200.
    ASSERT_EQ(r.statusCode, c.sameOrigin ? 201 : 200) << c.status;
    if (c.sameOrigin) {  // the same origin gets everything again
      // The two spaces surround the empty X-Token, which these headers do not contain.
      EXPECT_EQ(r.body, c.method + " application/x-www-form-urlencoded  client_secret=s3cret") << c.status;
      continue;
    }
    std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty()) << c.status;
    // The list grows over all cases, so the newest entry is the one this case produced.
    const Request& landed = seen.back();
    EXPECT_EQ(landed.header("User-Agent"), "Quorvel Client/1.0") << c.status;
    EXPECT_EQ(landed.header("Accept"), "text/plain") << c.status;
    for (const char* name : {"x-hwid", "x-device-model", "Authorization", "Cookie", "Proxy-Authorization", "X-Api-Key"})
      EXPECT_EQ(landed.header(name), "") << c.status << " " << name;
    EXPECT_EQ(landed.body, "") << c.status;
    // The head is searched too, so the secret cannot have moved from the body into the address or
    // a header.
    EXPECT_EQ(landed.rawHead.find("s3cret"), std::string::npos) << c.status;
  }
}

TEST_F(HttpPerformTest, AddressesOtherThanHttpAreRefusedBeforeAnyRequest) {
  // The list covers foreign schemes, text that is no address, a missing host and a missing scheme.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "not a url", "http://", "127.0.0.1:80/x"}) {
    HttpRequest request;
    request.url = url;
    EXPECT_EQ(failureOf(request), Kind::BadUrl) << url;
  }
}

TEST_F(HttpPerformTest, OverallTimeOutEndsASlowAnswer) {
  HttpRequest request;
  request.url = server.url("/slow");
  request.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf(request), Kind::Timeout);
  // /slow would hold its answer for 30 seconds, so ending within 10 shows that the 300 ms limit
  // cut it off. The wide margin tolerates a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(HttpPerformTest, ConnectTimeOutEndsAnUnansweredConnect) {
  test_support::StuckListener stuck;
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(stuck.port()) + "/";
  request.connectTimeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf(request), Kind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(HttpPerformTest, RefusedPortIsANetworkFailure) {
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(test_support::closedPort()) + "/";
  // A generous limit leaves time for the refusal to arrive; a short one could turn the result into
  // Timeout.
  request.connectTimeout = 30s;
  EXPECT_EQ(failureOf(request), Kind::Network);
}

TEST_F(HttpPerformTest, LargeBodyIsStreamedInChunks) {
  size_t chunks = 0;
  Sha256 hash;
  int status = 0;
  // The first callback sees the status and headers before any body, the second receives the body
  // piece by piece. The length must be known up front: 8 * 1024 * 1024 = 8388608 bytes.
  HttpBodySink sink{[&](const HttpResponse& head) {
                      status = head.statusCode;
                      EXPECT_EQ(head.contentLength(), static_cast<int64_t>(kLargeSize));
                      return true;
                    },
                    [&](std::string_view chunk) {
                      ++chunks;
                      hash.update(chunk);
                    }};
  auto r = get(server.url("/large"), &sink);
  EXPECT_EQ(status, 200);
  // Bytes given to the sink are not also collected in the response.
  EXPECT_TRUE(r.body.empty());
  EXPECT_GT(chunks, 1u);
  EXPECT_EQ(hash.finishHex(), sha256Hex(large));
}

TEST_F(HttpPerformTest, ASinkThatThrowsEndsTheRequestWithItsFailure) {
  struct Enough : std::runtime_error {
    Enough() : std::runtime_error("enough") {}
  };
  // The first callback may be left null. The exception must reach the caller as its own type, not
  // wrapped in an HttpException.
  HttpBodySink sink{nullptr, [&](std::string_view) { throw Enough(); }};
  EXPECT_THROW(get(server.url("/large"), &sink), Enough);
}

TEST_F(HttpPerformTest, CancelFromAnotherThreadAbortsAStreamInFlight) {
  CancelToken cancel;
  std::atomic<size_t> received{0};
  HttpBodySink sink{nullptr, [&](std::string_view chunk) {
                      received += chunk.size();
                      // True only for the first chunk: after 5 bytes the total equals the chunk,
                      // after 5 more it is 10 against 5. So one thread is started, and it holds
                      // its own copy of the token, which must share its state with the one passed
                      // to get().
                      if (received == chunk.size()) std::thread([cancel] { cancel.cancel(); }).detach();
                    }};
  auto start = std::chrono::steady_clock::now();
  try {
    get(server.url("/endless"), &sink, cancel);
    FAIL() << "not aborted";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.kind(), Kind::Cancelled);
  }
  EXPECT_GT(received.load(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_F(HttpPerformTest, CancelledBeforeTheStartSendsNothing) {
  CancelToken cancel;
  // The address is reachable and would answer 200, so the exception can only come from the token.
  cancel.cancel();
  HttpRequest request;
  request.url = server.url("/hello");
  EXPECT_THROW(performHttp(*transport, request, nullptr, cancel), HttpException);
}

TEST(HttpHeaderOrderTest, RequestHeadersGoOutInTheGivenOrder) {
  std::string seen;
  {
    // The inner block destroys the listener before the captured head is read below, so the string
    // needs no lock.
    test_support::LoopbackHttpServer listener([&](const test_support::ServedRequest& req) {
      seen = req.rawHead;
      return test_support::ServedResponse{200, {}, "ok"};
    });
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/order";
    request.headers = {{"User-Agent", "Quorvel Client/1.0"}, {"x-hwid", "abc"}, {"x-device-os", "Windows"},
                       {"x-ver-os", "23H2"}, {"Accept", "text/plain;q=1.0"}};
    auto transport = createSystemHttpTransport();
    auto r = performHttp(*transport, request, nullptr, CancelToken());
    EXPECT_EQ(r.body, "ok");
  }
  // Zero works as the start because the request line comes first, so even the first header is
  // found at a position above 0.
  size_t last = 0;
  for (const char* name : {"User-Agent: Quorvel Client/1.0", "x-hwid: abc", "x-device-os: Windows", "x-ver-os: 23H2",
                           "Accept: text/plain;q=1.0"}) {
    auto at = seen.find(name);
    ASSERT_NE(at, std::string::npos) << name << " missing in\n" << seen;
    EXPECT_GT(at, last) << name << " out of order in\n" << seen;
    last = at;
  }
  // First and last occurrence coincide only if the name appears once, so the HTTP library has not
  // added a default of its own beside the caller's value.
  EXPECT_EQ(seen.find("User-Agent:"), seen.rfind("User-Agent:"));
  EXPECT_EQ(seen.find("Accept:"), seen.rfind("Accept:"));
}

}  // namespace
}  // namespace platform
