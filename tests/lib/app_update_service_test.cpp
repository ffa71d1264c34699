/*
 * Checks the update check from the raw answer up to the service: which answers yield an update,
 * where the download page lies, which backend addresses are refused, and what is logged. The pure
 * functions are called directly. The service tests use a fake HTTP client that records its
 * requests, and run each fetch to its end on a virtual time loop.
 */
#include "lib/updater/app_update_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/account/auth_service.h"
#include "platform/http_client.h"
#include "tests/lib/fake_backend.h"
#include "tests/lib/log_capture.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

constexpr char kPage[] = "https://example.net/download";

TEST(LatestUpdateAnswer, GivesNoneForEveryBadAnswer) {
  // A single fault is enough for no update: a status other than 200, here even 204 with a good
  // body, a document that is no object or does not parse, or a version that is missing, blank or
  // holds characters unfit for a file name.
  const std::vector<std::pair<int, std::string>> cases = {
      {204, R"({"version": "1.2.0"})"},
      {500, R"({"version": "1.2.0"})"},
      {200, R"([{"version": "1.2.0"}])"},
      {200, R"("1.2.0")"},
      {200, "{"},
      {200, ""},
      {200, R"({"url": "https://example.net"})"},
      {200, R"({"version": "  "})"},
      {200, R"({"version": null})"},
      // Versions that could leave the temporary folder or break the script are bad answers.
      {200, R"({"version": "..\\..\\x"})"},
      {200, R"({"version": "1.2'; calc; '"})"},
      {200, R"({"version": "1.2/3"})"},
  };
  for (const auto& [status, body] : cases) {
    EXPECT_EQ(latestUpdateFromAnswer(status, body, kPage), std::nullopt) << status << " " << body;
  }
}

TEST(LatestUpdateAnswer, FillsTheDownloadPageAndKeepsAGivenUrl) {
  // An empty `url` is treated like a missing one and replaced by the page passed in; the full
  // answer below keeps its own.
  const auto bare = latestUpdateFromAnswer(200, R"({"version": " 1.2.0 ", "url": ""})", kPage);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->version, "1.2.0");
  EXPECT_EQ(bare->url, kPage);
  EXPECT_FALSE(bare->canInstallInApp());

  const auto full = latestUpdateFromAnswer(
      200, R"({"version": 2, "url": "https://x.net/p", "download_url": "https://x.net/q.exe", "sha256": "AB12"})", kPage);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->version, "2");
  EXPECT_EQ(full->url, "https://x.net/p");
  EXPECT_EQ(full->sha256, "ab12");
  EXPECT_TRUE(full->canInstallInApp());
}

// The path of the base address is dropped, so "/v1/" does not appear in the result, while the port
// is kept. An empty base gives an empty page and not a bare "/download".
TEST(LatestUpdateAnswer, DownloadPageIsOnTheBackendOrigin) {
  EXPECT_EQ(downloadPageFor("https://api.example.net/v1/"), "https://api.example.net/download");
  EXPECT_EQ(downloadPageFor("https://api.example.net:8443"), "https://api.example.net:8443/download");
  EXPECT_EQ(downloadPageFor(""), "");
}

// The update check goes only where every other backend call may go, and says why it did not.
TEST(UpdateCheckAddress, RefusesWhatTheAccountCallsRefuseWithTheSameError) {
  toolkit::VirtualTimeLoop loop;
  // The client would offer 9.0.0 to whoever asks, so an empty result below comes from the refusal
  // and not from a lack of answers.
  auto answering = [](const platform::HttpRequest&) {
    return platform::HttpResponse{.statusCode = 200, .body = R"({"version": "9.0.0"})"};
  };
  // Refused are plain http to another host, whatever the case of the scheme, ftp even to loopback,
  // blank addresses, and a base with a query or fragment, to which a path could not simply be
  // appended.
  for (const char* base : {"http://backend.example", "HTTP://api.example.net:80/", "ftp://127.0.0.1", "",
                           "https://backend.example/?key=1", "https://backend.example/#top", "   "}) {
    SCOPED_TRACE(base);
    // Capturing starts before the service exists, so lines logged from its construction onwards
    // are included.
    testing::LogCapture logs;
    platform::FakeHttpClient http(answering);
    AppUpdateService service(http, base);

    const auto latest = testing::awaitResult(loop, service.fetchLatest());
    EXPECT_FALSE(latest) << latest->version;
    // The refusal has to come before the client is used, not after a failed request.
    EXPECT_EQ(http.requests().size(), 0u);

    // The account service gets the same base and a client of its own, and its error supplies the
    // expected text. The two checks thus cannot drift apart in what they refuse or in how they
    // word it.
    AuthService account(std::make_shared<platform::FakeHttpClient>(answering), base);
    std::string accountError;
    try {
      testing::awaitResult(loop, account.fetchProfile("tok"));
      ADD_FAILURE() << "the account call went out";
    } catch (const AuthException& e) {
      EXPECT_EQ(e.code(), "notConfigured");
      accountError = detailsText(e.details());
    }
    // With an empty reason the log check below would have nothing to compare.
    ASSERT_FALSE(accountError.empty());
    EXPECT_TRUE(logs.contains("Update check refused: " + accountError)) << ::testing::PrintToString(logs.lines);
  }

  // The counterpart: https is taken, and plain http on loopback. The trailing slash of the first
  // base does not lead to a double slash in the request.
  const std::pair<const char*, const char*> taken[] = {
      {"https://backend.example/", "https://backend.example/api/app/latest?platform=windows"},
      {"http://127.0.0.1:47831", "http://127.0.0.1:47831/api/app/latest?platform=windows"},
  };
  for (const auto& [base, asked] : taken) {
    platform::FakeHttpClient http(answering);
    AppUpdateService service(http, base);
    const auto latest = testing::awaitResult(loop, service.fetchLatest());
    ASSERT_TRUE(latest) << base;
    EXPECT_EQ(latest->version, "9.0.0");
    // Asserted and not just expected, because the next line indexes the first request.
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.requests()[0].url, asked);
  }
}

TEST(UpdateCheckLog, EachOutcomeIsLoggedWithoutTheAddress) {
  toolkit::VirtualTimeLoop loop;
  struct Case {
    // A function and not a stored response, since the last case has to throw from within the
    // client.
    std::function<platform::HttpResponse()> answer;
    std::string trace;
  };
  const Case cases[] = {
      {[] { return platform::HttpResponse{.statusCode = 200, .body = R"({"version": "3.1.0"})"}; },
       "Update check: version 3.1.0 offered"},
      {[] { return platform::HttpResponse{.statusCode = 503, .body = "busy"}; },
       "Update check: the backend answered HTTP 503"},
      {[] { return platform::HttpResponse{.statusCode = 200, .body = "[]"}; },
       "Update check: the answer names no version"},
      {[]() -> platform::HttpResponse {
         throw platform::HttpException(platform::HttpException::Kind::Timeout, "HTTP request timed out");
       },
       "Update check failed: HTTP request timed out"},
  };
  for (const auto& c : cases) {
    testing::LogCapture logs;
    platform::FakeHttpClient http([&](const platform::HttpRequest&) { return c.answer(); });
    AppUpdateService service(http, "https://updates.example.net");
    // The result is not needed, but the wait is: it runs the fetch to its end, and the client's
    // exception must end as a log line and not escape from here.
    testing::awaitResult(loop, service.fetchLatest());
    EXPECT_TRUE(logs.contains(c.trace)) << c.trace << ::testing::PrintToString(logs.lines);
    // The host is looked for in each captured line, so an outcome that logs more than its expected
    // line is covered too.
    for (const auto& line : logs.lines) EXPECT_EQ(line.find("updates.example.net"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace app
