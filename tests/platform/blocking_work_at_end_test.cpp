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
#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform_test::awaitOn;
using test_support::ServedRequest;
using test_support::ServedResponse;

// A bound for waits on real threads, wide enough for a slow, loaded machine.
constexpr auto kWait = 120s;
// The end's bound in these tests: never reached while they pass.
constexpr auto kEndBound = std::chrono::hours(24);

// The end of the program on a thread of its own; `release` lets whatever it waits for go on, so
// that a failing test does not wait for the bound. True when it returned without that.
bool endReturnsWithoutRelease(const std::function<void()>& release) {
  std::future<void> end = std::async(std::launch::async, [] { toolkit::BlockingPool::shared().shutdown(kEndBound); });
  const bool returned = end.wait_for(kWait) == std::future_status::ready;
  release();
  end.get();
  return returned;
}

template <class Exception, class T>
bool failsWith(toolkit::VirtualTimeLoop& loop, const toolkit::Future<T>& future, const std::function<bool(const Exception&)>& check) {
  try {
    awaitOn(loop, future);
  } catch (const Exception& e) {
    return check(e);
  }
  return false;
}

TEST(BlockingWorkAtTheEnd, RequestsInFlightEndAndTheStoreWriteQueuedBehindThemIsMade) {
  toolkit::VirtualTimeLoop loop;
  TempDir dir;
  const auto file = dir.path() / "shared_preferences.json";
  auto store = awaitOn(loop, FilePreferenceStore::open(file, [](const std::string&) {}));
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

  EXPECT_TRUE(endReturnsWithoutRelease([&] { silent.stop(); })) << "the end waited for the requests";
  for (const auto& request : requests) {
    EXPECT_TRUE(failsWith<HttpException>(loop, request, [](const HttpException& e) {
      return e.kind() == HttpException::Kind::Cancelled;
    }));
  }
  EXPECT_NO_THROW(awaitOn(loop, write));
  auto reopened = awaitOn(loop, FilePreferenceStore::open(file, [](const std::string&) {}));
  EXPECT_EQ(awaitOn(loop, reopened->getString("xray_last_active_config_id")), std::optional<std::string>("kept"));
}

TEST(BlockingWorkAtTheEnd, AConnectAndAReadThatWaitEnd) {
  toolkit::VirtualTimeLoop loop;
  // Says nothing and reads until its client has gone.
  test_support::LoopbackListener quiet([](test_support::Peer& peer) { peer.readUntil("never sent"); });
  auto stuck = std::make_unique<test_support::StuckListener>();
  auto connector = createTcpConnector();
  auto connection = awaitOn(loop, connector->connect("127.0.0.1", quiet.port(), kWait));
  auto read = connection->read(16, kEndBound);
  auto connect = connector->connect("127.0.0.1", stuck->port(), kEndBound);

  EXPECT_TRUE(endReturnsWithoutRelease([&] {
    connection->close();
    stuck.reset();
  })) << "the end waited for the connections";
  const auto closed = [](const SocketException& e) { return e.kind() == SocketException::Kind::Closed; };
  EXPECT_TRUE(failsWith<SocketException>(loop, read, closed));
  EXPECT_TRUE(failsWith<SocketException>(loop, connect, closed));
}

}  // namespace
}  // namespace platform
