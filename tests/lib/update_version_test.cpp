/*
 * Runs tables of inputs through the version helpers: one for which strings pass as plain version
 * text, one for how two versions compare, and a last direct check of the numbers a version is read
 * into.
 */
#include "lib/updater/update_version.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace app {
namespace {

TEST(PlainVersionText, AcceptsOnlyPlainVersions) {
  // The length limit lies between the two repeated-digit rows: 64 characters pass and 65 fail. An
  // empty part between dots fails too.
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

TEST(VersionComparison, ReadsWholeNumbersAndIgnoresTheBuildSuffix) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"1.0.13", "1.0.12", 1},
      {"1.1", "1.0.12", 1},
      {"2", "10", -1},
      {"1.0", "1.0.0", 0},
      {"1.0.0+9", "1.0.0", 0},
      {"1.0.12+5", "1.0.12+4", 0},
      {" 1.2 ", "1.2", 0},
      {"1.x.3", "1.0.3", 0},
      {"", "0", 0},
      {"+7", "0.0", 0},
      {"1.0.12", "1.0.13", -1},
  };
  for (const auto& [a, b, expected] : cases) {
    EXPECT_EQ(compareVersions(a, b), expected) << a << " vs " << b;
    // Swapped operands must give the negated result, so a row with 0 has to be equal both ways.
    EXPECT_EQ(compareVersions(b, a), -expected) << b << " vs " << a;
  }
  // The text from "+" on is dropped, the blanks around 4 are trimmed, and "x" is no number, so it
  // reads as 0.
  EXPECT_EQ(parseVersionNumbers("3. 4 .x+1"), (std::vector<int64_t>{3, 4, 0}));
}

}  // namespace
}  // namespace app
