/*
 * Feeds subscription records to statusCardFigures with a fixed current time and checks what the
 * status card would show. One test covers the status text, its icon and the active flag; the other
 * covers the traffic cells and the bar. Texts are compared as translation keys with their values,
 * or as literal text, so no language has to be loaded. Both tests build their records with
 * infoWith and change only the fields under test.
 */
#include "lib/ui/screens/home_status_figures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace app {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A fixed instant makes the remaining times exact. It is held in local time while the expiry is in
// UTC, so the figures must come from the instants and not from the clock fields.
const DateTime kNow = DateTime::utc(2026, 6, 1, 12, 0, 0).toLocal();

// The day count and the expiry are set independently, which lets a case make them disagree. A
// negative expiresIn puts the expiry in the past.
SubscriptionInfo infoWith(int daysLeft, bool active, microseconds expiresIn) {
  SubscriptionInfo info;
  info.daysLeft = daysLeft;
  info.isActive = active;
  info.expiresAt = (kNow + expiresIn).toUtc();
  return info;
}

TEST(StatusCardFigures, StatusTextFollowsDaysTimeAndUnlimited) {
  struct Case {
    const char* name;
    SubscriptionInfo info;
    CardText status;
    StatusIcon icon;
    bool active;
  };
  SubscriptionInfo unlimitedByStatus = infoWith(12, true, hours(24 * 12));
  // The spaces and capitals show that the status is matched without regard to either; the 12 days
  // left would otherwise give a day count.
  unlimitedByStatus.userStatus = "  UNLIMITED ";
  SubscriptionInfo neverEnds = infoWith(3, true, hours(24 * 3));
  neverEnds.expiresAt = DateTime::utc(9999, 12, 31);
  // A day count of 12 wins over an expiry 400 days away, but 5000 is too far to be taken as it is,
  // so 20 days and 5 minutes to the expiry read as 20. Below a day, 42 minutes 30 seconds drops
  // the seconds, while 20 seconds is raised to 1 minute.
  const std::vector<Case> cases = {
      {"days", infoWith(12, true, hours(24 * 400)), {"subscriptionDetails.daysValue", {{"days", "12"}}, {}},
       StatusIcon::daysLeft, true},
      {"far day count counts the days to the expiry", infoWith(5000, true, hours(24 * 20) + minutes(5)),
       {"subscriptionDetails.daysValue", {{"days", "20"}}, {}}, StatusIcon::daysLeft, true},
      {"hours and minutes", infoWith(0, true, hours(5) + minutes(20)),
       {"subscriptionDetails.timeValueHoursMinutes", {{"hours", "5"}, {"minutes", "20"}}, {}}, StatusIcon::active,
       true},
      {"minutes", infoWith(0, true, minutes(42) + seconds(30)),
       {"subscriptionDetails.timeValueMinutes", {{"minutes", "42"}}, {}}, StatusIcon::active, true},
      {"seconds count as one minute", infoWith(0, true, seconds(20)),
       {"subscriptionDetails.timeValueMinutes", {{"minutes", "1"}}, {}}, StatusIcon::active, true},
      {"active without days or time", infoWith(0, true, -hours(2)), {"general.active", {}, {}}, StatusIcon::active,
       true},
      {"expired", infoWith(0, false, -hours(30)), {"general.inactive", {}, {}}, StatusIcon::inactive, false},
      {"unlimited by status even with days", unlimitedByStatus, {"home.status.unlimited", {}, {}}, StatusIcon::active,
       true},
      {"unlimited by an expiry in 9999", neverEnds, {"home.status.unlimited", {}, {}}, StatusIcon::active, true},
  };
  for (const auto& c : cases) {
    const StatusCardFigures figures = statusCardFigures(c.info, kNow);
    EXPECT_EQ(figures.status, c.status) << c.name;
    EXPECT_EQ(figures.statusIcon, c.icon) << c.name;
    EXPECT_EQ(figures.active, c.active) << c.name;
    // The moment of expiry is given exactly when the card is inactive.
    EXPECT_EQ(figures.inactiveSince.has_value(), !c.active) << c.name;
  }
}

TEST(StatusCardFigures, TrafficCellsAndBar) {
  struct Case {
    const char* name;
    std::string used, limit;
    std::optional<int64_t> usedBytes, limitBytes;
    std::optional<std::string> usedCell;
    std::optional<CardText> limitCell;
    std::optional<double> progress;
  };
  const CardText unlimited{"home.status.unlimited", {}, {}};
  // The cells follow the texts and the bar follows the bytes: 3 of 10 GB with no limit text gives
  // 0.3 and no limit cell. 12 of 10 would be 1.2 and is capped at 1.0. A missing or zero byte
  // limit gives no bar, so nothing is divided by zero.
  const std::vector<Case> cases = {
      {"half used", "5.00 GB", "10.00 GB", 5LL << 30, 10LL << 30, "5.00 GB", CardText{{}, {}, "10.00 GB"}, 0.5},
      {"over the limit fills the bar", "12.00 GB", "10.00 GB", 12LL << 30, 10LL << 30, "12.00 GB",
       CardText{{}, {}, "10.00 GB"}, 1.0},
      {"a limit text without bytes reads unlimited", "1.00 GB", "Unlimited", 1LL << 30, std::nullopt, "1.00 GB",
       unlimited, std::nullopt},
      {"zero byte limit reads unlimited", "1.00 GB", "0 B", 1LL << 30, 0, "1.00 GB", unlimited, std::nullopt},
      {"no limit text, no limit cell", "3.00 GB", "", 3LL << 30, 10LL << 30, "3.00 GB", std::nullopt, 0.3},
      {"blank used text, no used cell", "   ", "10.00 GB", std::nullopt, 10LL << 30, std::nullopt,
       CardText{{}, {}, "10.00 GB"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SubscriptionInfo info = infoWith(10, true, hours(240));
    info.trafficUsed = c.used;
    info.trafficLimit = c.limit;
    info.trafficUsedBytes = c.usedBytes;
    info.trafficLimitBytes = c.limitBytes;
    const StatusCardFigures figures = statusCardFigures(info, kNow);
    EXPECT_EQ(figures.used, c.usedCell) << c.name;
    EXPECT_EQ(figures.limit, c.limitCell) << c.name;
    // Stops the test on a mismatch, because the next line reads the value inside
    // figures.trafficProgress.
    ASSERT_EQ(figures.trafficProgress.has_value(), c.progress.has_value()) << c.name;
    if (c.progress) EXPECT_NEAR(*figures.trafficProgress, *c.progress, 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace app
