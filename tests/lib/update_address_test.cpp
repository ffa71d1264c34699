/*
 * Checks which addresses an update may come from and how the address of a file next to the
 * manifest is formed. Plain http passes only for a numeric 127.x.x.x host, and only when the
 * caller asks for it. Addresses built beside a manifest must also keep its origin.
 */
#include "lib/updater/update_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(UpdateAddress, HttpsOnlyUnlessLoopbackIsAllowed) {
  struct Case {
    std::string url;
    bool strict;
    bool loopbackAllowed;
  };
  const std::vector<Case> cases = {
      {"https://cdn.example.net/q.exe", true, true},
      {"HTTPS://cdn.example.net/q.exe", true, true},
      {"http://cdn.example.net/q.exe", false, false},
      {"http://127.0.0.1:8080/q.exe", false, true},
      {"http://127.1.2.3/q.exe", false, true},
      {"http://localhost/q.exe", false, false},
      {"http://128.0.0.1/q.exe", false, false},
      {"http://127.0.0.1.evil.net/q.exe", false, false},
      {"http://127.0.0.1@evil.net/q.exe", false, false},
      {"http://127.0.0.1:80x/q.exe", false, false},
      {"http://127.0.0.256/q.exe", false, false},
      {"ftp://cdn.example.net/q.exe", false, false},
      {"file:///C:/q.exe", false, false},
      {"https:///q.exe", false, false},
      {"https://cdn.example.net/a b.exe", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAllowedUpdateAddress(c.url, {}), c.strict) << c.url;
    EXPECT_EQ(isAllowedUpdateAddress(c.url, {.allowLoopbackHttp = true}), c.loopbackAllowed) << c.url;
  }
}

TEST(UpdateAddress, FilesBesideTheManifestKeepItsOriginAndFolder) {
  // The query and fragment must go before the last slash is looked for, since "?sig=1/2#x/y" has
  // slashes of its own. An address without a path gets one slash added.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://cdn.example.net/v1/manifest.json", "https://cdn.example.net/v1/abc.gz"},
      {"https://cdn.example.net/v1/manifest.json?sig=1/2#x/y", "https://cdn.example.net/v1/abc.gz"},
      {"https://cdn.example.net", "https://cdn.example.net/abc.gz"},
      {"https://cdn.example.net/v1/", "https://cdn.example.net/v1/abc.gz"},
      {"http://127.0.0.1:9000/m.json", "http://127.0.0.1:9000/abc.gz"},
  };
  for (const auto& [manifest, expected] : cases) {
    const std::string beside = addressBeside(manifest, "abc.gz");
    EXPECT_EQ(beside, expected) << manifest;
    EXPECT_EQ(addressOrigin(beside), addressOrigin(manifest)) << manifest;
  }
  // Scheme and host become lower case, while a port that was written out stays, even the default
  // 443.
  EXPECT_EQ(addressOrigin("HTTPS://CDN.Example.net:443/x"), "https://cdn.example.net:443");
  EXPECT_EQ(addressOrigin("mailto:x@y"), std::nullopt);
}

}  // namespace
}  // namespace app
