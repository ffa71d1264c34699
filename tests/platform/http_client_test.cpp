// The Future-returning HTTP client on the loop, against a real local server.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "loop_helpers.h"
#include "tests/support/loopback_http_server.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform_test::awaitOn;
using test_support::ServedRequest;
using test_support::ServedResponse;
using Kind = HttpException::Kind;

// Serves the tests from a local server and runs the client's futures on a loop. Members are
// destroyed in reverse order: the client goes first, then the server, and the flag its handlers
// read outlives both.
class HttpClientTest : public ::testing::Test {
 protected:
  // Ends a handler still writing /endless before the server is destroyed.
  void TearDown() override { stopEndless = true; }
  ServedResponse route(const ServedRequest& req) {
    if (req.target == "/hello") return {200, {{"Content-Type", "text/plain"}}, "hello"};
    if (req.target == "/body") return {200, {}, std::string(300000, 'b')};
    if (req.target == "/endless") {
      ServedResponse r;
      // Writes until the test ends or write returns false, so a download of it does not finish by
      // itself.
      r.stream = [this](const std::function<bool(std::string_view)>& write) {
        while (!stopEndless && write("chunk")) std::this_thread::sleep_for(20ms);
      };
      return r;
    }
    return {404, {}, ""};
  }
  toolkit::VirtualTimeLoop loop;
  std::atomic<bool> stopEndless{false};
  test_support::LoopbackHttpServer server{[this](const ServedRequest& req) { return route(req); }};
  std::shared_ptr<HttpClient> client = createHttpClient();
};

TEST_F(HttpClientTest, GetCompletesOnTheLoop) {
  auto thread = std::this_thread::get_id();
  std::thread::id resumedOn;
  // The coroutine reaches its captures through this closure, so the closure is kept in a variable
  // that lives until the answer has been awaited.
  auto answer = [&]() -> toolkit::Future<std::string> {
    HttpHeaders headers = {{"Accept", "*/*"}};  // named: see the compiler caution in future.h
    HttpResponse response = co_await client->get(server.url("/hello"), headers);
    resumedOn = std::this_thread::get_id();
    co_return std::to_string(response.statusCode) + " " + response.body;
  };
  EXPECT_EQ(awaitOn(loop, answer()), "200 hello");
  // The code after co_await has to run on the thread that drives the loop, not on a worker.
  EXPECT_EQ(resumedOn, thread);
}

TEST_F(HttpClientTest, StreamReportsProgressOnTheLoopUpToTheTotal) {
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::string body;
  std::mutex bodyMutex;
  HttpRequest request;
  request.url = server.url("/body");
  HttpBodySink sink{nullptr, [&](std::string_view chunk) {
                      // The chunks may come from another thread than the loop's, hence the lock;
                      // the progress list is filled on the loop and needs none.
                      std::lock_guard lock(bodyMutex);
                      body.append(chunk);
                    }};
  auto done = client->stream(request, sink, [&](int64_t received, int64_t total) {
    progress.emplace_back(received, total);
  });
  auto response = awaitOn(loop, done);
  // Runs progress reports that may still be queued when the response is ready, so that the last
  // entry is the final one.
  loop.runUntilIdle();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(body.size(), 300000u);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>(300000, 300000)));
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(HttpClientTest, CancelFromAnotherCoroutineAbortsTheDownload) {
  CancelToken cancel;
  HttpRequest request;
  request.url = server.url("/endless");
  bool progressed = false;
  auto download = client->stream(request, {}, [&](int64_t, int64_t) {
    if (!progressed) cancel.cancel();  // another piece of code on the loop decides to stop
    progressed = true;
  }, cancel);
  try {
    awaitOn(loop, download);
    FAIL() << "not aborted";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.kind(), Kind::Cancelled);
  }
  EXPECT_TRUE(progressed);
}

TEST_F(HttpClientTest, CloseAbortsWhatRunsAndRefusesNewRequests) {
  HttpRequest request;
  request.url = server.url("/endless");
  std::atomic<bool> started{false};
  // The loop is not run during the wait below, so the sink has to be called from another thread;
  // that is why the flag is atomic.
  auto download = client->stream(request, HttpBodySink{nullptr, [&](std::string_view) { started = true; }});
  auto until = std::chrono::steady_clock::now() + 30s;  // the worker got the first bytes
  while (!started && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(started);
  client->close();
  EXPECT_THROW(awaitOn(loop, download), HttpException);
  // The refusal has to arrive through the future: a throw from get itself would escape the try
  // below.
  auto later = client->get(server.url("/hello"));
  try {
    awaitOn(loop, later);
    FAIL() << "closed client sent a request";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.kind(), Kind::Cancelled);
  }
}

TEST_F(HttpClientTest, ClientDefaultsApplyWhereTheRequestSetsNone) {
  // The server answers only once the test is done (or after half a minute).
  std::atomic<bool> done{false};
  test_support::LoopbackHttpServer slow([&](const ServedRequest&) {
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return ServedResponse{200, {}, "late"};
  });
  // Declared after the server, so it sets the flag before the server is destroyed, even when the
  // test leaves early, and the handler can stop waiting.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } release{done};
  // The request sets no time-out of its own, so the client's 150 ms has to end it while the server
  // still holds the answer back.
  auto impatient = createHttpClient(HttpClientOptions{std::nullopt, 150ms});
  try {
    awaitOn(loop, impatient->get(slow.url("/")));
    FAIL() << "no time-out";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.kind(), Kind::Timeout);
  }
}

// The fake calls its script inside get or stream, so results are there without the loop being run.
// A throw from the script becomes a failed future, and that request is recorded as well.
TEST(FakeHttpClientTest, AnswersAtOnceAndRecordsRequests) {
  toolkit::VirtualTimeLoop loop;
  FakeHttpClient fake([](const HttpRequest& r) -> HttpResponse {
    if (r.url.find("fail") != std::string::npos) throw HttpException(Kind::Network, "scripted");
    return HttpResponse{200, {{"content-length", "3"}}, "abc", "", r.url};
  });
  auto ok = fake.get("http://x/ok");
  ASSERT_TRUE(ok.isCompleted());
  EXPECT_EQ(ok.get().body, "abc");
  EXPECT_TRUE(fake.get("http://x/fail").hasError());
  std::string streamed;
  HttpRequest request;
  request.url = "http://x/s";
  // The sink gets the body during the call, and the response's own body is left empty.
  auto s = fake.stream(request, HttpBodySink{nullptr, [&](std::string_view c) { streamed += c; }});
  EXPECT_EQ(streamed, "abc");
  EXPECT_TRUE(s.get().body.empty());
  ASSERT_EQ(fake.requests().size(), 3u);
  EXPECT_EQ(fake.requests()[1].url, "http://x/fail");
}

}  // namespace
}  // namespace platform
