#include "lib/ui/screens/partner_program_format.h"

#include <cmath>
#include <cstdio>

#include "lib/utils/percent_encoding.h"
#include "lib/utils/text.h"

namespace app {

double amountValue(const JsonNumber& amount) {
  return std::holds_alternative<int64_t>(amount) ? static_cast<double>(std::get<int64_t>(amount))
                                                 : std::get<double>(amount);
}

std::string formatRubles(const JsonNumber& amount) {
  const double value = amountValue(amount);
  char text[64];
  std::snprintf(text, sizeof text, value == std::trunc(value) ? "%.0f" : "%.2f", value);
  return std::string(text) + " \u20BD";
}

std::string referralLinkOf(const std::optional<UserProfile>& user, const std::string& webAddress) {
  if (!user) return {};
  const std::string own = trimUnicode(user->referralLink.value_or(""));
  if (!own.empty()) return own;
  if (!user->id || trimUnicode(*user->id).empty() || webAddress.empty()) return {};
  return webAddress + "/?ref=" + encodeUriComponent(*user->id);
}

}  // namespace app
