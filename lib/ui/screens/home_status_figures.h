// What the home tab's subscription card shows of the service's figures: pure, from the
// figures and the present moment, with the texts as string-table keys and their parameters.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "lib/subscriptions/subscription.h"
#include "lib/utils/date_time.h"

namespace app {

// A string-table text with its parameters, or a text of the service's own (`literal`, no key).
struct CardText {
  std::string key;
  std::map<std::string, std::string> params;
  std::string literal;
  bool operator==(const CardText&) const = default;
};

enum class StatusIcon { daysLeft, active, inactive };

struct StatusCardFigures {
  bool active = false;
  StatusIcon statusIcon = StatusIcon::inactive;
  CardText status;
  // The service's own texts, shown as they are; none: no cell.
  std::optional<std::string> used;
  // The limit cell's value: the limit text, or the unlimited text when no byte limit is known.
  std::optional<CardText> limit;
  // Traffic used of the limit, 0 to 1; none: no bar.
  std::optional<double> trafficProgress;
  // Set for an inactive subscription: the expiry in local time, for "Inactive since".
  std::optional<DateTime> inactiveSince;
};

std::optional<double> trafficProgressOf(const SubscriptionInfo& info);
StatusCardFigures statusCardFigures(const SubscriptionInfo& info, const DateTime& now = DateTime::now());

}  // namespace app
