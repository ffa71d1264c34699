// A source of servers (a downloaded address or a pasted share link) and the service's figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/utils/date_time.h"
#include "lib/utils/json_fields.h"

namespace app {

struct SubscriptionInfo {
  std::string username;
  std::string shortUuid;
  int daysLeft = 0;
  std::string trafficUsed;
  std::string trafficLimit;
  std::string lifetimeTrafficUsed;
  std::optional<int64_t> trafficUsedBytes;
  std::optional<int64_t> trafficLimitBytes;
  bool isActive = false;
  std::string userStatus;
  DateTime expiresAt;

  Json toJson() const;
  // Every key but the two byte counts is required with its type; throws FormatError.
  static SubscriptionInfo fromJson(const Json& json);
  // Lenient integer: an integer as it is, a fraction truncated, a text holding a whole
  // number; none for anything else.
  static std::optional<int64_t> parseInt(const Json* value);

  bool operator==(const SubscriptionInfo&) const = default;
};

struct SubscriptionChanges {
  std::optional<std::string> name;
  std::optional<DateTime> lastUpdated;
  std::optional<std::vector<std::string>> configIds;
  std::optional<SubscriptionInfo> info;  // none keeps the old information
};

struct Subscription {
  std::string id;
  std::string name;
  std::string url;
  DateTime lastUpdated;
  std::vector<std::string> configIds;
  std::optional<SubscriptionInfo> info;

  Json toJson() const;
  static Subscription fromJson(const Json& json);
  // Same id and url; the given values, or the old ones where none is given.
  Subscription copyWith(const SubscriptionChanges& changes) const;

  bool operator==(const Subscription&) const = default;
};

}  // namespace app
