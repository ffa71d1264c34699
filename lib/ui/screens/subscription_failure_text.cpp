/*
 * Maps the kind of a subscription failure to a translated sentence.
 */
#include "lib/ui/screens/subscription_failure_text.h"

namespace app {

std::string subscriptionFailureText(const AppLocalizations& l10n, const SubscriptionFailure& failure) {
  using Kind = SubscriptionFailureKind;
  // There is no default case, so a compiler can warn when a new kind has no text.
  switch (failure.kind) {
    case Kind::emptyAddress:
      return l10n.tr("subscriptions.error.emptyAddress");
    case Kind::noServersInText:
      return l10n.tr("subscriptions.error.noServersInText");
    case Kind::noServersAtAddress:
      return l10n.tr("subscriptions.error.noServersAtAddress");
    case Kind::noServersKept:
      return l10n.tr("subscriptions.error.noServersKept");
    case Kind::httpStatus:
      // The only text with a figure in it: a status of 404 is passed as "404" for the status
      // placeholder.
      return l10n.tr("subscriptions.error.httpStatus", {{"status", std::to_string(failure.httpStatus)}});
    case Kind::network:
      return l10n.tr("subscriptions.error.network");
    case Kind::timeout:
      return l10n.tr("subscriptions.error.timeout");
    case Kind::unreadable:
      return l10n.tr("subscriptions.error.unreadable");
    case Kind::storage:
      return l10n.tr("subscriptions.error.storage");
    // Both leave the switch for the unknown text, as does a value outside the enumerators.
    case Kind::none:
    case Kind::unknown:
      break;
  }
  return l10n.tr("subscriptions.error.unknown");
}

}  // namespace app
