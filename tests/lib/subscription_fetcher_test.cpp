/*
 * Checks how SubscriptionFetcher turns device facts into request headers, and an HTTP answer into
 * content, title and user information. The fixture builds the fetcher from an in-memory preference
 * store, a factory of fake clients and a device source, and a virtual time loop drives its
 * futures. A test gives the answer through a handler, runs the fetch, then reads the request back
 * from the client that the factory left in client_. That pointer stays null until a fetch asks for
 * a client, so it also shows whether one was made.
 */
#include <gtest/gtest.h>

#include "lib/subscriptions/subscription_fetcher.h"
#include "lib/utils/base64.h"
#include "platform/crypto.h"
#include "tests/lib/log_capture.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

// The computer name holds a two-byte UTF-8 letter, which the hashed id keeps and the model header
// drops. Its literal is split in two because "\x9C1" would be read as one longer hex escape.
platform::WindowsDeviceInfo facts() {
  return {.computerName = "DESKTOP-\xC3\x9C" "1.corp.example",
          .productName = "Windows 11 Pro",
          .editionId = "Professional",
          .displayVersion = "24H2",
          .releaseId = "",
          .buildLab = "26100.1.amd64fre",
          .deviceId = "{ABC}",
          .userName = "ann",
          .numberOfCores = 8,
          .systemMemoryInMegabytes = 16384,
          .operatingSystemVersion = "Windows 10.0.26100"};
}

// Fails through the returned future, not by a throw, while the plain description still works. That
// exercises both fallbacks: a random device id and the runtime's text as OS version.
class FailingDeviceInfo : public platform::DeviceInfo {
 public:
  toolkit::Future<platform::WindowsDeviceInfo> windowsInfo() override {
    return toolkit::Future<platform::WindowsDeviceInfo>::error(std::make_exception_ptr(std::runtime_error("no registry")));
  }
  std::string operatingSystemDescription() override { return "\"Windows 11 Pro\" 10.0 (Build 26100)"; }
};

class SubscriptionFetcherTest : public ::testing::Test {
 protected:
  template <class T>
  toolkit::Future<T> run(toolkit::Future<T> future) {
    // The queued work has to run before the result is read. A future still open afterwards is
    // reported here, before the caller's get().
    loop_.runUntilIdle();
    EXPECT_TRUE(future.isCompleted());
    return future;
  }
  // The factory lambda captures this, so the returned fetcher must not outlive the fixture.
  SubscriptionFetcher fetcher(platform::FakeHttpClient::Handler handler,
                              std::shared_ptr<platform::DeviceInfo> device = std::make_shared<platform::FixedDeviceInfo>(facts())) {
    return SubscriptionFetcher(
        preferences_,
        [this, handler = std::move(handler)] {
          // Each call copies the handler into a new client and replaces client_, so a test sees
          // the last client made.
          client_ = std::make_shared<platform::FakeHttpClient>(handler);
          return client_;
        },
        std::move(device));
  }

  toolkit::VirtualTimeLoop loop_;
  std::shared_ptr<platform::InMemoryPreferenceStore> preferences_ = std::make_shared<platform::InMemoryPreferenceStore>();
  std::shared_ptr<platform::FakeHttpClient> client_;
};

platform::HttpResponse answer(int status, std::string body, platform::HttpHeaders headers = {}) {
  platform::HttpResponse response;
  response.statusCode = status;
  response.body = std::move(body);
  response.headers = std::move(headers);
  // The name is compared exactly: only a lowercase "content-type" header fills contentType.
  for (const auto& [name, value] : response.headers) {
    if (name == "content-type") response.contentType = value;
  }
  return response;
}

TEST_F(SubscriptionFetcherTest, FingerprintModelAndVersion) {
  // Nine fields joined by "|" in a fixed order. Another order or separator would change the hash,
  // and so the id of a device that has none stored. operatingSystemVersion is not among them.
  EXPECT_EQ(SubscriptionFetcher::deviceFingerprint(facts()),
            "DESKTOP-\xC3\x9C" "1.corp.example|Windows 11 Pro|Professional|24H2|26100.1.amd64fre|{ABC}|ann|8|16384");
  EXPECT_EQ(SubscriptionFetcher::deviceModel(facts()), "DESKTOP-\xC3\x9C" "1.corp.example Windows 11 Pro Professional 24H2");
  platform::WindowsDeviceInfo older = facts();
  // With displayVersion empty, and releaseId empty in facts() already, osVersion falls back to
  // operatingSystemVersion.
  older.displayVersion.clear();
  EXPECT_EQ(SubscriptionFetcher::osVersion(facts()), "24H2");
  EXPECT_EQ(SubscriptionFetcher::osVersion(older), "Windows 10.0.26100");
}

TEST_F(SubscriptionFetcherTest, HwidIsMadeOnceAndKept) {
  auto f = fetcher({});
  const std::string hwid = run(f.getDeviceHwid()).get();
  EXPECT_EQ(hwid, platform::sha256Hex(SubscriptionFetcher::deviceFingerprint(facts())));
  EXPECT_EQ(run(preferences_->getString("device_hwid")).get(), hwid);

  (void)run(preferences_->setString("device_hwid", "made-elsewhere"));
  EXPECT_EQ(run(f.getDeviceHwid()).get(), "made-elsewhere");
}

TEST_F(SubscriptionFetcherTest, HwidFallsBackToRandomBytes) {
  auto f = fetcher({}, std::make_shared<FailingDeviceInfo>());
  const std::string hwid = run(f.getDeviceHwid()).get();
  // 16 bytes written as hex. A SHA-256 in hex has 64 characters, so the length alone tells the
  // fallback from the fingerprint hash.
  EXPECT_EQ(hwid.size(), 32u);
  EXPECT_EQ(hwid.find_first_not_of("0123456789abcdef"), std::string::npos);
  // New random bytes would differ, so equality shows that the first value was kept.
  EXPECT_EQ(run(f.getDeviceHwid()).get(), hwid);
}

TEST_F(SubscriptionFetcherTest, ShareLinkNeedsNoRequest) {
  auto f = fetcher([](const platform::HttpRequest&) -> platform::HttpResponse { throw std::logic_error("no request"); });
  const auto result = run(f.fetchSubscription("vless://u@h:1#r")).get();
  EXPECT_EQ(result.content, "vless://u@h:1#r");
  EXPECT_FALSE(result.profileTitle);
  EXPECT_FALSE(result.info);
  // The factory was not called at all: a share link is returned as its own content before a client
  // is made.
  EXPECT_EQ(client_, nullptr);
}

TEST_F(SubscriptionFetcherTest, RequestCarriesHeadersInOrderAndTimeOuts) {
  auto f = fetcher([](const platform::HttpRequest&) { return answer(200, ""); });
  const auto result = run(f.fetchSubscription("https://example.com/sub/token"));
  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get().content, "");
  ASSERT_EQ(client_->requests().size(), 1u);
  const auto& request = client_->requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url, "https://example.com/sub/token");
  EXPECT_EQ(request.maxRedirects, 5);
  EXPECT_EQ(request.connectTimeout, std::chrono::seconds(15));
  EXPECT_EQ(request.timeout, std::chrono::seconds(60));
  EXPECT_EQ(request.maxBodyBytes, 32 * 1024 * 1024);
  // The id hashes the raw name, but the model header leaves out its non-ASCII letter, so the name
  // is sent as "DESKTOP-1.corp.example".
  const platform::HttpHeaders expected{
      {"User-Agent", "Quorvel Client/1.0"},
      {"x-hwid", platform::sha256Hex(SubscriptionFetcher::deviceFingerprint(facts()))},
      {"x-device-os", "Windows"},
      {"x-ver-os", "24H2"},
      {"x-device-model", "DESKTOP-1.corp.example Windows 11 Pro Professional 24H2"},
      {"Accept", "text/plain;q=1.0,text/html,application/json;q=0.9,*/*;q=0.8"}};
  EXPECT_EQ(request.headers, expected);
  EXPECT_TRUE(client_->isClosed());
}

// Without the device information the OS version is the runtime's description; the model,
// made of device values only, is left out.
TEST_F(SubscriptionFetcherTest, FailedDeviceInformationStillSendsTheOsVersion) {
  auto f = fetcher([](const platform::HttpRequest&) { return answer(200, ""); }, std::make_shared<FailingDeviceInfo>());
  ASSERT_FALSE(run(f.fetchSubscription("https://example.com/sub/token")).hasError());
  ASSERT_EQ(client_->requests().size(), 1u);
  const platform::HttpHeaders& headers = client_->requests()[0].headers;
  // One fewer than the six of a full request, since x-device-model is missing.
  ASSERT_EQ(headers.size(), 5u);
  EXPECT_EQ(headers[0].first, "User-Agent");
  EXPECT_EQ(headers[1].first, "x-hwid");
  EXPECT_EQ(headers[1].second.size(), 32u) << "random bytes stand for the fingerprint";
  EXPECT_EQ(headers[2], (std::pair<std::string, std::string>{"x-device-os", "Windows"}));
  EXPECT_EQ(headers[3], (std::pair<std::string, std::string>{"x-ver-os", "\"Windows 11 Pro\" 10.0 (Build 26100)"}));
  EXPECT_EQ(headers[4].first, "Accept");
}

TEST_F(SubscriptionFetcherTest, NotFoundFailsWithItsText) {
  auto f = fetcher([](const platform::HttpRequest&) { return answer(404, "missing"); });
  testing::LogCapture log;
  auto result = run(f.fetchSubscription("https://example.com/sub/secret-token"));
  ASSERT_TRUE(result.hasError());
  try {
    result.get();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Exception: Failed to load subscription: 404");
  }
  EXPECT_TRUE(log.contains("Subscription response (404) from  [unknown]"));
  // The URL's path carries the token, so it must not reach the log even when the request fails.
  for (const auto& line : log.lines) EXPECT_EQ(line.find("secret-token"), std::string::npos);
}

TEST_F(SubscriptionFetcherTest, BodyTitleAndUserinfo) {
  const std::string links = "vless://u@h:1#A\ntrojan://p@h:2#B";
  auto f = fetcher([&](const platform::HttpRequest&) {
    return answer(200, base64Encode(links),
                  {{"content-type", "text/plain"},
                   {"profile-title", "base64:" + base64Encode("My VPN")},
                   {"subscription-userinfo", "upload=100; download=200; total=0; expire=0"}});
  });
  const auto result = run(f.fetchSubscription("https://example.com/s")).get();
  EXPECT_EQ(result.content, links);
  EXPECT_EQ(result.profileTitle, "My VPN");
  ASSERT_TRUE(result.info);
  // total=0 and expire=0 mean no limit here, not a used-up or expired plan. The traffic used is
  // upload plus download, 100 + 200 = 300 B.
  EXPECT_EQ(result.info->userStatus, "UNLIMITED");
  EXPECT_EQ(result.info->trafficUsed, "300 B");
}

TEST_F(SubscriptionFetcherTest, OutOfRangeExpireGivesNoInformationButTheContent) {
  auto f = fetcher([](const platform::HttpRequest&) {
    return answer(200, "trojan://p@h:1", {{"subscription-userinfo", "expire=99999999999999"}});
  });
  const auto result = run(f.fetchSubscription("https://example.com/s"));
  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get().content, "trojan://p@h:1");
  // An unusable header costs only the information; the fetch itself still succeeds with its
  // content.
  EXPECT_FALSE(result.get().info);
}

TEST_F(SubscriptionFetcherTest, MalformedUtf8InAUtf8BodyFails) {
  auto f = fetcher([](const platform::HttpRequest&) {
    // 0xE9 opens a three-byte UTF-8 sequence, but the body ends there, so it cannot be decoded
    // under the declared charset.
    return answer(200, "caf\xE9", {{"content-type", "text/plain; charset=utf-8"}});
  });
  EXPECT_TRUE(run(f.fetchSubscription("https://example.com/s")).hasError());
}

TEST_F(SubscriptionFetcherTest, NetworkFailurePassesOnAndClosesTheClient) {
  auto f = fetcher([](const platform::HttpRequest&) -> platform::HttpResponse {
    throw platform::HttpException(platform::HttpException::Kind::Timeout, "Timed out");
  });
  EXPECT_TRUE(run(f.fetchSubscription("https://example.com/s")).hasError());
  // The client must be closed on the failing path too, not only after an answer.
  EXPECT_TRUE(client_->isClosed());
}

}  // namespace
}  // namespace app
