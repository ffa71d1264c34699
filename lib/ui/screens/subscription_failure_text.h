// The text a screen shows for a failed add, update or import of a subscription: the string
// table's words for the known failures, never the failure's technical description.
#pragma once

#include <string>

#include "lib/subscriptions/subscription_failure.h"
#include "lib/ui/l10n/app_localizations.h"

namespace app {

std::string subscriptionFailureText(const AppLocalizations& l10n, const SubscriptionFailure& failure);

}  // namespace app
