/*
 * Checks how an update answer in JSON becomes an AppUpdateInfo, and when that record allows an
 * installation inside the app. Values of other JSON types are read through their text form, and a
 * size that is no whole number becomes 0.
 */
#include "lib/updater/app_update_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(AppUpdateInfo, ReadsEveryFieldFromItsTextForm) {
  // Surrounding blanks are trimmed, the digest is lowercased, a size in quotes is accepted and the
  // unknown key is ignored.
  const auto info = readAppUpdateInfo(nlohmann::json::parse(R"({
    "version": "  1.4.0 ", "url": " https://example.net/dl ", "download_url": "https://cdn.example.net/q.exe",
    "sha256": "ABCDEF0123", "size": "1024", "manifest_url": "https://cdn.example.net/m.json", "other": 1})"));
  EXPECT_EQ(info.version, "1.4.0");
  EXPECT_EQ(info.url, "https://example.net/dl");
  EXPECT_EQ(info.downloadUrl, "https://cdn.example.net/q.exe");
  EXPECT_EQ(info.sha256, "abcdef0123");
  EXPECT_EQ(info.size, 1024);
  EXPECT_EQ(info.manifestUrl, "https://cdn.example.net/m.json");
  EXPECT_TRUE(info.canInstallInApp());
}

TEST(AppUpdateInfo, TextFormsOfOtherJsonTypes) {
  struct Case {
    const char* answer;
    std::string version;
    int64_t size;
  };
  // 1024.0 and "12kb" are not whole numbers in text and give 0, as does the twenty-digit size,
  // which overflows int64_t. A negative size is kept as it is.
  const std::vector<Case> cases = {
      {R"({"version": 2, "size": 1024})", "2", 1024},
      {R"({"version": 2.5, "size": 1024.0})", "2.5", 0},
      {R"({"version": null, "size": null})", "", 0},
      {R"({"version": true, "size": "12kb"})", "true", 0},
      {R"({"version": "v", "size": " 77 "})", "v", 77},
      {R"({"version": "v", "size": "-5"})", "v", -5},
      {R"({"size": "99999999999999999999"})", "", 0},
  };
  for (const auto& c : cases) {
    const auto info = readAppUpdateInfo(nlohmann::json::parse(c.answer));
    EXPECT_EQ(info.version, c.version) << c.answer;
    EXPECT_EQ(info.size, c.size) << c.answer;
  }
}

// Both fields are required; clearing the address again shows that a digest alone is not enough.
TEST(AppUpdateInfo, InstallsInAppOnlyWithAddressAndDigest) {
  AppUpdateInfo info;
  EXPECT_FALSE(info.canInstallInApp());
  info.downloadUrl = "https://cdn.example.net/q.exe";
  EXPECT_FALSE(info.canInstallInApp());
  info.sha256 = "ab";
  EXPECT_TRUE(info.canInstallInApp());
  info.downloadUrl.clear();
  EXPECT_FALSE(info.canInstallInApp());
}

}  // namespace
}  // namespace app
