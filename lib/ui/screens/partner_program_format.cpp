/*
 * Turns the partner programme's raw numbers and account data into display text, without keeping
 * any state.
 */
#include "lib/ui/screens/partner_program_format.h"

#include <cmath>

#include "lib/ui/l10n/local_formats.h"
#include "lib/utils/percent_encoding.h"
#include "lib/utils/text.h"

namespace app {

double amountValue(const JsonNumber& amount) {
  return std::holds_alternative<int64_t>(amount) ? static_cast<double>(std::get<int64_t>(amount))
                                                 : std::get<double>(amount);
}

std::string formatRubles(const AppLocalizations& l10n, const JsonNumber& amount) {
  const double value = amountValue(amount);
  // The value decides, not the stored type: a double 300.0 shows no decimals, just like the
  // integer 300, while 300.5 gets two.
  return localDecimal(l10n, value, value == std::trunc(value) ? 0 : 2) + " \u20BD";
}

std::string referralLinkOf(const std::optional<UserProfile>& user, const std::string& webAddress) {
  if (!user) return {};
  const std::string own = trimUnicode(user->referralLink.value_or(""));
  if (!own.empty()) return own;
  // A blank id counts as none, since a link ending in a bare "ref=" would name nobody.
  if (!user->id || trimUnicode(*user->id).empty() || webAddress.empty()) return {};
  return webAddress + "/?ref=" + encodeUriComponent(*user->id);
}

}  // namespace app
