/*
 * Checks that subscriptions survive the trip through JSON and that the helpers for remaining time
 * and status switch over at the right limits. The tests start from one complete record, change a
 * field or two of it, and then write, read or judge the result. Reading throws FormatError when a
 * field has the wrong type or form, except for the byte counts, where an unusable value simply
 * becomes empty. The helper tests pass in the fixed kNow, so their results do not depend on when
 * they run.
 */
#include <gtest/gtest.h>

#include "lib/subscriptions/subscription.h"
#include "lib/ui/presentation/subscription_utils.h"
#include "lib/utils/format_error.h"

namespace app {
namespace {

// The expected JSON texts below spell out these values, so a change here has to be repeated there.
// One byte count is set and the other empty, which lets a single record cover both forms.
SubscriptionInfo sampleInfo() {
  return {.username = "ann", .shortUuid = "s1", .daysLeft = 3, .trafficUsed = "1.00 KB", .trafficLimit = "Unlimited",
          .lifetimeTrafficUsed = "1.00 KB", .trafficUsedBytes = 1024, .trafficLimitBytes = std::nullopt,
          .isActive = true, .userStatus = "ACTIVE", .expiresAt = DateTime::utc(2027, 1, 2, 3, 4, 5)};
}

TEST(Subscription, StoredJsonKeepsKeyOrderAndNulls) {
  const Subscription plain{.id = "sub1", .name = "Home", .url = "https://example.com/s",
                           .lastUpdated = DateTime::utc(2026, 5, 6, 7, 8, 9, 10000), .configIds = {"a", "b"}};
  // Comparing the dumped text makes key order count as well as the values. The last argument of
  // the time, 10000 microseconds, is written as .010, and an absent info is written as null
  // instead of being left out.
  EXPECT_EQ(plain.toJson().dump(),
            R"({"id":"sub1","name":"Home","url":"https://example.com/s","lastUpdated":"2026-05-06T07:08:09.010Z","configIds":["a","b"],"info":null})");
  EXPECT_EQ(Subscription::fromJson(plain.toJson()), plain);

  Subscription withInfo = plain;
  withInfo.info = sampleInfo();
  withInfo.info->trafficUsedBytes.reset();
  EXPECT_EQ(withInfo.toJson()["info"].dump(),
            R"({"username":"ann","shortUuid":"s1","daysLeft":3,"trafficUsed":"1.00 KB","trafficLimit":"Unlimited","lifetimeTrafficUsed":"1.00 KB","trafficUsedBytes":null,"trafficLimitBytes":null,"isActive":true,"userStatus":"ACTIVE","expiresAt":"2027-01-02T03:04:05.000Z"})");
  // Goes through real text and back, so a value that survives only inside the Json object would be
  // noticed.
  EXPECT_EQ(Subscription::fromJson(Json::parse(withInfo.toJson().dump())), withInfo);

  const DateTime local = DateTime::local(2026, 5, 6, 7, 8, 9);
  const Subscription localTime{.id = "x", .name = "n", .url = "u", .lastUpdated = local};
  // The same local value has to come back, so the stored form must not shift it by the zone offset
  // of the machine running the test.
  EXPECT_EQ(Subscription::fromJson(localTime.toJson()).lastUpdated, local);
}

TEST(Subscription, ByteCountsReadLeniently) {
  Json json = sampleInfo().toJson();
  // Fractions are cut toward zero, so 12.9 gives 12 and -3.7 gives -3. A string of digits is read
  // as a number, while other text, a boolean or null gives an empty count and no exception.
  const std::pair<Json, std::optional<int64_t>> cases[] = {
      {12.9, 12}, {"12", 12}, {-3.7, -3}, {"x", std::nullopt}, {true, std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& [stored, read] : cases) {
    json["trafficUsedBytes"] = stored;
    EXPECT_EQ(SubscriptionInfo::fromJson(json).trafficUsedBytes, read) << stored.dump();
  }
}

TEST(Subscription, StrictReadingFails) {
  const Json good = Subscription{.id = "i", .name = "n", .url = "u", .lastUpdated = DateTime::utc(2026, 1, 1),
                                 .configIds = {"a"}, .info = sampleInfo()}
                        .toJson();
  // Each pair names one place in the record and a value that must not be accepted there. Numbers
  // and booleans are not converted into each other: 1 is refused for isActive, and "3" for
  // daysLeft.
  const std::pair<const char*, Json> changes[] = {
      {"/id", 5},           {"/name", nullptr},        {"/lastUpdated", "yesterday"}, {"/configIds", Json::array({1})},
      {"/configIds", "a"},  {"/info/daysLeft", "3"},   {"/info/isActive", 1},         {"/info/expiresAt", "never"},
      {"/info/username", nullptr}, {"/info", "x"},
  };
  for (const auto& [pointer, value] : changes) {
    // A fresh copy for each case means that a throw can only come from the one field changed.
    Json bad = good;
    bad[Json::json_pointer(pointer)] = value;
    EXPECT_THROW(Subscription::fromJson(bad), FormatError) << pointer;
  }
  // An absent key is a different case from a wrong value, so it is tried on its own.
  Json missing = good;
  missing.erase("configIds");
  EXPECT_THROW(Subscription::fromJson(missing), FormatError);
  // Proves the base record is readable; otherwise the throws above could all stem from a mistake
  // in it.
  EXPECT_NO_THROW(Subscription::fromJson(good));
}

TEST(Subscription, CopyWithKeepsOrReplacesInformation) {
  const Subscription original{.id = "i", .name = "n", .url = "u", .lastUpdated = DateTime::utc(2026, 1, 1),
                              .configIds = {"a"}, .info = sampleInfo()};
  // Fields not named in the argument keep their old value. Leaving info out therefore keeps it and
  // does not clear it.
  const Subscription renamed = original.copyWith({.name = "m", .configIds = std::vector<std::string>{"b", "c"}});
  EXPECT_EQ(renamed.id, "i");
  EXPECT_EQ(renamed.url, "u");
  EXPECT_EQ(renamed.name, "m");
  EXPECT_EQ(renamed.configIds, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(renamed.info, original.info);
  SubscriptionInfo other = sampleInfo();
  other.username = "bob";
  EXPECT_EQ(original.copyWith({.info = other}).info->username, "bob");
}

const DateTime kNow = DateTime::utc(2026, 6, 1, 12, 0, 0);

TEST(SubscriptionUtils, RemainingTimeWithinDay) {
  using namespace std::chrono;
  // Parts are hours and minutes, with leftover seconds dropped: 23:59:59 gives 23 and 59. A
  // positive time under a minute still counts as one minute, so 30 seconds gives 0 and 1. Exactly
  // 24 hours, zero and past times give no parts.
  const std::pair<microseconds, std::optional<RemainingTimeParts>> cases[] = {
      {seconds(30), RemainingTimeParts{0, 1}},
      {hours(23) + minutes(59) + seconds(59), RemainingTimeParts{23, 59}},
      {hours(2) + minutes(5), RemainingTimeParts{2, 5}},
      {hours(24), std::nullopt},
      {microseconds(0), std::nullopt},
      {seconds(-5), std::nullopt},
  };
  for (const auto& [ahead, parts] : cases) {
    EXPECT_EQ(remainingTimePartsWithinDay(kNow + ahead, kNow), parts) << ahead.count();
  }
}

TEST(SubscriptionUtils, DisplayDaysLeft) {
  using namespace std::chrono;
  // Up to 3660 the stored day count is shown, with negative counts raised to 0; the second row
  // keeps 3660 although its expiry has passed. At 3661 the days are worked out from the expiry
  // instead: 400 days and a minute ahead gives 400, and 30 hours ago gives 0.
  struct Case {
    int daysLeft;
    microseconds expiryAhead;
    int64_t shown;
  } cases[] = {
      {-5, hours(1), 0}, {3660, hours(-1), 3660}, {3661, hours(24 * 400) + minutes(1), 400}, {3661, hours(-30), 0},
  };
  for (const auto& c : cases) {
    SubscriptionInfo info = sampleInfo();
    info.daysLeft = c.daysLeft;
    info.expiresAt = kNow + c.expiryAhead;
    EXPECT_EQ(displayDaysLeft(info, kNow), c.shown) << c.daysLeft;
  }
}

TEST(SubscriptionUtils, UnlimitedAndActive) {
  SubscriptionInfo info = sampleInfo();
  // Blanks around the status and its letter case must not matter.
  info.userStatus = "  Unlimited ";
  EXPECT_TRUE(isSubscriptionUnlimited(info));
  info.userStatus = "ACTIVE";
  EXPECT_FALSE(isSubscriptionUnlimited(info));
  // An expiry in the year 9999 means unlimited even while the status says ACTIVE.
  info.expiresAt = DateTime::utc(9999, 12, 31, 23, 59, 59);
  EXPECT_TRUE(isSubscriptionUnlimited(info));

  info = sampleInfo();
  // With isActive false and no days left the expiry decides: an hour ahead is active, an hour ago
  // is not.
  info.isActive = false;
  info.daysLeft = 0;
  info.expiresAt = kNow + std::chrono::hours(1);
  EXPECT_TRUE(isSubscriptionEffectivelyActive(info, kNow));
  info.expiresAt = kNow + std::chrono::hours(-1);
  EXPECT_FALSE(isSubscriptionEffectivelyActive(info, kNow));
  // One remaining day is enough, although the expiry is still an hour in the past.
  info.daysLeft = 1;
  EXPECT_TRUE(isSubscriptionEffectivelyActive(info, kNow));
}

}  // namespace
}  // namespace app
