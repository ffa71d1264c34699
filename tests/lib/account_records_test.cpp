/*
 * Checks how a user profile is built from the backend's differing payload shapes, how it is
 * stored, and how copies and derived values behave. Payloads are parsed from literal JSON and
 * passed to `fromBackend`; the storage test then sends the result through `toJson` and `fromJson`
 * and compares whole records. The tests share a fixture with a virtual loop and a fake clock, so
 * times taken from "now" can be compared for equality.
 */
#include <gtest/gtest.h>

#include "lib/account/user_profile.h"
#include "lib/utils/format_error.h"
#include "toolkit/async/clock.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

class AccountRecords : public ::testing::Test {
 protected:
  toolkit::VirtualTimeLoop loop;
  // Time stands at noon UTC on 1 March 2026 and does not advance by itself. Two readings of now()
  // are therefore equal, and inOneHour() is 13:00 on that day.
  toolkit::FakeClock clock{toolkit::Clock::fromUtc(2026, 3, 1, 12)};
  DateTime inOneHour() const { return DateTime::now() + std::chrono::hours(1); }
};

TEST_F(AccountRecords, ReadsPayloadShapesWithFallbacks) {
  struct Case {
    const char* name;
    const char* payload;
    std::string email, displayName;
    std::optional<std::string> id, token;
  };
  // The user's fields may be at the top level, under `user` or under `data`, while a token may
  // also stand beside the user object. Without a name the email serves as display name, and the
  // numeric id 42 becomes the text "42".
  const Case cases[] = {
      {"flat payload is the user", R"({"email":"a@x","token":"t1"})", "a@x", "a@x", std::nullopt, "t1"},
      {"user object", R"({"user":{"email":"b@x","name":"Bee","id":42},"accessToken":"t2"})", "b@x", "Bee", "42", "t2"},
      {"data object", R"({"data":{"email":"c@x","displayName":"Cee","userId":"u7","token":"t3"}})", "c@x", "Cee", "u7",
       "t3"},
      {"fallback email", R"({"user":{}})", "fallback@x", "Fallback", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fallback email goes to each case, so the first three also show that an email in the
    // payload wins. The fallback name is passed just where it is expected back.
    auto p = UserProfile::fromBackend(Json::parse(c.payload), "pic", "fallback@x",
                                      std::string(c.name) == "fallback email" ? std::optional<std::string>("Fallback")
                                                                              : std::nullopt);
    EXPECT_EQ(p.email, c.email);
    EXPECT_EQ(p.displayName, c.displayName);
    EXPECT_EQ(p.id, c.id);
    EXPECT_EQ(p.backendToken, c.token);
    EXPECT_EQ(p.avatarUrl, "pic");
    EXPECT_EQ(p.lastSyncedAt, DateTime::now());
  }
}

TEST_F(AccountRecords, ExpiryFromDatesAndDeltas) {
  struct Case {
    const char* payload;
    std::optional<DateTime> expected;
  };
  // A lifetime counts seconds from now, as a number or as digits in a string: 3600 gives 13:00,
  // while 3600.5 gives no expiry. A date with Z is UTC and one without is local time. In the last
  // row "soon" hides the valid `expiresAt`, and the lifetime is used instead.
  const Case cases[] = {
      {R"({"expiresIn":"3600"})", inOneHour()},
      {R"({"expiresIn":3600})", inOneHour()},
      {R"({"expiresIn":3600.5})", std::nullopt},
      {R"({"accessExpiresAt":"2026-05-01T10:00:00Z"})", DateTime::utc(2026, 5, 1, 10)},
      {R"({"user":{"accessExpiresAt":"2026-05-01T10:00:00"}})", DateTime::local(2026, 5, 1, 10)},
      // The first present key is the one read, even when it does not parse.
      {R"({"accessExpiresAt":"soon","expiresAt":"2026-05-01T10:00:00Z","expiresIn":3600})", inOneHour()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(UserProfile::fromBackend(Json::parse(c.payload)).backendTokenExpiresAt, c.expected);
  }
  // An expiry passed by the caller wins over the payload, whose five seconds would have given
  // 12:00:05.
  EXPECT_EQ(UserProfile::fromBackend(Json::parse(R"({"expiresIn":5})"), {}, {}, {}, DateTime::utc(2030, 1, 1))
                .backendTokenExpiresAt,
            DateTime::utc(2030, 1, 1));
}

TEST_F(AccountRecords, NestedRecordsAndStrictTypes) {
  auto p = UserProfile::fromBackend(Json::parse(
      R"({"subscription":{"subscription_url":"https://s/x"},"user":{"partner_program":{"hold_rub":150.5,"can_buy_days":3},"referralStats":{"total":4,"active_referrals":1},"trial_used":true},"referral_link":"https://r"})"));
  // A subscription that holds nothing but an address counts as inactive.
  EXPECT_FALSE(p.subscription.isActive);
  EXPECT_EQ(p.subscription.syncUrl, "https://s/x");
  EXPECT_EQ(p.partnerProgram.holdRub, JsonNumber(150.5));
  // An amount missing from a record that is present reads as integer zero, while 150.5 keeps its
  // fraction.
  EXPECT_EQ(p.partnerProgram.availableRub, JsonNumber(int64_t{0}));
  EXPECT_EQ(p.partnerProgram.canBuyDays, 3);
  EXPECT_EQ(p.referralStats, (ReferralStats{4, 1}));
  EXPECT_EQ(p.referralLink, "https://r");
  EXPECT_EQ(p.trialUsed, true);
  EXPECT_EQ(UserProfile::fromBackend(Json::object()).partnerProgram, PartnerProgram{});

  // Here a wrong type is an error and not a missing value: even "3" for a day count and 1.0 for a
  // total are refused. The expiry fields above are more lenient and skip what they cannot read.
  for (const char* bad : {R"({"user":"x"})", R"({"user":{"email":5}})", R"({"subscription":{"days_remaining":"3"}})",
                          R"({"user":{"referral_stats":{"total":1.0}}})", R"({"user":{"trialUsed":"yes"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(UserProfile::fromBackend(Json::parse(bad)), FormatError);
  }
}

TEST_F(AccountRecords, StoredFormRoundTripsInFixedOrder) {
  auto p = UserProfile::fromBackend(Json::parse(
      R"({"user":{"id":7,"email":"e@x","name":"N","partnerProgram":{"spentRub":2.25,"invitedUsers":2}},"token":"t","refreshToken":"r","expiresIn":60,"subscription":{"is_active":true,"expires_at":"2026-04-01T00:00:00.123456Z","days_remaining":30,"plan_name":"Pro","source":"trial","sync_url":"https://s"}})"));
  Json stored = p.toJson();
  std::vector<std::string> keys;
  // The expected order is not alphabetical, so this comparison holds only while the Json type
  // iterates in insertion order.
  for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "email", "displayName", "avatarUrl", "backendToken",
                                            "backendRefreshToken", "backendTokenExpiresAt", "lastSyncedAt",
                                            "subscription", "referralStats", "referralLink", "partnerProgram",
                                            "trialUsed"}));
  EXPECT_EQ(stored["subscription"]["expiresAt"], "2026-04-01T00:00:00.123456Z");
  // The partner record is written in snake case although this payload spelled the key `spentRub`.
  EXPECT_TRUE(stored["partnerProgram"].contains("spent_rub"));
  // Going through dump and parse compares what survives as text, including the microseconds of the
  // subscription's expiry.
  EXPECT_EQ(UserProfile::fromJson(Json::parse(stored.dump())), p);
  EXPECT_EQ(UserProfile::fromJson(Json::object()).email, "");
}

TEST_F(AccountRecords, CopiesAndDerivedValues) {
  auto p = UserProfile::fromBackend(
      Json::parse(R"({"user":{"email":"e@x","name":"  "},"token":"t","refreshToken":"r","subscription":{"sync_url":"u"}})"));
  EXPECT_EQ(p.copyWith(), p);
  EXPECT_EQ(p.copyWith("t2").backendToken, "t2");
  EXPECT_EQ(p.copyWith("t2").backendRefreshToken, "r");
  // Dropping the session clears both tokens and the expiry but keeps the user and the
  // subscription.
  auto bare = p.withoutSession();
  EXPECT_FALSE(bare.backendToken || bare.backendRefreshToken || bare.backendTokenExpiresAt);
  EXPECT_EQ(bare.email, "e@x");
  EXPECT_EQ(bare.subscription, p.subscription);
  // The name consists of two spaces, so the label falls back to the email. A token of one space
  // likewise does not count as a connection below.
  EXPECT_EQ(p.displayLabel(), "e@x");
  EXPECT_TRUE(p.isConnectedToBackend());
  EXPECT_FALSE(p.copyWith(" ").isConnectedToBackend());
}

}  // namespace
}  // namespace app
