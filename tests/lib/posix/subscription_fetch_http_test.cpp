// The download against a real HTTP server on 127.0.0.1, through the platform's HTTP client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "lib/services/subscription_fetcher.h"
#include "lib/utils/base64.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

class SubscriptionFetchHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string links = "vless://u@h:1#A\ntrojan://p@h:2#B";
    server_.Get("/sub", [links](const httplib::Request& req, httplib::Response& res) {
      std::string order;
      for (const auto& [name, value] : req.headers) order += name + ";";
      res.set_header("profile-title", "\"base64:" + base64Encode("Home") + "\"");
      res.set_header("subscription-userinfo", "upload=1; download=2; total=1024; expire=0");
      res.set_header("x-seen-agent", req.get_header_value("User-Agent"));
      res.set_header("x-seen-hwid", req.get_header_value("x-hwid"));
      res.set_content(base64Encode(links), "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/sub"); });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><div data-panel=\"" + base64Encode("ss://bTpw@h:1#S") + "\"></div></html>", "text/html");
    });
    server_.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(SubscriptionFetcher::kMaxBodyBytes + 1, 'v'), "text/plain");
    });
    server_.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  toolkit::Future<FetchedSubscription> fetch(const std::string& path) {
    auto future = fetcher_.fetchSubscription(url(path));
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    return future;
  }

  toolkit::VirtualTimeLoop loop_;
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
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
  for (const char* path : {"/sub", "/moved"}) {
    auto result = fetch(path);
    ASSERT_FALSE(result.hasError()) << path;
    EXPECT_EQ(result.get().content, "vless://u@h:1#A\ntrojan://p@h:2#B");
    EXPECT_EQ(result.get().profileTitle, "Home");
    ASSERT_TRUE(result.get().info);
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
  fetcher_ = makeFetcher({.connect = std::chrono::milliseconds(500), .overall = std::chrono::milliseconds(700)});
  const auto started = std::chrono::steady_clock::now();
  auto result = fetch("/silent");
  EXPECT_TRUE(result.hasError());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace app
