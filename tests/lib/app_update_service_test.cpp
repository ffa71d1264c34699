#include "lib/updater/app_update_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

constexpr char kPage[] = "https://example.net/download";

TEST(LatestUpdateAnswer, GivesNoneForEveryBadAnswer) {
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

TEST(LatestUpdateAnswer, DownloadPageIsOnTheBackendOrigin) {
  EXPECT_EQ(downloadPageFor("https://api.example.net/v1/"), "https://api.example.net/download");
  EXPECT_EQ(downloadPageFor("https://api.example.net:8443"), "https://api.example.net:8443/download");
  EXPECT_EQ(downloadPageFor(""), "");
}

}  // namespace
}  // namespace app
