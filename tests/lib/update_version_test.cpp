#include "lib/services/update_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(PlainVersionText, AcceptsOnlyPlainVersions) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1.2.3", true},
      {"2", true},
      {"1.0.0-beta.2+build_7", true},
      {std::string(64, '1'), true},
      {"", false},
      {std::string(65, '1'), false},
      {"1..2", false},
      {"..", false},
      {"1.2 3", false},
      {"1.2\\..\\x", false},
      {"1/2", false},
      {"1'2", false},
      {"1\xE2\x80\x99" "2", false},
      {"1;calc", false},
      {"1:2", false},
      {"1$x", false},
      {"1\n2", false},
  };
  for (const auto& [version, plain] : cases) {
    EXPECT_EQ(isPlainVersionText(version), plain) << version;
  }
}

}  // namespace
}  // namespace app
