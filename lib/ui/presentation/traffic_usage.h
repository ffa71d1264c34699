// The share of a subscription's traffic limit that is used, as the subscription details show it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/subscriptions/subscription.h"
#include "lib/ui/l10n/app_localizations.h"

namespace app {

// Above this share of the limit the usage counts as high.
inline constexpr double kHighTrafficUsage = 0.8;

// A formatted size such as "1.5 GB" or "1,5 gib" as bytes: the first number with a unit in the
// text ("," is a decimal point), the unit B, KB/KiB, MB/MiB, GB/GiB or TB/TiB in steps of 1024,
// any other letters meaning bytes. None for an empty text, one that says "unlimited", a number
// without a unit or no number at all.
std::optional<double> tryParseTraffic(std::string_view text);

// Used / limit clamped to 0..1, from the byte counts when both are there, else from the texts.
// None when either text does not read as a size, or the limit is not above 0.
std::optional<double> trafficUsageRatio(const SubscriptionInfo& info);

// The share with one decimal and "%", in the interface's language: 0.375 gives "37.5%"
// ("37,5%").
std::string formatUsagePercent(const AppLocalizations& l10n, double ratio);

inline bool isHighTrafficUsage(double ratio) { return ratio > kHighTrafficUsage; }

}  // namespace app
