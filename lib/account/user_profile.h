// The signed-in account: identity, backend session, subscription state, referral and partner
// figures. Immutable values; a changed account is a new record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/account/partner_program.h"
#include "lib/utils/date_time.h"
#include "lib/utils/json_fields.h"

namespace app {

struct SubscriptionStatus {
  bool isActive = false;
  std::optional<DateTime> expiresAt;
  std::optional<int64_t> daysRemaining;
  std::optional<std::string> planName;
  std::optional<std::string> source;
  std::optional<std::string> syncUrl;  // the subscription address the connection engine imports

  static SubscriptionStatus fromJson(const Json* object);
  Json toJson() const;
  bool operator==(const SubscriptionStatus&) const = default;
};

struct ReferralStats {
  int64_t total = 0;
  int64_t active = 0;

  static ReferralStats fromJson(const Json* object);
  Json toJson() const;
  bool operator==(const ReferralStats&) const = default;
};

struct UserProfile {
  std::optional<std::string> id;
  std::string email;
  std::optional<std::string> displayName;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> backendToken;
  std::optional<std::string> backendRefreshToken;
  std::optional<DateTime> backendTokenExpiresAt;
  std::optional<DateTime> lastSyncedAt;
  SubscriptionStatus subscription;
  ReferralStats referralStats;
  std::optional<std::string> referralLink;
  PartnerProgram partnerProgram;
  std::optional<bool> trialUsed;

  // Reads an account answer of the backend. Throws FormatError when a value has the wrong type.
  static UserProfile fromBackend(const Json& payload, std::optional<std::string> fallbackAvatarUrl = std::nullopt,
                                 std::optional<std::string> fallbackEmail = std::nullopt,
                                 std::optional<std::string> fallbackDisplayName = std::nullopt,
                                 std::optional<DateTime> tokenExpiresAt = std::nullopt);
  // The stored form. fromJson throws FormatError on a wrong type.
  static UserProfile fromJson(const Json& object);
  Json toJson() const;

  // Each given value replaces its field; none keeps the current one.
  UserProfile copyWith(std::optional<std::string> backendToken = std::nullopt,
                       std::optional<std::string> backendRefreshToken = std::nullopt,
                       std::optional<DateTime> backendTokenExpiresAt = std::nullopt) const;
  // The same account without its backend session.
  UserProfile withoutSession() const;

  std::string displayLabel() const;
  bool isConnectedToBackend() const;
  bool operator==(const UserProfile&) const = default;
};

// A date from JSON: ISO-8601 text (with a zone it is UTC, without local); anything else none.
std::optional<DateTime> readJsonDate(const Json* value);
// Seconds from now as an integer or a decimal text; anything else none.
std::optional<DateTime> expiresFromDelta(const Json* value);
Json dateToJson(const std::optional<DateTime>& value);

}  // namespace app
