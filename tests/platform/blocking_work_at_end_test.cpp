// The program's end (the shared blocking pool's shutdown) with network work under way: requests
// to a server that never answers and connections that wait end at once, without the bound, and
// a store write handed in before the end is still made.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loop_helpers.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "platform/tcp.h"
#include "temp_dir.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/loopback_listener.h"
#include "toolkit/async/blocking_pool.h"
#include "toolkit/async/detached_thread.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform_test::awaitOn;
using test_support::ServedRequest;
using test_support::ServedResponse;

// A bound for each wait on real threads, wide enough for a slow, loaded machine, and small enough
// that a failing run says what it waited for before the test program's own time-out.
constexpr auto kWait = 30s;
// The end's bound in these tests: never reached while they pass.
constexpr auto kEndBound = std::chrono::hours(24);

struct EndOutcome {
  bool returnedAtOnce = false;        // without `release`
  bool returnedAfterRelease = false;  // at once or once released
};

// The end of the program on a thread of its own; `release` then lets whatever it waits for go on,
// so that a failing test does not wait for the end's bound. A thread whose end never returns is
// left behind (the test has failed).
EndOutcome endWithRelease(const std::function<void()>& release) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> end = ended->get_future();
  toolkit::startDetachedThread([ended] {
    toolkit::BlockingPool::shared().shutdown(kEndBound);
    ended->set_value();
  });
  EndOutcome outcome;
  outcome.returnedAtOnce = end.wait_for(kWait) == std::future_status::ready;
  release();
  outcome.returnedAfterRelease = outcome.returnedAtOnce || end.wait_for(kWait) == std::future_status::ready;
  return outcome;
}

template <class T>
T awaitWithin(toolkit::VirtualTimeLoop& loop, const toolkit::Future<T>& future, const std::string& what) {
  return awaitOn(loop, future, what, kWait);
}

template <class Exception, class T>
bool failsWith(toolkit::VirtualTimeLoop& loop, const toolkit::Future<T>& future, const std::string& what,
               const std::function<bool(const Exception&)>& check) {
  try {
    awaitWithin(loop, future, what);
  } catch (const Exception& e) {
    return check(e);
  }
  return false;
}

TEST(BlockingWorkAtTheEnd, RequestsInFlightEndAndTheStoreWriteQueuedBehindThemIsMade) {
  toolkit::VirtualTimeLoop loop;
  TempDir dir;
  const auto file = dir.path() / "shared_preferences.json";
  auto store = awaitWithin(loop, FilePreferenceStore::open(file, [](const std::string&) {}), "the store's opening");
  test_support::LoopbackHttpServer silent;
  silent.route("/never-answers", [&silent](const ServedRequest&) {
    silent.waitUntilStopped();
    return ServedResponse::withStatus(204);
  });

  // Every thread of the pool waits for an answer: the write waits for a thread.
  auto client = createHttpClient();
  const int threads = static_cast<int>(toolkit::BlockingPool::kDefaultMaxThreads);
  std::vector<toolkit::Future<HttpResponse>> requests;
  for (int i = 0; i < threads; ++i) requests.push_back(client->get(silent.url("/never-answers")));
  ASSERT_TRUE(silent.waitUntil([&] { return silent.requests("/never-answers") == threads; }, kWait));
  auto write = store->setString("xray_last_active_config_id", "kept");

  const EndOutcome end = endWithRelease([&] { silent.stop(); });
  EXPECT_TRUE(end.returnedAtOnce) << "the end waited for the requests";
  ASSERT_TRUE(end.returnedAfterRelease) << "the end did not return even once the server answered: a job of the pool never ended";
  for (const auto& request : requests) {
    EXPECT_TRUE(failsWith<HttpException>(loop, request, "a request", [](const HttpException& e) {
      return e.kind() == HttpException::Kind::Cancelled;
    }));
  }
  EXPECT_NO_THROW(awaitWithin(loop, write, "the store write"));
  auto reopened = awaitWithin(loop, FilePreferenceStore::open(file, [](const std::string&) {}), "the store's reopening");
  EXPECT_EQ(awaitWithin(loop, reopened->getString("xray_last_active_config_id"), "the read of the kept value"),
            std::optional<std::string>("kept"));
}

TEST(BlockingWorkAtTheEnd, AConnectAndAReadThatWaitEnd) {
  toolkit::VirtualTimeLoop loop;
  // Says nothing and reads until its client has gone.
  test_support::LoopbackListener quiet([](test_support::Peer& peer) { peer.readUntil("never sent"); });
  auto stuck = std::make_unique<test_support::StuckListener>();
  auto connector = createTcpConnector();
  auto connection = awaitWithin(loop, connector->connect("127.0.0.1", quiet.port(), kWait), "the connect to the quiet listener");
  auto read = connection->read(16, kEndBound);
  auto connect = connector->connect("127.0.0.1", stuck->port(), kEndBound);

  const EndOutcome end = endWithRelease([&] {
    connection->close();
    stuck.reset();
  });
  EXPECT_TRUE(end.returnedAtOnce) << "the end waited for the connections";
  ASSERT_TRUE(end.returnedAfterRelease)
      << "the end did not return even once the connections were closed: a job of the pool never ended";
  const auto closed = [](const SocketException& e) { return e.kind() == SocketException::Kind::Closed; };
  EXPECT_TRUE(failsWith<SocketException>(loop, read, "the read", closed));
  EXPECT_TRUE(failsWith<SocketException>(loop, connect, "the connect to the stuck listener", closed));
}

}  // namespace
}  // namespace platform
