/*
 * Fetches the latest version through the real HTTP client from a local test server and checks what
 * the service makes of the answer. Each test sets the route's answer first and then calls fetch,
 * which builds a new service and runs the loop until its future completes.
 */
#include <gtest/gtest.h>

#include "lib/updater/app_update_service.h"
#include "tests/lib/posix/update_test_server.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

using testing::UpdateTestServer;

class FetchLatestTest : public ::testing::Test {
 public:
  // Expects a future without an error in every case: a failed request shows as an empty optional,
  // not as an exception.
  std::optional<AppUpdateInfo> fetch(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    AppUpdateService service(*http_, server_.url("/"), timeout);
    auto future = service.fetchLatest();
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    EXPECT_FALSE(future.hasError());
    return future.get();
  }

  void answer(UpdateTestServer::Route route) { server_.route("/api/app/latest", std::move(route)); }

  toolkit::VirtualTimeLoop loop_;
  UpdateTestServer server_;
  std::shared_ptr<platform::HttpClient> http_ = platform::createHttpClient();
};

TEST_F(FetchLatestTest, ReadsTheAnswerOfTheWindowsPlatform) {
  answer({.body = R"({"version": "3.1.0", "download_url": "https://cdn.example.net/q.exe", "sha256": "AA",
                      "size": "1024", "manifest_url": "https://cdn.example.net/m.json"})"});
  const auto info = fetch();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "3.1.0");
  // The address is the server's own /download, not the download_url of the answer. The size
  // arrives as the string "1024" and has to come out as a number.
  EXPECT_EQ(info->url, server_.url("/download"));
  EXPECT_EQ(info->size, 1024);
  EXPECT_EQ(server_.requests("/api/app/latest"), 1);
  EXPECT_EQ(server_.lastQuery("/api/app/latest"), "platform=windows");
}

TEST_F(FetchLatestTest, FailuresGiveNone) {
  answer({.status = 204});
  EXPECT_EQ(fetch(), std::nullopt);
  answer({.body = "[1, 2]"});
  EXPECT_EQ(fetch(), std::nullopt);
  answer({.status = 503, .body = R"({"version": "3.1.0"})"});
  EXPECT_EQ(fetch(), std::nullopt);
  // The body is good but held back, so only the timeout of 200 ms can end this fetch.
  answer({.body = R"({"version": "3.1.0"})", .holdBeforeAnswer = true});
  EXPECT_EQ(fetch(std::chrono::milliseconds(200)), std::nullopt);
  server_.release();
}

}  // namespace
}  // namespace app
