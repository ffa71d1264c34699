// What the partner programme page shows: amounts in rubles and the referral link.
#pragma once

#include <optional>
#include <string>

#include "lib/account/partner_program.h"
#include "lib/account/user_profile.h"
#include "lib/ui/l10n/app_localizations.h"

namespace app {

// A whole amount without decimals, any other with exactly two (rounded), then " ₽"; in the
// interface's language ("1520.50 ₽", "1 520,50 ₽").
std::string formatRubles(const AppLocalizations& l10n, const JsonNumber& amount);
double amountValue(const JsonNumber& amount);

// The account's own link (trimmed); else the service's web address, "/?ref=" and the account
// id percent-encoded; "" when there is neither (or no web address).
std::string referralLinkOf(const std::optional<UserProfile>& user, const std::string& webAddress);

}  // namespace app
