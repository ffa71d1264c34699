/*
 * Merges two accounts of one subscription, the engine's local information and the backend's
 * status, into a single state and words it for display. activeLocalSubscriptionInfo finds the
 * local side, profileSubscriptionState joins it with the backend's, and subscriptionSubtitle turns
 * the result into text. Activity and expiry are decided separately, so one may rest on the local
 * side and the other on the backend. Failure codes take a path of their own, through
 * profileErrorKey.
 */
#include "lib/ui/screens/profile_status.h"

#include "base/ascii.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/ui/presentation/subscription_utils.h"
#include "lib/utils/text.h"

namespace app {

std::optional<SubscriptionInfo> activeLocalSubscriptionInfo(const std::vector<Subscription>& subscriptions,
                                                            const std::optional<std::string>& activeId) {
  // A missing id and an empty one both mean that nothing is selected; an id that matches no entry
  // ends in the same empty result.
  if (!activeId || activeId->empty()) return std::nullopt;
  for (const Subscription& subscription : subscriptions) {
    if (subscription.id == *activeId) return subscription.info;
  }
  return std::nullopt;
}

bool effectiveBackendActive(const SubscriptionStatus& status, const DateTime& now) {
  // A passed expiry does not settle the matter: with expiresAt an hour ago, daysRemaining 0 and
  // isActive true, the result is still true. An expiry equal to now does not count as ahead.
  if (status.expiresAt && *status.expiresAt > now) return true;
  if (status.daysRemaining && *status.daysRemaining >= 1) return true;
  return status.isActive;
}

std::optional<DateTime> pickBestExpiry(const std::optional<DateTime>& local, const std::optional<DateTime>& backend) {
  if (!local) return backend;
  if (!backend) return local;
  return *local > *backend ? local : backend;
}

ProfileSubscriptionState profileSubscriptionState(const SubscriptionStatus& status,
                                                  const std::optional<SubscriptionInfo>& local, const DateTime& now) {
  ProfileSubscriptionState state;
  const bool localActive = local && isSubscriptionEffectivelyActive(*local, now);
  state.active = localActive || effectiveBackendActive(status, now);
  // Picked whatever the outcome above, so an inactive subscription keeps its date for the
  // subtitle: local 5 March and backend 10 March give 10 March.
  state.expiry = pickBestExpiry(local ? std::optional<DateTime>(local->expiresAt) : std::nullopt, status.expiresAt);
  return state;
}

std::optional<std::string> sanitizeProfileLabel(const std::optional<std::string>& planName) {
  if (!planName) return std::nullopt;
  std::string name = trimUnicode(*planName);
  // The lowered copy serves the comparison alone; the name returned keeps its own case.
  if (name.empty() || quorvel::ToLowerAscii(name).find("remnawave") != std::string::npos) return std::nullopt;
  return name;
}

std::string formatProfileDate(const AppLocalizations& l10n, const DateTime& value) {
  return localDate(l10n, value, "yMMMd");
}

std::string subscriptionSubtitle(const AppLocalizations& l10n, const SubscriptionStatus& status,
                                 const ProfileSubscriptionState& state) {
  if (state.expiry) {
    const std::string date = formatProfileDate(l10n, *state.expiry);
    return l10n.tr(state.active ? "profile.subscriptionActive" : "profile.subscriptionInactiveDate", {{"date", date}});
  }
  // Reached only when neither side has an expiry. The count is shown without regard to
  // state.active, and a count of 0 is shown too.
  if (status.daysRemaining) {
    return l10n.tr("profile.subscriptionDaysLeft", {{"count", std::to_string(*status.daysRemaining)}});
  }
  return l10n.tr(state.active ? "general.active" : "general.inactive");
}

std::string profileErrorKey(const std::string& code) {
  static const char* const kBackend[] = {"backendRejected", "audienceMismatch",    "invalidIdToken",
                                         "missingIdToken",  "invalidToken",        "missingRefreshToken",
                                         "refreshExpired",  "userNotFound",        "userSyncFailed"};
  if (code == "network") return "profile.error.network";
  for (const char* backend : kBackend) {
    if (code == backend) return "profile.error.backend";
  }
  if (code == "timeout") return "profile.error.timeout";
  if (code == "invalidResponse") return "profile.error.invalidResponse";
  if (code == "platformNotSupported") return "profile.error.unsupported";
  if (code == "windowsClientIdMissing") return "profile.error.windowsClientIdMissing";
  if (code == "notConfigured") return "profile.error.notConfigured";
  // A code not listed above, the empty one included, still gets a text.
  return "profile.error.unknown";
}

}  // namespace app
