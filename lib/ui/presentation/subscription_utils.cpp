/*
 * Derives the remaining time, day count and status flags that are shown for a subscription.
 */
#include "lib/ui/presentation/subscription_utils.h"

#include <algorithm>

#include "base/ascii.h"
#include "lib/utils/text.h"

namespace app {

std::optional<RemainingTimeParts> remainingTimePartsWithinDay(const DateTime& expiry, const DateTime& now) {
  const auto left = expiry - now;
  if (left <= std::chrono::microseconds::zero() || left >= std::chrono::hours(24)) return std::nullopt;
  // Whole minutes are rounded down but kept at 1 or more, so 30 seconds left shows as 0 h 1 min
  // rather than nothing. The upper limit above keeps the hours at 23 or less.
  const int minutes = std::max<int>(1, static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(left).count()));
  return RemainingTimeParts{minutes / 60, minutes % 60};
}

int64_t displayDaysLeft(const SubscriptionInfo& info, const DateTime& now) {
  const int64_t days = std::max(0, info.daysLeft);
  if (days <= 3660) return days;
  return std::max<int64_t>(0, wholeDaysBetween(now, info.expiresAt.toLocal()));
}

bool isSubscriptionUnlimited(const SubscriptionInfo& info) {
  return quorvel::ToLowerAscii(trimUnicode(info.userStatus)) == "unlimited" || info.expiresAt.year() >= 9999;
}

bool isSubscriptionEffectivelyActive(const SubscriptionInfo& info, const DateTime& now) {
  // One sign is enough: a subscription past its expiry still counts while isActive is set or days
  // are left.
  return info.isActive || info.daysLeft > 0 || info.expiresAt > now;
}

}  // namespace app
