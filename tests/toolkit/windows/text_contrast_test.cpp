/*
 * Checks the tables that map glyph coverage to weighted coverage, one per text lightness level.
 * Built with (1, 0) the tables must change nothing; built with (1.8, 1) they must keep 0 and 255,
 * never decrease, and raise middle coverage most for the lightest text.
 */
#include "toolkit/windows/graphics/text_contrast.h"

#include <gtest/gtest.h>

namespace toolkit::windows {
namespace {

TEST(TextContrastTest, WeightingKeepsEmptyAndFullCoverageAndOrderAndThickensLightTextMost) {
  const TextContrast none(1, 0), weighted(1.8, 1);
  const int lightest = TextContrast::kLevels - 1;
  for (int level = 0; level <= lightest; ++level) {
    const auto& plain = none.table(level);
    const auto& table = weighted.table(level);
    for (int coverage = 0; coverage < 256; ++coverage) {
      ASSERT_EQ(plain[coverage], coverage) << level;
      if (coverage > 0) {
        ASSERT_GE(table[coverage], table[coverage - 1]) << level << " at " << coverage;
      }
    }
    EXPECT_EQ(table[0], 0) << level;
    EXPECT_EQ(table[255], 255) << level;
  }
  EXPECT_GT(weighted.table(lightest)[128], weighted.table(0)[128]);
  EXPECT_GT(weighted.table(lightest)[128], 160);
  EXPECT_NEAR(weighted.table(0)[128], 128, 24) << "dark text: the contrast makes up for the gamma";
  EXPECT_EQ(weighted.levelOf(Color(0xFF000000)), 0);
  EXPECT_EQ(weighted.levelOf(Color(0xFFFFFFFF)), lightest);
  EXPECT_LT(weighted.levelOf(Color(0xFF6750A4)), weighted.levelOf(Color(0xFFE8DEF8)));
  // With (1, 0) the tables are all the same, so even white text can use level 0.
  EXPECT_EQ(none.levelOf(Color(0xFFFFFFFF)), 0) << "one mask for every colour";
}

}  // namespace
}  // namespace toolkit::windows
