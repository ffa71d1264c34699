// What the profile tab shows of the account's subscription and of the account state's last
// failure: whether the subscription counts as active, the expiry shown, the plan name, the
// subscription entry's subtitle and the banner's text. Pure functions; `now` is the present.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/account/user_profile.h"
#include "lib/subscriptions/subscription.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/utils/date_time.h"

namespace app {

// The connection engine's information on its active subscription, when it has one.
std::optional<SubscriptionInfo> activeLocalSubscriptionInfo(const std::vector<Subscription>& subscriptions,
                                                            const std::optional<std::string>& activeId);

// The backend's word: an expiry still ahead or at least one day left, else its own flag.
bool effectiveBackendActive(const SubscriptionStatus& status, const DateTime& now);
// The later of the two expiries (the backend's when equal); the one present when one is missing.
std::optional<DateTime> pickBestExpiry(const std::optional<DateTime>& local, const std::optional<DateTime>& backend);

struct ProfileSubscriptionState {
  bool active = false;
  std::optional<DateTime> expiry;
};
// Active when the engine's information or the backend says so.
ProfileSubscriptionState profileSubscriptionState(const SubscriptionStatus& status,
                                                  const std::optional<SubscriptionInfo>& local, const DateTime& now);

// The plan name to show: trimmed; none when missing, blank or a panel's name ("remnawave").
std::optional<std::string> sanitizeProfileLabel(const std::optional<std::string>& planName);
// "yMMMd" in the interface's language ("Dec 19, 2026", "19 декабря 2026"), in the value's own
// zone.
std::string formatProfileDate(const AppLocalizations& l10n, const DateTime& value);
std::string subscriptionSubtitle(const AppLocalizations& l10n, const SubscriptionStatus& status,
                                 const ProfileSubscriptionState& state);

// The string table key of the banner's text for a failure code.
std::string profileErrorKey(const std::string& code);

}  // namespace app
