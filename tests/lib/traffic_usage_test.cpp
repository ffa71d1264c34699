/*
 * Checks how texts such as "1.5 GB" become byte numbers, and how a used amount and a limit become
 * a ratio, a percentage and a high-usage flag. Units grow in steps of 1024 whether written KB or
 * KiB. Text that cannot be read gives an empty result, which in turn leaves the usage without a
 * ratio.
 */
#include "lib/ui/presentation/traffic_usage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

constexpr double kKiB = 1024;
constexpr double kGiB = kKiB * kKiB * kKiB;

TEST(TrafficUsage, ReadsSizesAsBytes) {
  const struct {
    const char* text;
    std::optional<double> bytes;
  } cases[] = {
      {"0 B", 0},
      {"512 B", 512},
      {"1.5 GB", 1.5 * kGiB},
      {"1,5 GB", 1.5 * kGiB},  // a comma is a decimal point
      {"2 gib", 2 * kGiB},
      {"3 KB", 3 * kKiB},
      {"3 KiB", 3 * kKiB},
      {"1 MiB", kKiB * kKiB},
      {"1 tb", kGiB * kKiB},
      {"  10GB  ", 10 * kGiB},
      {"7 pb", 7},            // a unit outside the list: bytes
      {"used: 4 MB of 10", 4 * kKiB * kKiB},  // the first number with a unit anywhere
      {"1.gb", std::nullopt},  // a point needs digits after it
      {"12", std::nullopt},    // a bare number has no unit
      {"GB", std::nullopt},
      {"", std::nullopt},
      {"Unlimited", std::nullopt},
      {"100 GB (UNLIMITED)", std::nullopt},
      {"\xE2\x88\x9E", std::nullopt},  // "∞"
      {"5\xC2\xA0GB", 5 * kGiB},        // a no-break space between number and unit
  };
  for (const auto& c : cases) {
    // Exact comparison works because each expected number fits a double without rounding.
    EXPECT_EQ(tryParseTraffic(c.text), c.bytes) << c.text;
  }
}

TEST(TrafficUsage, HugeAndTinyNumbersStayNumbers) {
  // 400 nines exceed the largest double, about 1.8e308, so the result is infinity and not a failed
  // parse.
  const std::string huge(400, '9');
  auto big = tryParseTraffic(huge + " B");
  ASSERT_TRUE(big);
  EXPECT_TRUE(std::isinf(*big));
  // The opposite end: a number too small for a double becomes 0 but still counts as read.
  auto tiny = tryParseTraffic("0." + std::string(400, '0') + "1 GB");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(*tiny, 0);
}

// Byte counts are empty unless given, so that a row can rely on the texts alone.
SubscriptionInfo traffic(std::string used, std::string limit, std::optional<int64_t> usedBytes = {},
                         std::optional<int64_t> limitBytes = {}) {
  SubscriptionInfo info;
  info.trafficUsed = std::move(used);
  info.trafficLimit = std::move(limit);
  info.trafficUsedBytes = usedBytes;
  info.trafficLimitBytes = limitBytes;
  return info;
}

TEST(TrafficUsage, UsageBarTable) {
  // Byte counts replace the texts only as a pair: 9 of 10 gives 0.9 instead of 0.15, while a lone
  // 9 is ignored and 2 GB of 10 GB gives 0.2. An empty used text still prevents a ratio even when
  // both counts are there. Ratios above 1 are cut, so 12 GB of 10 GB gives 1.0, and a zero limit
  // gives none.
  const struct {
    const char* name;
    SubscriptionInfo info;
    std::optional<double> ratio;
    const char* percent;
    bool high;
  } cases[] = {
      {"texts only", traffic("1,5 GB", "10 GB"), 0.15, "15.0%", false},
      {"byte counts win", traffic("1,5 GB", "10 GB", 9, 10), 0.9, "90.0%", true},
      {"exactly 0.8 stays low", traffic("8 GB", "10 GB"), 0.8, "80.0%", false},
      {"just above 0.8", traffic("8.01 GB", "10 GB"), 0.801, "80.1%", true},
      {"over the limit", traffic("12 GB", "10 GB"), 1.0, "100.0%", true},
      {"over the limit in bytes", traffic("1 GB", "10 GB", 30, 10), 1.0, "100.0%", true},
      {"unlimited", traffic("1 GB", "Unlimited"), std::nullopt, "", false},
      {"unlimited in capitals", traffic("1 GB", "UNLIMITED"), std::nullopt, "", false},
      {"zero limit", traffic("1 GB", "0 B"), std::nullopt, "", false},
      {"zero limit in bytes", traffic("1 GB", "10 GB", 5, 0), std::nullopt, "", false},
      {"no unit", traffic("5", "10"), std::nullopt, "", false},
      {"unknown unit counts bytes", traffic("512 xb", "1 KB"), 0.5, "50.0%", false},
      {"bytes but a text fails", traffic("", "10 GB", 5, 10), std::nullopt, "", false},
      {"only one byte count", traffic("2 GB", "10 GB", 9, std::nullopt), 0.2, "20.0%", false},
      {"empty texts", traffic("", ""), std::nullopt, "", false},
      {"nothing used", traffic("0 B", "50 GB"), 0.0, "0.0%", false},
  };
  for (const auto& c : cases) {
    const std::optional<double> ratio = trafficUsageRatio(c.info);
    ASSERT_EQ(ratio.has_value(), c.ratio.has_value()) << c.name;
    // Rows without a ratio end here; their percent and high columns are only fillers.
    if (!ratio) continue;
    EXPECT_NEAR(*ratio, *c.ratio, 1e-12) << c.name;
    EXPECT_EQ(formatUsagePercent(AppLocalizations({"en", ""}), *ratio), c.percent) << c.name;
    // The limit itself is not high: 8 of 10 rounds to the same double as 0.8, so only a larger
    // ratio sets the flag.
    EXPECT_EQ(isHighTrafficUsage(*ratio), c.high) << c.name;
  }
}

}  // namespace
}  // namespace app
