// The download against a real HTTP server on 127.0.0.1, through the platform's HTTP client.
#include <gtest/gtest.h>

#include "lib/subscriptions/subscription_fetcher.h"
#include "lib/utils/base64.h"
#include "tests/support/loopback_http_server.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

using test_support::ServedRequest;
using test_support::ServedResponse;

// Each test gets its own server, with one route per kind of answer, and a fetcher whose futures
// are driven to completion by the loop.
class SubscriptionFetchHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string links = "vless://u@h:1#A\ntrojan://p@h:2#B";
    server_.route("/sub", [links](const ServedRequest& req) {
      // The list goes out base64-encoded while the tests compare it with the plain links, so a
      // passing test also shows that the body was decoded.
      return ServedResponse::content(base64Encode(links), "text/plain")
          .header("profile-title", "\"base64:" + base64Encode("Home") + "\"")
          .header("subscription-userinfo", "upload=1; download=2; total=1024; expire=0")
          .header("x-seen-agent", req.header("User-Agent"))
          .header("x-seen-hwid", req.header("x-hwid"));
    });
    server_.route("/moved", [](const ServedRequest&) { return ServedResponse::redirect("/sub"); });
    server_.route("/missing", [](const ServedRequest&) { return ServedResponse::withStatus(404); });
    server_.route("/page", [](const ServedRequest&) {
      // The link is hidden as base64 in an attribute of the page, so the fetcher has to find and
      // decode it rather than return the HTML.
      return ServedResponse::content("<html><div data-panel=\"" + base64Encode("ss://bTpw@h:1#S") + "\"></div></html>",
                                     "text/html");
    });
    server_.route("/huge", [](const ServedRequest&) {
      // One byte over the limit, the smallest body that has to be turned down.
      return ServedResponse::content(std::string(SubscriptionFetcher::kMaxBodyBytes + 1, 'v'), "text/plain");
    });
    server_.route("/silent", [this](const ServedRequest&) {
      // Holds the answer back until the server stops, so only the client's own time limit can end
      // the request.
      server_.waitUntilStopped();
      return ServedResponse::content("late", "text/plain");
    });
  }

  std::string url(const std::string& path) const { return server_.url(path); }

  toolkit::Future<FetchedSubscription> fetch(const std::string& path) {
    auto future = fetcher_.fetchSubscription(url(path));
    // Waits here so that callers can ask for the error or the value at once. A fetch that never
    // completes is reported as a failure of this expectation.
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    return future;
  }

  toolkit::VirtualTimeLoop loop_;
  test_support::LoopbackHttpServer server_;
  // Static, because it also initializes the member below, and a test can call it again to get a
  // fetcher with other limits.
  static SubscriptionFetcher makeFetcher(SubscriptionFetcher::TimeOuts timeOuts) {
    return SubscriptionFetcher(std::make_shared<platform::InMemoryPreferenceStore>(),
                               [] { return platform::createHttpClient(); },
                               std::make_shared<platform::FixedDeviceInfo>(
                                   platform::WindowsDeviceInfo{.computerName = "pc", .displayVersion = "24H2"}),
                               timeOuts);
  }
  // Time enough on a loaded machine; the silent server's test has short ones of its own.
  SubscriptionFetcher fetcher_ = makeFetcher({.connect = std::chrono::seconds(10), .overall = std::chrono::seconds(20)});
};

TEST_F(SubscriptionFetchHttpTest, DownloadsFollowsRedirectsAndReadsHeaders) {
  // The redirect has to end in the same content and headers as the direct address.
  for (const char* path : {"/sub", "/moved"}) {
    auto result = fetch(path);
    ASSERT_FALSE(result.hasError()) << path;
    EXPECT_EQ(result.get().content, "vless://u@h:1#A\ntrojan://p@h:2#B");
    EXPECT_EQ(result.get().profileTitle, "Home");
    ASSERT_TRUE(result.get().info);
    // The header's total=1024 is in bytes, hence exactly 1.00 KB.
    EXPECT_EQ(result.get().info->trafficLimit, "1.00 KB");
  }
}

TEST_F(SubscriptionFetchHttpTest, HtmlPanelIsUnwrapped) {
  auto result = fetch("/page");
  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get().content, "ss://bTpw@h:1#S");
}

TEST_F(SubscriptionFetchHttpTest, NotFoundFails) {
  auto result = fetch("/missing");
  ASSERT_TRUE(result.hasError());
  // The error was asserted above, so get() throws and the message is compared in the handler.
  try {
    result.get();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Exception: Failed to load subscription: 404");
  }
}

TEST_F(SubscriptionFetchHttpTest, ABodyOverThirtyTwoMegabytesFailsClearly) {
  auto result = fetch("/huge");
  ASSERT_TRUE(result.hasError());
  try {
    result.get();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "HTTP answer larger than 32 MB");
  }
}

TEST_F(SubscriptionFetchHttpTest, SilentServerTimesOut) {
  // Replaces the fixture's patient fetcher, so the test takes well under a second instead of the
  // 20 seconds allowed there.
  fetcher_ = makeFetcher({.connect = std::chrono::milliseconds(500), .overall = std::chrono::milliseconds(700)});
  const auto started = std::chrono::steady_clock::now();
  auto result = fetch("/silent");
  EXPECT_TRUE(result.hasError());
  // Far above the 700 ms limit to allow for a slow machine, yet below the fixture's 20 s, so a
  // fetcher that ignored the short limits would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace app
