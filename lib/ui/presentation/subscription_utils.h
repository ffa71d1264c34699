// What the screens show of a subscription's figures. Pure functions of their arguments and
// the current time (given as `now`, the present moment by default).
#pragma once

#include <cstdint>
#include <optional>

#include "lib/subscriptions/subscription.h"
#include "lib/utils/date_time.h"

namespace app {

struct RemainingTimeParts {
  int hours = 0;    // 0 to 23
  int minutes = 0;  // 0 to 59
  bool operator==(const RemainingTimeParts&) const = default;
};

// Hours and minutes left when the expiry is less than 24 hours ahead (at least one minute).
std::optional<RemainingTimeParts> remainingTimePartsWithinDay(const DateTime& expiry,
                                                              const DateTime& now = DateTime::now());
// The service's day count, or past 3660 days the days until the expiry; never negative.
int64_t displayDaysLeft(const SubscriptionInfo& info, const DateTime& now = DateTime::now());
bool isSubscriptionUnlimited(const SubscriptionInfo& info);
bool isSubscriptionEffectivelyActive(const SubscriptionInfo& info, const DateTime& now = DateTime::now());

}  // namespace app
