/*
 * Decides what the subscription card says without touching any widget. statusCardFigures settles
 * activity, the unlimited state and the days left first, then picks one status text from them, the
 * most general case last. Traffic texts and byte counts are handled apart, so a cell can appear
 * without the bar.
 */
#include "lib/ui/screens/home_status_figures.h"

#include <algorithm>

#include "lib/ui/presentation/subscription_utils.h"
#include "lib/utils/text.h"

namespace app {

std::optional<double> trafficProgressOf(const SubscriptionInfo& info) {
  // A limit of zero or less gives no progress, which also keeps the division from a zero divisor.
  // 25 of 100 bytes gives 0.25, and 150 of 100 is held at 1.0.
  if (!info.trafficLimitBytes || *info.trafficLimitBytes <= 0 || !info.trafficUsedBytes) return std::nullopt;
  return std::clamp(double(*info.trafficUsedBytes) / double(*info.trafficLimitBytes), 0.0, 1.0);
}

StatusCardFigures statusCardFigures(const SubscriptionInfo& info, const DateTime& now) {
  StatusCardFigures figures;
  const bool active = isSubscriptionEffectivelyActive(info, now);
  const bool unlimited = isSubscriptionUnlimited(info);
  const int64_t days = displayDaysLeft(info, now);
  const bool hasDays = !unlimited && days > 0;
  const std::optional<RemainingTimeParts> timeLeft = remainingTimePartsWithinDay(info.expiresAt.toLocal(), now);
  // Hours and minutes stand in only when no day count is shown: 3 h 25 min uses the hours text, 0
  // h 25 min the minutes text with 25.
  const bool showTime = active && !hasDays && timeLeft.has_value();

  figures.active = active;
  figures.statusIcon = hasDays ? StatusIcon::daysLeft : active ? StatusIcon::active : StatusIcon::inactive;
  // Tested first, so an unlimited subscription reads as unlimited even when it is inactive; its
  // icon still tells the two apart.
  if (unlimited) {
    figures.status = {"home.status.unlimited", {}, {}};
  } else if (hasDays) {
    figures.status = {"subscriptionDetails.daysValue", {{"days", std::to_string(days)}}, {}};
  } else if (showTime && timeLeft->hours == 0) {
    figures.status = {"subscriptionDetails.timeValueMinutes", {{"minutes", std::to_string(timeLeft->minutes)}}, {}};
  } else if (showTime) {
    figures.status = {"subscriptionDetails.timeValueHoursMinutes",
                      {{"hours", std::to_string(timeLeft->hours)}, {"minutes", std::to_string(timeLeft->minutes)}}, {}};
  } else {
    figures.status = {active ? "general.active" : "general.inactive", {}, {}};
  }

  // Trimming serves the test alone: a text of nothing but blanks gives no cell, any other is
  // passed on as it came.
  if (!trimUnicode(info.trafficUsed).empty()) figures.used = info.trafficUsed;
  if (!trimUnicode(info.trafficLimit).empty()) {
    const bool knownLimit = info.trafficLimitBytes.value_or(0) >= 1;
    figures.limit = knownLimit ? CardText{.key = {}, .params = {}, .literal = info.trafficLimit}
                               : CardText{.key = "home.status.unlimited", .params = {}, .literal = {}};
  }
  figures.trafficProgress = trafficProgressOf(info);
  if (!active) figures.inactiveSince = info.expiresAt.toLocal();
  return figures;
}

}  // namespace app
